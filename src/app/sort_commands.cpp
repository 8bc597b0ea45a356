#include "app/sort_commands.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/change_writing.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/table_loading.h"
#include "database/database.h"
#include "platform/grid/grid_control.h"
#include "table/row_order.h"
#include "table/row_writing.h"
#include "table/table_session.h"
#include "table/windowed_rows.h"

namespace {

MainWindow* mainWindow(const EventLoopState& state) {
    return qobject_cast<MainWindow*>(state.view.window);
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
        QApplication::setOverrideCursor(Qt::WaitCursor);
        sortRows(grid, column, descending);
        QApplication::restoreOverrideCursor();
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

void answerSortPick(EventLoopState& state) {
    MainWindow* window = mainWindow(state);
    if (!settleEditor(state)) {
        if (window) {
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
