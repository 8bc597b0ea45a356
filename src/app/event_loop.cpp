#include "app/event_loop.h"

#include <QAction>
#include <QComboBox>

#include "app/cell_navigation.h"
#include "app/main_window.h"
#include "app/record_commands.h"
#include "app/sort_commands.h"
#include "app/status_display.h"
#include "app/table_loading.h"
#include "binding/database.h"
#include "binding/grid_table.h"
#include "binding/row_loading.h"
#include "binding/row_writing.h"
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

// The editor of the active cell, while a row is selected.
QWidget* activeEditor(const EventLoopState& state) {
    const int column = state.view.current.col;
    if (state.view.gridControl->selectedRow() < 0 || column < 0 || column >= state.grid.colCount)
        return nullptr;
    return state.view.gadget(column);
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
        case CMD_PROPERTIES:
            showColumnProperties(grid, view.editors);
            break;
        case CMD_DELETE: {
            const int selected = view.gridControl->selectedRow();
            if (selected < 0) break;
            const RecordKey key = recordKeyOfRow(grid, selected);
            finishLoading(state);
            deleteRecord(state, key);
            setButtonPressed(view, CMD_DELETE, true);
            break;
        }
        case CMD_EDIT:
            switchEditMode(state);
            break;
        case CMD_RELOAD:
            if (settleEditor(state)) reloadAllRows(state);
            break;
        case CMD_PRINT:
            finishLoading(state);
            printGrid(grid);
            break;
        case CMD_ENTER:
            if (!activeEditor(state)) break;
            state.prevCell = view.current;
            closeEditor(grid, view, true);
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
        default:
            break;
    }
}

void startEventLoop(EventLoopState& state) {
    GridTable& grid = state.grid;
    GridView& view = state.view;
    watchLockWaits(state);
    startLoading(state);
    grid.newRefusal = newRecordObstacle(state.database.db.get(), grid);
    MainWindow* window = mainWindow(view);
    if (QAction* add = window ? window->toolbarButton(CMD_NEW) : nullptr) {
        if (!grid.newRefusal.isEmpty())
            add->setToolTip(add->toolTip() + QStringLiteral("\n– nicht möglich: ") +
                            grid.newRefusal);
    }
    view.current = {};
    state.prevCell = {};
    view.editMode = false;
    view.newMode = false;
    grid.pending.clear();
    for (const int command : {CMD_PROPERTIES, CMD_RELOAD})
        setButtonEnabled(view, command, true);
    setButtonEnabled(view, CMD_NEW, grid.newRefusal.isEmpty());
    for (const int command : {CMD_DELETE, CMD_EDIT})
        setButtonEnabled(view, command, false);
    if (window) window->sortBox()->update();
    view.gridControl->setFocus();
}

void prepareWait(EventLoopState& state) {
    settleLoad(state);
    // Keyboard moves go on from the active cell, wherever clicks, Tab or a dialog left it.
    if (!state.view.editorShown)
        state.view.gridControl->setCurrentCell(currentRow(state.grid, state.view),
                                               state.view.current.col);
    updateStatusBar(state);
    updateToolbar(state);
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
            // A second click queued before the first opened an editor is stale: while an editor
            // is open the grid takes no clicks.
            if (event.source == view.gridControl && !view.editorShown)
                answerCellClick(state, event.position);
            break;
        case EventKind::GridKeySelect:
            if (event.source == view.gridControl && !view.editorShown)
                answerKeySelect(state, event.row, event.column);
            break;
        case EventKind::SortBoxPick:
            answerSortPick(state);
            break;
        case EventKind::HeaderClick:
            if (event.source == view.gridControl) answerHeaderClick(state, event.column);
            break;
        case EventKind::ControlClick:
            if (event.source && event.source == view.editor) answerEditorClick(state);
            break;
        case EventKind::CloseRequest:
            if (event.source == view.window) answerCloseRequest(state);
            break;
        case EventKind::IdleDone:
            // What waited for the idle work happens before the next wait (prepareWait).
            break;
    }
}

void runEventLoop(DBInfo& database, GridTable& grid, GridView& view) {
    EventLoopState state{database, grid, view, {}, false, nullptr};
    startEventLoop(state);
    while (!state.ended) {
        prepareWait(state);
        answerEvent(state, waitEvent());
    }
}
