#include "app/event_loop.h"

#include <QAction>
#include <QComboBox>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/change_watch.h"
#include "app/clipboard_commands.h"
#include "app/commands.h"
#include "app/error_reports.h"
#include "app/find_filter_commands.h"
#include "app/history_commands.h"
#include "app/main_window.h"
#include "app/record_commands.h"
#include "app/sort_commands.h"
#include "app/status_display.h"
#include "app/table_loading.h"
#include "app/transfer_commands.h"
#include "app/windowed_table.h"
#include "database/database.h"
#include "dialogs/column_properties.h"
#include "editing/cell_delegates.h"
#include "editing/editor_placement.h"
#include "output/grid_printing.h"
#include "platform/desktop/command_numbers.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

// Null when the view's window is not a MainWindow, so callers test the result before using it.
MainWindow* mainWindow(const GridView& view) { return qobject_cast<MainWindow*>(view.window); }

}  // namespace

void dispatchCommand(EventLoopState& state, int command) { runCommand(state, command); }

void startEventLoop(EventLoopState& state) {
    TableSession& grid = state.grid;
    GridView& view = state.view;
    watchLockWaits(state);
    startLoading(state);
    watchOtherWriters(state);
    grid.newRefusal = newRecordObstacle(state.database.db.get(), grid);
    // Another table's key the database does not fill is asked for; the inventory's stays refused
    // as it always was.
    grid.newAsksKey = !grid.newRefusal.isEmpty() && grid.schema().readOnly.isEmpty() &&
                      grid.schema().fromCatalogue() && !grid.schema().keyColumns().empty();
    if (grid.newAsksKey) grid.newRefusal.clear();
    MainWindow* window = mainWindow(view);
    if (QAction* add = window ? window->toolbarButton(CMD_NEW) : nullptr) {
        if (!grid.newRefusal.isEmpty())
            add->setToolTip(add->toolTip() + QStringLiteral("\n– nicht möglich: ") +
                            grid.newRefusal);
    }
    view.current = {};
    state.startCellPlaced = false;
    state.prevCell = {};
    view.editMode = false;
    view.gridControl->setTypingStartsEditing(false);
    view.newMode = false;
    grid.pending.clear();
    grid.history.clear();
    updateCommandStates(state);
    if (window) window->sortBox()->update();
    prepareFilterRow(state);
    view.gridControl->setFocus();
    readFirstRows(state);
}

void prepareWait(EventLoopState& state) {
    // An error no statement could report at once (a rollback that failed) is shown now.
    if (Database* db = state.database.db.get()) {
        if (auto unseen = db->takeUnseenError())
            reportDbError(QStringLiteral("Datenbank: Fehler beim Zurücknehmen"), *unseen);
    }
    settleLoad(state);
    settleWindowCount(state);
    settleRowOrder(state);
    settleRowFilter(state);
    readNotedRecord(state);
    lookForOtherWriters(state);
    // The first record's first cell is where the user starts, as soon as the first rows show.
    if (!state.startCellPlaced && !state.view.current.key &&
        state.view.gridControl->gridRowCount() > 0) {
        const int first = state.view.gridControl->nearestShownRow(0);
        state.view.current = cellOfRow(state.grid, first, 0);
        state.view.gridControl->selectGridRow(first);
    }
    if (state.view.current.key) state.startCellPlaced = true;
    // Keyboard moves go on from the active cell, wherever clicks, Tab or a dialog left it.
    if (!state.view.editorShown)
        state.view.gridControl->setCurrentCell(currentRow(state.grid, state.view),
                                               state.view.current.col);
    updateStatusBar(state);
    showFilteredCount(state);
    updateCommandStates(state);
    updateHistoryActions(state);
}

void answerEvent(EventLoopState& state, const Event& event) {
    GridView& view = state.view;
    switch (event.kind) {
        case EventKind::Command:
            dispatchCommand(state, event.command);
            break;
        case EventKind::Size:
            if (event.source == view.window) resizeGrid(view.window, view);
            break;
        case EventKind::GridClick:
            // A click elsewhere takes an open editor's value first, as Return would; a value
            // refused keeps the editor and the active cell.
            if (event.source != view.gridControl) break;
            if (settleEditor(state)) {
                // On the record clicked, wherever its row is now; a record gone meanwhile takes
                // no click.
                const int row = rowOfEventRecord(state, event);
                if (event.row < 0 || row >= 0) {
                    answerCellClick(state, event.position, row, event.column);
                    break;
                }
            }
            view.gridControl->selectGridRow(currentRow(state.grid, view));
            break;
        case EventKind::GridKeySelect:
            if (event.source == view.gridControl && settleEditor(state))
                answerKeySelect(state, rowOfEventRecord(state, event), event.column);
            break;
        case EventKind::GridTyped:
            if (event.source == view.gridControl) openActiveEditor(state, event.text);
            break;
        case EventKind::SortBoxPick:
            answerSortPick(state);
            break;
        case EventKind::HeaderClick:
            if (event.source == view.gridControl) answerHeaderClick(state, event.column);
            break;
        case EventKind::CloseRequest:
            if (event.source == view.window) answerCloseRequest(state);
            break;
        case EventKind::FilterEdited:
            if (event.source == view.gridControl->filterHeader()) answerFilterEdited(state);
            break;
        case EventKind::FindEdited:
            findAsTyped(state);
            break;
        case EventKind::IdleDone:
        case EventKind::WorkDone:
            // What waited for the work happens before the next wait (prepareWait).
            break;
    }
}

std::optional<TableChoice> runEventLoop(DBInfo& database, TableSession& grid, GridView& view) {
    EventLoopState state(database, grid, view);
    startEventLoop(state);
    while (!state.ended) {
        prepareWait(state);
        answerEvent(state, waitEvent());
    }
    return state.reopen;
}
