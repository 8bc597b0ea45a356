/*
 * Replaces the program's dialog handlers with lambdas that note the call and, where one is
 * expected, return a preset answer. Each constructor installs its handler and the destructor
 * installs an empty one rather than the previous, so two objects of the same kind must not
 * overlap.
 */
#include "support/recorders.h"

#include "platform/desktop/user_dialogs.h"

MessageRecorder::MessageRecorder() {
    setMessageHandler(
        [this](const QString& title, const QString& text) { messages_.emplace_back(title, text); });
}

MessageRecorder::~MessageRecorder() { setMessageHandler({}); }

OpenFileAnswer::OpenFileAnswer(QString path) : path_(std::move(path)) {
    setOpenFileHandler([this](const QString&, const QString& filter) {
        ++asked_;
        lastFilter_ = filter;
        return path_;
    });
}

OpenFileAnswer::~OpenFileAnswer() { setOpenFileHandler({}); }

QuestionAnswer::QuestionAnswer(Answer answer) : answer_(answer) {
    setQuestionHandler(
        [this](const QString& title, const QString& text, bool offerCancel, Answer defaultAnswer) {
            asked_.push_back({title, text, offerCancel, defaultAnswer});
            // Read through this at call time, so setAnswer affects the next question although the
            // handler is already installed.
            return answer_;
        });
}

QuestionAnswer::~QuestionAnswer() { setQuestionHandler({}); }

ChoiceAnswer::ChoiceAnswer(int button) : button_(button) {
    setChoiceHandler([this](const QString& title, const QString& text, const QStringList& buttons,
                            int defaultIndex) {
        asked_.push_back({title, text, buttons, defaultIndex});
        return button_;
    });
}

ChoiceAnswer::~ChoiceAnswer() { setChoiceHandler({}); }
