#include "app/status_display.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "database/database.h"
#include "platform/desktop/command_numbers.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

MainWindow* mainWindow(const GridView& view) { return qobject_cast<MainWindow*>(view.window); }

// The label brings the opening bracket and this adds the closing one: row 3 and column 2 give
// "act(Row,Col) : (3 , 2 )".
QString cellText(const char* label, int row, int column) {
    return QString::fromLatin1(label) + QString::number(row) + QStringLiteral(" , ") +
           QString::number(column) + QStringLiteral(" )");
}

void showLockWait(const GridView& view, bool waiting, bool& shown) {
    MainWindow* window = mainWindow(view);
    if (waiting && !shown) {
        shown = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (window) window->setNote(QStringLiteral("Datenbank gesperrt – warte …"));
    } else if (!waiting && shown) {
        shown = false;
        QApplication::restoreOverrideCursor();
        if (window) window->setNote({});
    }
}

}  // namespace

void updateStatusBar(const EventLoopState& state) {
    MainWindow* window = mainWindow(state.view);
    if (!window) return;
    const TableSession& grid = state.grid;
    const GridView& view = state.view;
    const int row = currentRow(grid, view);
    const int column = view.current.col;
    // A table read in windows counts its rows from the table's start, not the window's.
    const auto counted = [&grid](int stored) {
        return grid.model->windowed() ? grid.model->shownRow(stored) : stored;
    };
    window->setStatusField(0, row >= 0 && column >= 0
                                  ? cellText("act(Row,Col) : (", counted(row), column)
                                  : QString());
    const int previousRow = rowOf(grid, state.prevCell);
    window->setStatusField(
        1, previousRow >= 0 && state.prevCell.col >= 0
               ? cellText("prev(Row,Col) : (", counted(previousRow), state.prevCell.col)
               : QString());
    window->setStatusField(2, QString::fromLatin1(view.editMode ? "Edit-ON" : "Edit-OF") +
                                  QString::fromLatin1(view.newMode ? "  New-ON" : "  New-OF"));
    if (row >= 0 && column >= 0 && column < grid.schema().colCount) {
        if (const auto& content = grid.content(column))
            window->setStatusField(3,
                                   QStringLiteral("MemSize=") + QString::number(content->size()));
    }
    // Which records hold changes the file does not have yet; a table that cannot be written says
    // so instead.
    window->setStatusField(
        4, grid.schema().readOnly.isEmpty() ? pendingSummary(grid) : grid.schema().readOnly);
}

void watchLockWaits(EventLoopState& state) {
    setBusyWaitObserver([&view = state.view, shown = false](bool waiting) mutable {
        showLockWait(view, waiting, shown);
    });
    // While a statement waits for a lock on a thread of its own, the window is painted, scrolls
    // and takes clicks and keys; what they ask for is queued and answered, in order, once the
    // statement has ended. No event is handled inside the statement.
    setOutsideWaitLoop([](const std::function<bool()>& done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
}
