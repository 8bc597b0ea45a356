#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "platform/desktop/user_dialogs.h"

// Records the message boxes shown while alive instead of showing them.
class MessageRecorder {
  public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<std::pair<QString, QString>>& messages() const { return messages_; }
    bool empty() const { return messages_.empty(); }
    void clear() { messages_.clear(); }

  private:
    std::vector<std::pair<QString, QString>> messages_;
};

// Answers the open-file dialog with a fixed path (empty: cancelled) while alive.
class OpenFileAnswer {
  public:
    explicit OpenFileAnswer(QString path);
    ~OpenFileAnswer();
    int asked() const { return asked_; }
    QString lastFilter() const { return lastFilter_; }

  private:
    QString path_;
    int asked_ = 0;
    QString lastFilter_;
};

// Answers every question with a fixed answer while alive and records what was asked.
class QuestionAnswer {
  public:
    explicit QuestionAnswer(Answer answer);
    ~QuestionAnswer();
    QuestionAnswer(const QuestionAnswer&) = delete;
    QuestionAnswer& operator=(const QuestionAnswer&) = delete;

    void setAnswer(Answer answer) { answer_ = answer; }
    struct Question {
        QString title;
        QString text;
        bool offerCancel;
        Answer defaultAnswer;
    };
    const std::vector<Question>& asked() const { return asked_; }

  private:
    Answer answer_;
    std::vector<Question> asked_;
};

// Answers every choice with the button of a fixed index while alive and records what was asked.
class ChoiceAnswer {
  public:
    explicit ChoiceAnswer(int button);
    ~ChoiceAnswer();
    ChoiceAnswer(const ChoiceAnswer&) = delete;
    ChoiceAnswer& operator=(const ChoiceAnswer&) = delete;

    void setButton(int button) { button_ = button; }
    struct Choice {
        QString title;
        QString text;
        QStringList buttons;
        int defaultIndex;
    };
    const std::vector<Choice>& asked() const { return asked_; }

  private:
    int button_;
    std::vector<Choice> asked_;
};
