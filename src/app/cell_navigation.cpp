#include "app/cell_navigation.h"

#include <QAction>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "app/change_writing.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "database/database.h"
#include "dialogs/picture_content_dialog.h"
#include "dialogs/text_content_dialog.h"
#include "dialogs/web_dialog_loader.h"
#include "editing/cell_delegates.h"
#include "editing/cell_ref.h"
#include "editing/editor_placement.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

Database* database(EventLoopState& state) { return state.database.db.get(); }

// The user goes into a cell's record. Leaving another record writes what was changed there (and
// retries records whose write failed before), never the record the user goes into.
void enterCell(EventLoopState& state, const RecordCell& cell) {
    const bool otherRecord = state.view.current.key != cell.key;
    state.view.current = cell;
    if (otherRecord && cell.key) writeChanges(state, &*cell.key);
}

constexpr std::chrono::milliseconds kRecordLockLook{50};
constexpr int kRecordRetryMs = 250;
// A server out of reach is asked less often: each try connects anew.
constexpr int kRecordReconnectMs = 2000;

// Reads the active record, or leaves it to a later look while another program holds the file
// locked or the server cannot be reached (a failed write has said so already): the editor opens on
// what the grid shows, and its contents stay unloaded until the read has been made (or a dialog on
// them asks for it, see readPutOffRecord).
void readActiveRecord(EventLoopState& state) {
    TableSession& grid = state.grid;
    const RecordCell& cell = state.view.current;
    Database* db = database(state);
    if (!db || !cell.key) return;
    const ShortLockWait brief(*db, kRecordLockLook);
    auto failed = loadGridRow(db, grid, *cell.key, cell.rowHint);
    if (failed && (failed->isLocked() || failed->isConnectionLost())) {
        state.recordToRead = cell.key;
        QTimer::singleShot(failed->isLocked() ? kRecordRetryMs : kRecordReconnectMs, [] {
            postEvent({EventKind::IdleDone, -1, nullptr, {}, -1, -1, {}});
        });
        return;
    }
    state.recordToRead.reset();
    if (failed) reportRowLoadError(*failed);
}

// Edit mode reads a record again before its editor opens, unless the record holds changes whose
// contents are loaded already: those must not be read over.
void readRecordForEditing(EventLoopState& state) {
    TableSession& grid = state.grid;
    const RecordCell& cell = state.view.current;
    if (!cell.key) return;
    if (grid.pending.hasChanges(*cell.key) && grid.contentKey == cell.key) return;
    readActiveRecord(state);
}

// A dialog on the contents of a record whose read was put off for a lock needs them now: the read
// waits for the lock as a write does, the window painted and the user's input kept. False, with a
// message (the editor stays, and the read is tried again later), when it could not be read.
bool readPutOffRecord(EventLoopState& state) {
    TableSession& grid = state.grid;
    const RecordCell& cell = state.view.current;
    Database* db = database(state);
    if (!db || !cell.key) return false;
    const auto failed = loadGridRow(db, grid, *cell.key, cell.rowHint);
    if (failed) {
        reportRowLoadError(*failed);
        return false;
    }
    state.recordToRead.reset();
    return true;
}

// Whether a click on a cell hit the button that the active cell of a dialog's column shows in
// edit mode.
bool contentButtonHit(const EventLoopState& state, const RecordCell& cell, const QPoint& position) {
    const GridView& view = state.view;
    if (!view.editMode || view.editorShown || !cell.isSet() || !(cell == view.current))
        return false;
    const auto* delegate = qobject_cast<const ContentCellDelegate*>(delegateOf(view, cell.col));
    const int row = currentRow(state.grid, view);
    if (!delegate || row < 0) return false;
    const GridControl* control = view.gridControl;
    const QRect cellArea =
        control->visualRect(control->gridModel()->index(control->shownPosition(row), cell.col));
    const QPoint inViewport = control->viewport()->mapFrom(control, position);
    return delegate->buttonRect(cellArea, control->fontMetrics()).contains(inViewport);
}

QAction* editButton(const GridView& view) {
    auto* window = qobject_cast<MainWindow*>(view.window);
    return window ? window->toolbarButton(CMD_EDIT) : nullptr;
}

}  // namespace

void readNotedRecord(EventLoopState& state) {
    if (!state.recordToRead) return;
    // A record the user has left since is read when it is entered again.
    if (state.view.current.key != state.recordToRead || !state.view.editMode) {
        state.recordToRead.reset();
        return;
    }
    readActiveRecord(state);
    // The editor shows what was read, unless the user typed into it meanwhile.
    if (!state.recordToRead) refreshEditor(state.grid, state.view);
}

bool hitTestCell(const GridControl* gridControl, const QPoint& point, CellRef& cell) {
    const auto [row, column] = gridControl->cellAt(point);
    if (row < 0 || column < 0) return false;
    cell = {column, row};
    return true;
}

bool settleEditor(EventLoopState& state) {
    return !state.view.editorShown || closeEditor(state.grid, state.view, true);
}

void activateCell(EventLoopState& state, const RecordCell& cell, Arrival arrival) {
    enterCell(state, cell);
    if (state.view.editMode) {
        readRecordForEditing(state);
        openEditor(state.grid, state.view, arrival);
    }
}

void goToCell(EventLoopState& state, const RecordCell& cell) {
    state.prevCell = state.view.current;
    enterCell(state, cell);
    const int row = currentRow(state.grid, state.view);
    state.view.gridControl->selectGridRow(row);
    if (row >= 0 && cell.col >= 0) state.view.gridControl->scrollToCell(row, cell.col);
}

void answerCellClick(EventLoopState& state, const QPoint& position, int row, int column) {
    state.prevCell = state.view.current;
    CellRef hit{column, row};
    if ((row < 0 || column < 0) && !hitTestCell(state.view.gridControl, position, hit)) {
        state.view.gridControl->selectGridRow(currentRow(state.grid, state.view));
        return;
    }
    const RecordCell cell = cellOfRow(state.grid, hit.row, hit.col);
    if (contentButtonHit(state, cell, position)) {
        answerEditorClick(state);
        return;
    }
    activateCell(state, cell, Arrival::Click);
}

void answerKeySelect(EventLoopState& state, int row, int column) {
    if (!state.view.gridControl->showsRow(row) || column < 0 ||
        column >= state.grid.schema().colCount)
        return;
    state.prevCell = state.view.current;
    activateCell(state, cellOfRow(state.grid, row, column), Arrival::Keyboard);
}

void moveColumns(EventLoopState& state, int columns) {
    if (!settleEditor(state)) return;
    const int row = currentRow(state.grid, state.view);
    if (row < 0 || state.view.current.col < 0) return;
    const int last = state.grid.schema().colCount - 1;
    const int target = std::clamp(state.view.current.col + columns, 0, last);
    if (target != state.view.current.col) answerKeySelect(state, row, target);
}

int rowOfEventRecord(const EventLoopState& state, const Event& event) {
    if (event.row < 0 || event.rowKey.empty()) return event.row;
    return rowOfStoredKey(state.grid, event.rowKey, event.row);
}

void followCurrentRecord(EventLoopState& state) {
    const int row = currentRow(state.grid, state.view);
    if (row >= 0) state.view.gridControl->selectGridRow(row);
}

void answerEditorClick(EventLoopState& state) {
    TableSession& grid = state.grid;
    GridView& view = state.view;
    const int column = view.current.col;
    // A button hidden since its click was queued (edit mode switched off) opens nothing.
    if (column < 0 || column >= grid.schema().colCount || !view.editMode || !view.current.key)
        return;
    if (!grid.schema().column(column).actBtn || currentRow(grid, view) < 0) return;
    // The dialog holds the record, not its row: rows that arrive meanwhile cannot misdirect it.
    const RecordKey key = *view.current.key;
    const GridKind kind = grid.schema().column(column).kind;
    if ((kind == GridKind::Edit1 || kind == GridKind::Pic) && state.recordToRead == key &&
        !readPutOffRecord(state))
        return;
    switch (kind) {
        case GridKind::Edit1:
            textContentDialog(grid, view, key, column);
            break;
        case GridKind::Pic:
            pictureContentDialog(grid, view, key, column);
            break;
        case GridKind::Url:
            openWebAddressDialog(grid, view, key, column);
            break;
        default:
            break;
    }
}

void openActiveEditor(EventLoopState& state, const QString& typed) {
    GridView& view = state.view;
    // Characters typed while the editor opened (a write waited for a lock meanwhile) follow the
    // first in their order.
    if (view.editorShown) {
        if (!typed.isEmpty()) typeIntoEditor(view, typed);
        return;
    }
    if (!view.editMode || currentRow(state.grid, view) < 0 || view.current.col < 0) return;
    // Return or Space on a dialog's column opens the dialog, as its button does.
    if (state.grid.schema().column(view.current.col).actBtn) {
        if (typed.isEmpty() || typed == QStringLiteral(" ")) answerEditorClick(state);
        return;
    }
    readRecordForEditing(state);
    openEditor(state.grid, view, Arrival::Keyboard);
    if (view.editorShown && !typed.isEmpty()) typeIntoEditor(view, typed);
}

void moveRows(EventLoopState& state, int rows) {
    if (!settleEditor(state)) return;
    const int row = currentRow(state.grid, state.view);
    if (row < 0) return;
    const int target = state.view.gridControl->rowMovedBy(row, rows);
    if (target >= 0) answerKeySelect(state, target, state.view.current.col);
}

int pageRows(const EventLoopState& state) {
    const GridControl* control = state.view.gridControl;
    const int height = control->rowHeightPx();
    return height > 0 ? std::max(1, control->viewport()->height() / height) : 1;
}

void switchEditMode(EventLoopState& state) {
    TableSession& grid = state.grid;
    GridView& view = state.view;
    const int selected = view.gridControl->selectedRow();
    QAction* edit = editButton(view);
    if (edit && edit->isChecked()) {
        view.editMode = true;
        view.gridControl->setTypingStartsEditing(true);
        if (selected < 0) return;
        // A row chosen by keyboard becomes the active row, so that the record read now is the one
        // the editor lies over and the one written back when the user leaves it.
        RecordCell cell = cellOfRow(grid, selected, view.current.col);
        enterCell(state, cell);
        markRecord(grid, *cell.key);
        readRecordForEditing(state);
        // The button of a dialog's column shows now.
        view.gridControl->viewport()->update();
        if (view.current.col >= 0) placeEditor(grid, view, Arrival::Keyboard);
        return;
    }
    if (selected >= 0 && view.editorShown && !closeEditor(grid, view, true)) {
        // The value typed is no valid one: edit mode stays on with its editor open.
        if (edit) edit->setChecked(true);
        return;
    }
    view.editMode = false;
    view.gridControl->setTypingStartsEditing(false);
    view.gridControl->viewport()->update();
    if (selected < 0) return;
    state.prevCell = view.current;
}
