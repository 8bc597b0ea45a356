/*
 * Carries a content dialog from opening to closing steps on top of a frame window. Events enter
 * through answer(), from run() or directly from a caller; resizes and close requests are settled
 * here, commands go on to the derived class. Closing goes through finish(), which gives up the
 * window, so the dialog cannot be used again.
 */
#include "dialogs/content_dialog.h"

#include <QWidget>

#include "dialogs/dialog_closing.h"
#include "editing/grid_view.h"
#include "editing/record_gone.h"
#include "platform/desktop/event_queue.h"
#include "platform/desktop/event_window.h"

ContentDialog::ContentDialog(TableSession& table, GridView& view, const RecordKey& key, int column,
                             DialogFrame::WindowPreparation prepare)
    : table_(table), gridView_(view), key_(key), column_(column), frame_(view.window, prepare) {}

ContentDialog::~ContentDialog() {
    // The derived part is already destroyed here, so beforeClosing() resolves to the empty base
    // version.
    if (open_) finish();
}

bool ContentDialog::answer(const Event& event) {
    // An event of another window is dropped and the loop goes on; after the end the result stays
    // false.
    if (!open_ || !frame_.owns(event)) return open_;
    switch (event.kind) {
        case EventKind::Size:
            layout();
            break;
        case EventKind::CloseRequest:
            finish();
            break;
        case EventKind::Command:
            answerCommand(event.command);
            break;
        default:
            break;
    }
    return open_;
}

void ContentDialog::run() {
    while (answer(waitEvent())) {
    }
}

void ContentDialog::layout() {
    frame_.fitToolbar();
    if (content_) {
        // A window 1000 wide leaves the content 980.
        content_->resize(window()->width() - kResizedWidthLoss,
                         window()->height() - frame_.toolbarHeight() - kResizedHeightLoss);
    }
}

void ContentDialog::setContent(QWidget* content, QPoint topLeft) {
    content_ = content;
    content->setGeometry(topLeft.x(), topLeft.y(), DialogFrame::kInnerWidth - kOpeningWidthLoss,
                         DialogFrame::kInnerHeight - kOpeningHeightLoss);
    content->show();
}

void ContentDialog::finish() {
    if (!open_) return;
    // Cleared first, so that a second call, from beforeClosing() or the destructor, returns at
    // once.
    open_ = false;
    beforeClosing();
    // release() empties the frame, so its destructor does not delete the window a second time.
    finishContentDialog(table_, gridView_, frame_.release(), key_);
}

bool ContentDialog::taken(TakeOver outcome) {
    switch (outcome) {
        case TakeOver::Taken:
            return true;
        case TakeOver::RecordGone:
            reportRecordGone(table_, key_);
            return false;
        case TakeOver::ContentNotLoaded:
            reportUnloadedContent();
            return false;
    }
    return false;
}
