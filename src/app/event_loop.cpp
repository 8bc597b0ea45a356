#include "app/event_loop.h"

#include <QAction>
#include <QComboBox>

#include "app/commands.h"
#include "app/main_window.h"
#include "binding/database.h"
#include "binding/grid_model.h"
#include "binding/row_loading.h"
#include "binding/row_writing.h"
#include "dialogs/picture_content_dialog.h"
#include "dialogs/text_content_dialog.h"
#include "dialogs/web_address_dialog.h"
#include "editing/editor_placement.h"
#include "output/column_properties.h"
#include "output/grid_printing.h"
#include "platform/grid_control.h"

namespace {

MainWindow* mainWindow(const GridTable& grid) { return qobject_cast<MainWindow*>(grid.window); }

QAction* button(const GridTable& grid, int command) {
    MainWindow* window = mainWindow(grid);
    return window ? window->toolbarButton(command) : nullptr;
}

void setButtonEnabled(const GridTable& grid, int command, bool enabled) {
    if (QAction* action = button(grid, command)) action->setEnabled(enabled);
}

void setButtonPressed(const GridTable& grid, int command, bool pressed) {
    if (QAction* action = button(grid, command)) action->setChecked(pressed);
}

void setStatusField(const GridTable& grid, int field, const QString& text) {
    if (MainWindow* window = mainWindow(grid)) window->setStatusField(field, text);
}

Database* database(DBInfo& info) { return info.db.get(); }

QString cellText(const char* label, const CellRef& cell) {
    return QString::fromLatin1(label) + QString::number(cell.row) + QStringLiteral(" , ") +
           QString::number(cell.col) + QStringLiteral(" )");
}

// Leaving a row while changes are pending. A record whose earlier write failed is retried first
// (unless the user is just going back to it), then the row just left is written. While the failed
// record still waits, rows stay marked changed, so that its edits are never read over.
void writeChangedRows(EventLoopState& state, int leftRow, int clickedRow) {
    GridTable& grid = state.grid;
    Database* db = database(state.database);
    const qint64 leftKey = keyFromText(grid.gridControl->cellText(leftRow, grid.idCol - 1));
    bool stillWaiting = false;
    if (grid.changedKey && *grid.changedKey != leftKey) {
        const int pendingRow = rowOfKey(grid, *grid.changedKey);
        if (pendingRow == clickedRow) {
            stillWaiting = true;
        } else if (pendingRow >= 0) {
            saveGridRow(db, grid, pendingRow);
            if (grid.rowChanged) return;
            grid.rowChanged = true;
        }
    }
    const std::optional<qint64> waiting = grid.changedKey;
    saveGridRow(db, grid, leftRow);
    if (grid.rowChanged) return;
    if (stillWaiting) {
        grid.rowChanged = true;
        grid.changedKey = waiting;
    } else {
        grid.changedKey.reset();
    }
}

void answerCellClick(EventLoopState& state, const QPoint& position) {
    GridTable& grid = state.grid;
    state.prevCell = state.activeCell;
    if (!hitTestCell(grid.gridControl, position, state.activeCell)) {
        grid.gridControl->selectGridRow(state.activeCell.row);
        return;
    }
    grid.actCol = state.activeCell.col;
    grid.actRow = state.activeCell.row;
    grid.editor = grid.columns[static_cast<std::size_t>(state.activeCell.col)].GadgetID;

    if (state.prevCell.row != state.activeCell.row && state.prevCell.row >= 0) {
        if (!grid.rowChanged) {
            setStatusField(grid, 4, QString());
        } else {
            writeChangedRows(state, state.prevCell.row, state.activeCell.row);
        }
    }
    if (grid.editMode) {
        if (!grid.rowChanged && !grid.newMode)
            loadGridRow(database(state.database), grid, state.activeCell.row);
        openEditor(grid, state.activeCell.row, state.activeCell.col);
    }
}

// A reload may put another record under the open editor's cell; a later Return would then put the
// first record's value into it. The editor is closed as Escape would, before the rows change.
void reloadAllRows(DBInfo& info, GridTable& grid) {
    if (grid.editorShown) closeEditor(grid, false);
    DB_to_GRID(database(info), grid);
}

void answerSortPick(EventLoopState& state) {
    GridTable& grid = state.grid;
    if (MainWindow* window = mainWindow(grid)) grid.orderBy = window->sortBox()->currentText();
    reloadAllRows(state.database, grid);
}

void answerEditorClick(EventLoopState& state) {
    GridTable& grid = state.grid;
    const int column = state.activeCell.col;
    // A button hidden since its click was queued (a double click) opens nothing again.
    if (column < 0 || column >= grid.colCount || !grid.editorShown) return;
    const GridColumn& target = grid.columns[static_cast<std::size_t>(column)];
    if (!target.actBtn) return;
    switch (target.kind()) {
        case GridKind::Edit1:
            textContentDialog(grid, state.activeCell.row, column);
            break;
        case GridKind::Pic:
            pictureContentDialog(grid, state.activeCell.row, column);
            break;
        case GridKind::Url:
            webAddressDialog(grid, state.activeCell.row, column);
            break;
        default:
            break;
    }
}

void switchEditMode(DBInfo& info, GridTable& grid, CellRef& activeCell, CellRef& prevCell) {
    const int selected = grid.gridControl->selectedRow();
    QAction* edit = button(grid, CMD_EDIT);
    if (edit && edit->isChecked()) {
        grid.editMode = true;
        if (selected < 0) return;
        // A row chosen by keyboard becomes the active row, so that the record read now is the one
        // the editor lies over and the one written back when the user leaves it.
        activeCell.row = selected;
        grid.actRow = selected;
        grid.rowChanged = true;
        grid.changedKey = keyFromText(grid.gridControl->cellText(selected, grid.idCol - 1));
        loadGridRow(database(info), grid, selected);
        if (activeCell.col >= 0) placeEditor(grid, activeCell.row, activeCell.col);
        return;
    }
    grid.editMode = false;
    if (selected < 0) return;
    if (grid.editor && grid.editorShown) closeEditor(grid, true);
    prevCell = activeCell;
}

}  // namespace

bool hitTestCell(const GridControl* gridControl, const QPoint& point, CellRef& cell) {
    const auto [row, column] = gridControl->cellAt(point);
    if (row < 0 || column < 0) return false;
    cell = {column, row};
    return true;
}

void updateStatusBar(GridTable& grid, const CellRef& activeCell, const CellRef& prevCell) {
    setStatusField(grid, 0,
                   activeCell.row >= 0 && activeCell.col >= 0
                       ? cellText("act(Row,Col) : (", activeCell)
                       : QString());
    setStatusField(grid, 1,
                   prevCell.row >= 0 && prevCell.col >= 0 ? cellText("prev(Row,Col) : (", prevCell)
                                                          : QString());
    setStatusField(grid, 2,
                   QString::fromLatin1(grid.editMode ? "Edit-ON" : "Edit-OF") +
                       QString::fromLatin1(grid.newMode ? "  New-ON" : "  New-OF"));
    if (activeCell.row >= 0 && activeCell.col >= 0 && activeCell.col < grid.colCount) {
        const GridColumn& column = grid.columns[static_cast<std::size_t>(activeCell.col)];
        if (column.blobMem)
            setStatusField(grid, 3,
                           QStringLiteral("MemSize=") + QString::number(column.blobMem->size()));
    }
}

void updateToolbar(GridTable& grid) {
    const bool selected = grid.gridControl->selectedRow() != -1;
    setButtonEnabled(grid, CMD_EDIT, selected);
    setButtonEnabled(grid, CMD_DELETE, selected);
}

void dispatchCommand(DBInfo& info, GridTable& grid, CellRef& activeCell, CellRef& prevCell,
                     int command) {
    GridControl* control = grid.gridControl;
    const int selected = control->selectedRow();
    QWidget* activeEditor = nullptr;
    if (selected >= 0 && activeCell.col >= 0 && activeCell.col < grid.colCount) {
        activeEditor = grid.columns[static_cast<std::size_t>(activeCell.col)].GadgetID;
    }

    switch (command) {
        case CMD_NEW:
            newDBRow(database(info), grid);
            setButtonPressed(grid, CMD_NEW, false);
            break;
        case CMD_PROPERTIES:
            showColumnProperties(grid);
            break;
        case CMD_DELETE:
            if (selected < 0) break;
            if (deleteDBRow(database(info), grid, selected)) {
                control->removeGridRow(selected);
                if (activeEditor && grid.editorShown) {
                    hideEditor(grid, activeEditor);
                    control->setEnabled(true);
                }
            }
            setButtonPressed(grid, CMD_DELETE, true);
            break;
        case CMD_EDIT:
            switchEditMode(info, grid, activeCell, prevCell);
            break;
        case CMD_RELOAD:
            reloadAllRows(info, grid);
            break;
        case CMD_PRINT:
            printGrid(grid);
            break;
        case CMD_ENTER:
            if (!activeEditor) break;
            prevCell = activeCell;
            closeEditor(grid, true);
            break;
        case CMD_TAB:
            nextColumn(grid, activeCell);
            break;
        case CMD_ESCAPE:
            if (activeEditor) closeEditor(grid, false);
            break;
        default:
            break;
    }
}

void startEventLoop(EventLoopState& state) {
    GridTable& grid = state.grid;
    DB_to_GRID(database(state.database), grid);
    state.activeCell = {};
    state.prevCell = {};
    grid.editMode = false;
    grid.newMode = false;
    grid.rowChanged = false;
    for (const int command : {CMD_NEW, CMD_PROPERTIES, CMD_RELOAD})
        setButtonEnabled(grid, command, true);
    for (const int command : {CMD_DELETE, CMD_EDIT})
        setButtonEnabled(grid, command, false);
    if (MainWindow* window = mainWindow(grid)) window->sortBox()->update();
}

void prepareWait(EventLoopState& state) {
    updateStatusBar(state.grid, state.activeCell, state.prevCell);
    updateToolbar(state.grid);
}

void answerEvent(EventLoopState& state, const Event& event) {
    GridTable& grid = state.grid;
    switch (event.kind) {
        case EventKind::Command:
            dispatchCommand(state.database, grid, state.activeCell, state.prevCell, event.command);
            break;
        case EventKind::Size:
            if (event.source == grid.window) resizeGrid(grid.window, grid);
            break;
        case EventKind::GridClick:
            // A second click queued before the first opened an editor is stale: while an editor
            // is open the grid takes no clicks.
            if (event.source == grid.gridControl && !grid.editorShown)
                answerCellClick(state, event.position);
            break;
        case EventKind::SortBoxPick:
            answerSortPick(state);
            break;
        case EventKind::ControlClick:
            if (event.source && event.source == grid.editor) answerEditorClick(state);
            break;
        case EventKind::CloseRequest:
            if (event.source == grid.window) state.ended = true;
            break;
    }
}

void runEventLoop(DBInfo& database, GridTable& grid) {
    EventLoopState state{database, grid, {}, {}, false};
    startEventLoop(state);
    while (!state.ended) {
        prepareWait(state);
        answerEvent(state, waitEvent());
    }
}
