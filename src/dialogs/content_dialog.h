#pragma once

#include <QPoint>

#include "database/record_key.h"
#include "dialogs/dialog_frame.h"
#include "table/row_writing.h"

struct Event;
struct TableSession;
struct GridView;
class EventWindow;
class QWidget;

// What the three content dialogs share: the frame window with its toolbar over the disabled main
// window; the answer to an event (a resize lays the content out again, a close request ends the
// dialog, a command goes to the dialog's own answerCommand); the loop that runs a dialog to its
// end; and the closing steps that hand the grid back. A dialog works on one record, known by its
// key: whatever happens to the rows while it is open, it takes over into that record or none.
class ContentDialog {
  public:
    // Where the content view lies when the dialog opens, and how much smaller than the window's
    // inner size it is then and after the window was resized.
    static constexpr int kContentLeft = 10;
    static constexpr int kOpeningWidthLoss = 10;
    static constexpr int kOpeningHeightLoss = 50;
    static constexpr int kResizedWidthLoss = 20;
    static constexpr int kResizedHeightLoss = 10;  // besides the toolbar

    ContentDialog(TableSession& table, GridView& view, const RecordKey& key, int column,
                  DialogFrame::WindowPreparation prepare = nullptr);
    virtual ~ContentDialog();
    ContentDialog(const ContentDialog&) = delete;
    ContentDialog& operator=(const ContentDialog&) = delete;

    // Answers one event; false once the dialog has ended and its closing steps have run.
    bool answer(const Event& event);
    bool isOpen() const { return open_; }
    // Answers events until the dialog has ended.
    void run();

    EventWindow* window() const { return frame_.window(); }

  protected:
    virtual void answerCommand(int command) = 0;
    // Lays the content out after a resize; the frame's toolbar follows the width.
    virtual void layout();
    // Runs before the dialog window goes.
    virtual void beforeClosing() {}

    // The dialog's content view, placed at its opening geometry from the given top-left corner.
    void setContent(QWidget* content, QPoint topLeft);
    // Ends the dialog: the closing steps run, the grid is handed back.
    void finish();

    // Tells the user when a take-over found its record gone; true when it was taken.
    bool taken(TakeOver outcome);

    TableSession& table_;
    GridView& gridView_;
    const RecordKey key_;
    const int column_;
    DialogFrame frame_;

  private:
    QWidget* content_ = nullptr;
    bool open_ = true;
};
