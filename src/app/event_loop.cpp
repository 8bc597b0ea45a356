#include "app/event_loop.h"

#include <QAction>
#include <QComboBox>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/change_watch.h"
#include "app/clipboard_commands.h"
#include "app/find_filter_commands.h"
#include "app/history_commands.h"
#include "app/main_window.h"
#include "app/record_commands.h"
#include "app/sort_commands.h"
#include "app/status_display.h"
#include "app/table_loading.h"
#include "app/transfer_commands.h"
#include "binding/database.h"
#include "binding/grid_table.h"
#include "binding/row_loading.h"
#include "binding/row_writing.h"
#include "editing/cell_delegates.h"
#include "editing/editor_placement.h"
#include "output/column_properties.h"
#include "output/grid_printing.h"
#include "platform/desktop/command_numbers.h"
#include "platform/grid/grid_control.h"

namespace {

MainWindow* mainWindow(const GridView& view) { return qobject_cast<MainWindow*>(view.window); }

void setButtonPressed(const GridView& view, int command, bool pressed) {
    if (MainWindow* window = mainWindow(view)) {
        if (QAction* action = window->toolbarButton(command)) action->setChecked(pressed);
    }
}

void setButtonEnabled(const GridView& view, int command, bool enabled) {
    if (MainWindow* window = mainWindow(view)) {
        if (QAction* action = window->toolbarButton(command)) action->setEnabled(enabled);
    }
}

// The editor open over the active cell.
QWidget* activeEditor(const EventLoopState& state) {
    return state.view.editorShown ? state.view.editor.data() : nullptr;
}

void printRows(EventLoopState& state) {
    PrintSource source;
    for (int k = 0; k < state.grid.colCount; ++k)
        source.columnWidths.push_back(state.view.gridControl->columnWidthPx(k));
    source.selectedRows = state.view.gridControl->selectedRows();
    printGrid(state.grid, source);
}

}  // namespace

void dispatchCommand(EventLoopState& state, int command) {
    GridTable& grid = state.grid;
    GridView& view = state.view;
    switch (command) {
        case CMD_NEW:
            addRecord(state);
            setButtonPressed(view, CMD_NEW, false);
            break;
        case CMD_PROPERTIES: {
            const std::vector<const QObject*> delegates(view.delegates.begin(),
                                                        view.delegates.end());
            showColumnProperties(grid, delegates);
            break;
        }
        case CMD_DELETE: {
            if (view.gridControl->selectedRow() < 0) break;
            // The records asked about, by key: rows move while the question is open.
            std::vector<RecordKey> keys;
            for (const int row : view.gridControl->selectedRows())
                keys.push_back(recordKeyOfRow(grid, row));
            deleteRecords(state, keys);
            setButtonPressed(view, CMD_DELETE, true);
            break;
        }
        case CMD_UNDO:
            undoLastChange(state);
            break;
        case CMD_REDO:
            redoLastChange(state);
            break;
        case CMD_SAVE_ALL:
            saveAllChanges(state);
            break;
        case CMD_DISCARD:
            discardActiveChanges(state);
            break;
        case CMD_COPY:
            copySelection(state);
            break;
        case CMD_PASTE:
            pasteBlock(state);
            break;
        case CMD_EXPORT:
            exportRecords(state);
            break;
        case CMD_IMPORT:
            importRecords(state);
            break;
        case CMD_EDIT:
            switchEditMode(state);
            break;
        case CMD_RELOAD:
            if (settleEditor(state)) reloadAllRows(state);
            break;
        case CMD_PRINT:
            if (!runAfterLoad(state, AfterLoadKind::Print, QStringLiteral("Gedruckt"), printRows))
                printRows(state);
            break;
        case CMD_ENTER:
            // Return takes an open editor's value; on a cell without one, edit mode opens it.
            if (!view.editorShown) {
                openActiveEditor(state);
                break;
            }
            if (!activeEditor(state)) break;
            state.prevCell = view.current;
            closeEditor(grid, view, true);
            break;
        case CMD_ROW_UP:
        case CMD_ROW_DOWN:
            moveRows(state, command == CMD_ROW_UP ? -1 : 1);
            break;
        case CMD_PAGE_UP:
        case CMD_PAGE_DOWN:
            moveRows(state, command == CMD_PAGE_UP ? -pageRows(state) : pageRows(state));
            break;
        case CMD_COLUMN_LEFT:
        case CMD_COLUMN_RIGHT:
            moveColumns(state, command == CMD_COLUMN_LEFT ? -1 : 1);
            break;
        case CMD_ROW_START:
        case CMD_ROW_END:
            moveColumns(state, command == CMD_ROW_START ? -grid.colCount : grid.colCount);
            break;
        case CMD_TAB:
            nextColumn(grid, view);
            break;
        case CMD_BACKTAB:
            previousColumn(grid, view);
            break;
        case CMD_ESCAPE:
            if (activeEditor(state)) closeEditor(grid, view, false);
            break;
        case CMD_FIND:
            openFindBar(state);
            break;
        case CMD_FIND_NEXT:
        case CMD_FIND_PREVIOUS:
            findAgain(state, command == CMD_FIND_NEXT ? 1 : -1);
            break;
        case CMD_FIND_CLOSE:
            closeFindBar(state);
            break;
        case CMD_FILTER:
            switchFilterRow(state);
            break;
        case CMD_CLEAR_FILTERS:
            clearAllFilters(state);
            break;
        default:
            break;
    }
}

void startEventLoop(EventLoopState& state) {
    GridTable& grid = state.grid;
    GridView& view = state.view;
    watchLockWaits(state);
    startLoading(state);
    watchOtherWriters(state);
    grid.newRefusal = newRecordObstacle(state.database.db.get(), grid);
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
    for (const int command : {CMD_PROPERTIES, CMD_RELOAD})
        setButtonEnabled(view, command, true);
    setButtonEnabled(view, CMD_NEW, grid.newRefusal.isEmpty());
    for (const int command : {CMD_DELETE, CMD_EDIT})
        setButtonEnabled(view, command, false);
    if (window) window->sortBox()->update();
    prepareFilterRow(state);
    view.gridControl->setFocus();
    readFirstRows(state);
}

void prepareWait(EventLoopState& state) {
    settleLoad(state);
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
    updateToolbar(state);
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
            // What waited for the idle work happens before the next wait (prepareWait).
            break;
    }
}

void runEventLoop(DBInfo& database, GridTable& grid, GridView& view) {
    EventLoopState state(database, grid, view);
    startEventLoop(state);
    while (!state.ended) {
        prepareWait(state);
        answerEvent(state, waitEvent());
    }
}
