#pragma once

#include <QString>
#include <utility>
#include <vector>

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
