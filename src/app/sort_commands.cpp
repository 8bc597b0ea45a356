#include "app/sort_commands.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>
#include <span>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/change_writing.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/rows_in_background.h"
#include "app/table_loading.h"
#include "database/database.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "table/row_order.h"
#include "table/row_writing.h"
#include "table/rows_work.h"
#include "table/table_session.h"
#include "table/windowed_rows.h"

namespace {

MainWindow* mainWindow(const EventLoopState& state) {
    return qobject_cast<MainWindow*>(state.view.window);
}

const QString kSortingNote = QStringLiteral("Sortiere …");

void showSortingEnded(EventLoopState& state) {
    if (MainWindow* window = mainWindow(state); window && window->note() == kSortingNote)
        window->setNote({});
}

// The rows the records the loop holds stand in once the order is in: their hints move with them,
// so that finding them again takes no search through every row's key.
void moveRowHints(EventLoopState& state, std::span<const std::uint32_t> order) {
    RecordCell* const cells[] = {&state.view.current, &state.prevCell};
    for (std::size_t row = 0; row < order.size(); ++row) {
        for (RecordCell* cell : cells) {
            if (cell->rowHint >= 0 && order[row] == static_cast<std::uint32_t>(cell->rowHint))
                cell->rowHint = -1 - static_cast<int>(row);  // moved: not matched again
        }
    }
    for (RecordCell* cell : cells) {
        if (cell->rowHint < -1) cell->rowHint = -1 - cell->rowHint;
    }
}

// Sorts the rows in memory: few at once, many on a thread of their own.
void sortInMemory(EventLoopState& state, int column, bool descending) {
    TableSession& grid = state.grid;
    if (!grid.model) return;
    RunningSort& sorting = state.sorting;
    if (grid.model->storedRows() < RunningSort::threadFromRows) {
        // A sort still running for an older choice is overtaken by this one.
        sorting.work.forget();
        showSortingEnded(state);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        sortRows(grid, column, descending);
        QApplication::restoreOverrideCursor();
        return;
    }
    sorting.request = rowOrderRequest(grid, column, descending);
    auto order = std::make_shared<RowOrder>();
    sorting.order = order;
    sorting.work.start(
        *grid.model,
        [order, request = sorting.request](RowSnapshot& rows) {
            *order = computeRowOrderAndIndex(rows, request);
        },
        postWorkDone);
    if (MainWindow* window = mainWindow(state)) window->setNote(kSortingNote);
}

}  // namespace

void sortBy(EventLoopState& state, int column, bool descending) {
    TableSession& grid = state.grid;
    writeChanges(state);
    grid.orderBy = grid.schema().column(column).ColName;
    grid.sortDescending = descending;
    if (grid.window) {
        // The database orders a table read in windows; the window stands at its start.
        const bool keyOrder = grid.schema().keyColumns() == std::vector<int>{column} && !descending;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        auto failed =
            grid.window->setOrder(keyOrder ? WindowOrder{} : WindowOrder{column, descending});
        QApplication::restoreOverrideCursor();
        if (failed) reportDbError(QStringLiteral("Fehler Query"), *failed);
        state.view.gridControl->scrollToTop();
        goToCell(state,
                 cellOfRow(grid, grid.model->storedRow(0), std::max(state.view.current.col, 0)));
    } else if (!runAfterLoad(state, AfterLoadKind::Sort, QStringLiteral("Sortiert"),
                             [](EventLoopState&) {})) {
        // The load sorts its rows by the new order once they are all in.
        sortInMemory(state, column, descending);
    }
    state.view.gridControl->showSortColumn(column, descending);
    if (MainWindow* window = mainWindow(state)) {
        const QSignalBlocker quiet(window->sortBox());
        window->sortBox()->setCurrentIndex(column);
    }
    followCurrentRecord(state);
    // The keys go back to the grid; in the sort box Up and Down would sort again.
    state.view.gridControl->setFocus();
}

void settleRowOrder(EventLoopState& state) {
    RunningSort& sorting = state.sorting;
    if (!sorting.work.running() || state.view.editorShown || !state.grid.model) return;
    switch (sorting.work.finish(*state.grid.model)) {
        case RowsWork::Outcome::Running:
            return;
        case RowsWork::Outcome::Ready:
            showSortingEnded(state);
            // The hints are good for the rows before the order only.
            currentRow(state.grid, state.view);
            rowOf(state.grid, state.prevCell);
            applyRowOrder(*state.grid.model, std::move(*sorting.order));
            moveRowHints(state, sorting.order->order);
            sorting.order.reset();
            followCurrentRecord(state);
            return;
        case RowsWork::Outcome::Stale:
            sorting.order.reset();
            // A load sorts its rows itself once they are all in.
            if (state.load) {
                showSortingEnded(state);
                return;
            }
            sortInMemory(state, sorting.request.column, sorting.request.descending);
            return;
        case RowsWork::Outcome::Failed:
            sorting.order.reset();
            showSortingEnded(state);
            showMessage(QStringLiteral("Sortieren"),
                        QStringLiteral("Das Sortieren ist fehlgeschlagen (zu wenig Speicher?); "
                                       "die Reihenfolge bleibt, wie sie war."));
            return;
    }
}

void answerSortPick(EventLoopState& state) {
    MainWindow* window = mainWindow(state);
    if (!settleEditor(state)) {
        if (window) {
            // The box already shows the refused pick, so the name of the order still in force is
            // put back without a signal.
            const QSignalBlocker quiet(window->sortBox());
            window->sortBox()->setCurrentText(state.grid.orderBy);
        }
        return;
    }
    if (window) sortBy(state, window->sortBox()->currentIndex(), false);
}

void answerHeaderClick(EventLoopState& state, int column) {
    TableSession& grid = state.grid;
    if (column < 0 || column >= grid.schema().colCount || !settleEditor(state)) return;
    const bool again = grid.orderBy == grid.schema().column(column).ColName;
    sortBy(state, column, again && !grid.sortDescending);
}

void reloadAllRows(EventLoopState& state) {
    writeChanges(state);
    startLoading(state);
}
