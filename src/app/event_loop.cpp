#include "app/event_loop.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLocale>
#include <QSignalBlocker>
#include <QStatusBar>
#include <chrono>

#include "app/main_window.h"
#include "binding/database.h"
#include "binding/grid_table.h"
#include "binding/row_loading.h"
#include "binding/row_order.h"
#include "binding/row_writing.h"
#include "dialogs/picture_content_dialog.h"
#include "dialogs/text_content_dialog.h"
#include "dialogs/web_dialog_loader.h"
#include "editing/editor_placement.h"
#include "output/column_properties.h"
#include "output/grid_printing.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"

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

const QString kNewRefusedTitle = QStringLiteral("Neuer Datensatz nicht möglich");

// While a write waits for another program's lock the window says so and keeps being painted; the
// user's input waits until the statement has ended.
void showLockWait(GridTable& grid, bool waiting, bool& shown) {
    MainWindow* window = mainWindow(grid);
    if (waiting && !shown) {
        shown = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (window)
            window->statusBar()->showMessage(QStringLiteral("Datenbank gesperrt – warte …"));
    } else if (!waiting && shown) {
        shown = false;
        QApplication::restoreOverrideCursor();
        if (window) window->statusBar()->clearMessage();
    }
    if (waiting) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The user goes into the record in this row. Leaving another record writes what was changed there
// (and retries records whose write failed before), never the record the user goes into.
void enterRecord(EventLoopState& state, int row) {
    const RecordKey key = recordKeyOfRow(state.grid, row);
    if (state.currentKey == key) return;
    writePendingChanges(database(state.database), state.grid, &key);
    state.currentKey = key;
}

// Edit mode reads a record again before its editor opens, unless the record holds changes whose
// contents are loaded already: those must not be read over.
void readRecordForEditing(EventLoopState& state, int row) {
    GridTable& grid = state.grid;
    const RecordKey key = recordKeyOfRow(grid, row);
    if (grid.pending.hasChanges(key) && grid.contentKey == key) return;
    loadGridRow(database(state.database), grid, row);
}

// An open editor's value is taken as Return takes it before the rows change or the window closes.
// False when the value was refused: the editor stays open and the action does not happen.
bool settleEditor(GridTable& grid) { return !grid.editorShown || closeEditor(grid, true); }

// A cell the user reached (by a click or by keyboard) becomes the active cell; leaving a record
// writes its changes, and in edit mode the cell's editor opens.
void activateCell(EventLoopState& state) {
    GridTable& grid = state.grid;
    grid.actCol = state.activeCell.col;
    grid.actRow = state.activeCell.row;
    grid.editor = grid.column(state.activeCell.col).GadgetID;

    enterRecord(state, state.activeCell.row);
    if (grid.editMode) {
        readRecordForEditing(state, state.activeCell.row);
        openEditor(grid, state.activeCell.row, state.activeCell.col);
    }
}

void answerCellClick(EventLoopState& state, const QPoint& position) {
    state.prevCell = state.activeCell;
    if (!hitTestCell(state.grid.gridControl, position, state.activeCell)) {
        state.grid.gridControl->selectGridRow(state.activeCell.row);
        return;
    }
    activateCell(state);
}

void answerKeySelect(EventLoopState& state, int row, int column) {
    GridTable& grid = state.grid;
    if (row < 0 || row >= grid.gridControl->gridRowCount() || column < 0 || column >= grid.colCount)
        return;
    state.prevCell = state.activeCell;
    state.activeCell = {column, row};
    activateCell(state);
}

// After the rows moved, the active cell moves with the record the user is in, and stays in sight.
void followCurrentRecord(EventLoopState& state) {
    GridTable& grid = state.grid;
    if (!state.currentKey) return;
    const int row = rowOfKey(grid, *state.currentKey);
    if (row < 0) return;
    state.activeCell.row = row;
    grid.actRow = row;
    grid.gridControl->selectGridRow(row);
}

// Sorting and reloading put other records into the rows: the changes go to the file first, and
// those whose write failed show again over the rows read.
void reloadAllRows(EventLoopState& state) {
    writePendingChanges(database(state.database), state.grid);
    startLoading(state);
}

// The rows sorted by a column, in memory; the sort box and the column title show the order.
void sortBy(EventLoopState& state, int column, bool descending) {
    GridTable& grid = state.grid;
    writePendingChanges(database(state.database), grid);
    grid.orderBy = grid.column(column).ColName;
    grid.sortDescending = descending;
    if (state.load) {
        // The load sorts its rows by the new order once they are all in.
        finishLoading(state);
    } else {
        const QCursor busy(Qt::WaitCursor);
        QApplication::setOverrideCursor(busy);
        sortRows(grid, column, descending);
        QApplication::restoreOverrideCursor();
    }
    grid.gridControl->showSortColumn(column, descending);
    if (MainWindow* window = mainWindow(grid)) {
        const QSignalBlocker quiet(window->sortBox());
        window->sortBox()->setCurrentIndex(column);
    }
    followCurrentRecord(state);
    // The keys go back to the grid; in the sort box Up and Down would sort again.
    grid.gridControl->setFocus();
}

void answerSortPick(EventLoopState& state) {
    GridTable& grid = state.grid;
    MainWindow* window = mainWindow(grid);
    if (!settleEditor(grid)) {
        if (window) {
            const QSignalBlocker quiet(window->sortBox());
            window->sortBox()->setCurrentText(grid.orderBy);
        }
        return;
    }
    if (window) sortBy(state, window->sortBox()->currentIndex(), false);
}

// A click on a column's title sorts by it; a second click on the same title reverses the order.
void answerHeaderClick(EventLoopState& state, int column) {
    GridTable& grid = state.grid;
    if (column < 0 || column >= grid.colCount || !settleEditor(grid)) return;
    const bool again = grid.orderBy == grid.column(column).ColName;
    sortBy(state, column, again && !grid.sortDescending);
}

void answerEditorClick(EventLoopState& state) {
    GridTable& grid = state.grid;
    const int column = state.activeCell.col;
    const int row = state.activeCell.row;
    // A button hidden since its click was queued (a double click) opens nothing again.
    if (column < 0 || column >= grid.colCount || !grid.editorShown) return;
    GridColumn& target = grid.column(column);
    if (!target.actBtn) return;
    const QString textBefore = grid.gridControl->cellText(row, column);
    const std::optional<ContentBuffer> contentBefore = target.blobMem;
    switch (target.kind) {
        case GridKind::Edit1:
            textContentDialog(grid, row, column);
            break;
        case GridKind::Pic:
            pictureContentDialog(grid, row, column);
            break;
        case GridKind::Url:
            openWebAddressDialog(grid, row, column);
            break;
        default:
            return;
    }
    // What a dialog took over becomes a change of the record, written when the user leaves it.
    if (target.isBLOB) {
        if (target.blobMem != contentBefore) noteContentChange(grid, row, column);
    } else if (grid.gridControl->cellText(row, column) != textBefore) {
        noteTextChange(grid, row, column, textBefore);
    }
}

void switchEditMode(EventLoopState& state) {
    GridTable& grid = state.grid;
    const int selected = grid.gridControl->selectedRow();
    QAction* edit = button(grid, CMD_EDIT);
    if (edit && edit->isChecked()) {
        grid.editMode = true;
        if (selected < 0) return;
        // A row chosen by keyboard becomes the active row, so that the record read now is the one
        // the editor lies over and the one written back when the user leaves it.
        state.activeCell.row = selected;
        grid.actRow = selected;
        enterRecord(state, selected);
        markRecord(grid, selected);
        readRecordForEditing(state, selected);
        if (state.activeCell.col >= 0)
            placeEditor(grid, state.activeCell.row, state.activeCell.col);
        return;
    }
    if (selected >= 0 && grid.editor && grid.editorShown && !closeEditor(grid, true)) {
        // The value typed is no valid one: edit mode stays on with its editor open.
        setButtonPressed(grid, CMD_EDIT, true);
        return;
    }
    grid.editMode = false;
    if (selected < 0) return;
    state.prevCell = state.activeCell;
}

// A first STRING column names a record for the user besides its key.
QString recordDescription(const GridTable& grid, int row) {
    QString text = grid.column(grid.idColumn()).ColName + QLatin1Char('=') +
                   recordKeyOfRow(grid, row).display();
    for (int k = 0; k < grid.colCount; ++k) {
        const GridColumn& column = grid.column(k);
        if (column.kind != GridKind::String) continue;
        text += QStringLiteral("\n") + column.ColName + QStringLiteral(": ") +
                grid.gridControl->cellText(row, k);
        break;
    }
    return text;
}

void deleteSelectedRecord(EventLoopState& state, int selected) {
    GridTable& grid = state.grid;
    if (grid.editorShown) closeEditor(grid, false);
    if (grid.idCol < 1 || grid.idCol > grid.colCount) return;
    const QString question = QStringLiteral("Datensatz löschen?");
    if (askQuestion(question, question + QStringLiteral("\n\n") + recordDescription(grid, selected),
                    false, Answer::No) != Answer::Yes)
        return;
    const RecordKey key = recordKeyOfRow(grid, selected);
    Database* db = database(state.database);
    writePendingChanges(db, grid, &key);
    if (!deleteDBRow(db, grid, selected)) return;
    grid.gridControl->removeGridRow(selected);
    if (state.currentKey == key) state.currentKey.reset();
}

// Closing with changes not yet written asks: Ja writes them (and stays when a write fails), Nein
// drops them, Abbrechen keeps the window.
void answerCloseRequest(EventLoopState& state) {
    GridTable& grid = state.grid;
    if (!settleEditor(grid)) return;
    if (!grid.pending.anyChanges()) {
        state.ended = true;
        return;
    }
    const QString question = QStringLiteral("Änderungen speichern?");
    const QString text = question + QStringLiteral("\n\n") + pendingSummary(grid) +
                         QStringLiteral(", noch nicht in der Datei gespeichert.");
    switch (askQuestion(question, text, true, Answer::Yes)) {
        case Answer::Yes:
            state.ended = writePendingChanges(database(state.database), grid);
            break;
        case Answer::No:
            state.ended = true;
            break;
        case Answer::Cancel:
            break;
    }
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
        const GridColumn& column = grid.column(activeCell.col);
        if (column.blobMem)
            setStatusField(grid, 3,
                           QStringLiteral("MemSize=") + QString::number(column.blobMem->size()));
    }
    // Which records hold changes the file does not have yet.
    setStatusField(grid, 4, pendingSummary(grid));
}

void updateToolbar(GridTable& grid) {
    const bool selected = grid.gridControl->selectedRow() != -1;
    setButtonEnabled(grid, CMD_EDIT, selected);
    setButtonEnabled(grid, CMD_DELETE, selected);
    setButtonEnabled(grid, CMD_NEW, grid.newRefusal.isEmpty());
}

void dispatchCommand(EventLoopState& state, int command) {
    GridTable& grid = state.grid;
    GridControl* control = grid.gridControl;
    Database* db = database(state.database);
    const int selected = control->selectedRow();
    QWidget* activeEditor = nullptr;
    if (selected >= 0 && state.activeCell.col >= 0 && state.activeCell.col < grid.colCount) {
        activeEditor = grid.column(state.activeCell.col).GadgetID;
    }

    switch (command) {
        case CMD_NEW:
            if (!grid.newRefusal.isEmpty()) {
                showMessage(kNewRefusedTitle, grid.newRefusal);
            } else if (settleEditor(grid)) {
                finishLoading(state);
                writePendingChanges(db, grid);
                const int row = newDBRow(db, grid);
                control->setFocus();
                if (row >= 0) control->selectGridRow(row);
            }
            setButtonPressed(grid, CMD_NEW, false);
            break;
        case CMD_PROPERTIES:
            showColumnProperties(grid);
            break;
        case CMD_DELETE:
            if (selected < 0) break;
            finishLoading(state);
            deleteSelectedRecord(state, selected);
            setButtonPressed(grid, CMD_DELETE, true);
            break;
        case CMD_EDIT:
            switchEditMode(state);
            break;
        case CMD_RELOAD:
            if (settleEditor(grid)) reloadAllRows(state);
            break;
        case CMD_PRINT:
            finishLoading(state);
            printGrid(grid);
            break;
        case CMD_ENTER:
            if (!activeEditor) break;
            state.prevCell = state.activeCell;
            closeEditor(grid, true);
            break;
        case CMD_TAB:
            nextColumn(grid, state.activeCell);
            break;
        case CMD_BACKTAB:
            previousColumn(grid, state.activeCell);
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
    setBusyWaitObserver(
        [&grid, shown = false](bool waiting) mutable { showLockWait(grid, waiting, shown); });
    startLoading(state);
    grid.newRefusal = newRecordObstacle(database(state.database), grid);
    if (QAction* add = button(grid, CMD_NEW)) {
        add->setToolTip(grid.newRefusal.isEmpty()
                            ? add->toolTip()
                            : add->toolTip() + QStringLiteral("\n– nicht möglich: ") +
                                  grid.newRefusal);
    }
    state.activeCell = {};
    state.prevCell = {};
    grid.editMode = false;
    grid.newMode = false;
    grid.pending.clear();
    for (const int command : {CMD_PROPERTIES, CMD_RELOAD})
        setButtonEnabled(grid, command, true);
    setButtonEnabled(grid, CMD_NEW, grid.newRefusal.isEmpty());
    for (const int command : {CMD_DELETE, CMD_EDIT})
        setButtonEnabled(grid, command, false);
    if (MainWindow* window = mainWindow(grid)) window->sortBox()->update();
    grid.gridControl->setFocus();
}

void prepareWait(EventLoopState& state) {
    // Keyboard moves go on from the active cell, wherever clicks, Tab or a dialog left it.
    if (!state.grid.editorShown)
        state.grid.gridControl->setCurrentCell(state.activeCell.row, state.activeCell.col);
    updateStatusBar(state.grid, state.activeCell, state.prevCell);
    updateToolbar(state.grid);
}

void answerEvent(EventLoopState& state, const Event& event) {
    GridTable& grid = state.grid;
    switch (event.kind) {
        case EventKind::Command:
            dispatchCommand(state, event.command);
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
        case EventKind::GridKeySelect:
            if (event.source == grid.gridControl && !grid.editorShown)
                answerKeySelect(state, event.row, event.column);
            break;
        case EventKind::SortBoxPick:
            answerSortPick(state);
            break;
        case EventKind::HeaderClick:
            if (event.source == grid.gridControl) answerHeaderClick(state, event.column);
            break;
        case EventKind::ControlClick:
            if (event.source && event.source == grid.editor) answerEditorClick(state);
            break;
        case EventKind::CloseRequest:
            if (event.source == grid.window) answerCloseRequest(state);
            break;
    }
}

namespace {

constexpr std::chrono::milliseconds kLoadSlice(20);

QString loadProgress(const TableLoad& load) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const qint64 read = load.rowsRead();
    if (load.estimatedTotal() >= read) {
        return QStringLiteral("Lade %1 von %2 Datensätzen")
            .arg(german.toString(read), german.toString(load.estimatedTotal()));
    }
    return QStringLiteral("Lade %1 Datensätze").arg(german.toString(read));
}

// The end of a load: the grid is no longer busy, and the records the user works with stand where
// the (sorted) rows put them.
void endLoading(EventLoopState& state) {
    state.load.reset();
    setIdleWork({});
    GridTable& grid = state.grid;
    grid.gridControl->viewport()->unsetCursor();
    if (MainWindow* window = mainWindow(grid)) window->statusBar()->clearMessage();
    followCurrentRecord(state);
}

}  // namespace

void startLoading(EventLoopState& state) {
    GridTable& grid = state.grid;
    state.load.reset();
    auto load = std::make_unique<TableLoad>(database(state.database), grid);
    if (!load->start()) {
        endLoading(state);
        return;
    }
    if (!load->running()) {
        endLoading(state);
        return;
    }
    state.load = std::move(load);
    // Busy is only the grid, which is still filling; the rest of the window answers as usual.
    grid.gridControl->viewport()->setCursor(Qt::BusyCursor);
    if (MainWindow* window = mainWindow(grid))
        window->statusBar()->showMessage(loadProgress(*state.load));
    setIdleWork([&state] { return loadSlice(state); });
}

bool loadSlice(EventLoopState& state) {
    if (!state.load) return false;
    if (state.load->readFor(kLoadSlice)) {
        if (MainWindow* window = mainWindow(state.grid))
            window->statusBar()->showMessage(loadProgress(*state.load));
        return true;
    }
    endLoading(state);
    return false;
}

void finishLoading(EventLoopState& state) {
    if (!state.load) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    state.load->finish();
    QApplication::restoreOverrideCursor();
    endLoading(state);
}

void runEventLoop(DBInfo& database, GridTable& grid) {
    EventLoopState state{database, grid, {}, {}, {}, false, nullptr};
    startEventLoop(state);
    while (!state.ended) {
        prepareWait(state);
        answerEvent(state, waitEvent());
    }
}
