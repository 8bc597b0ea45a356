#include "app/status_display.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "binding/database.h"
#include "binding/grid_table.h"
#include "binding/row_writing.h"
#include "platform/desktop/command_numbers.h"
#include "platform/grid/grid_control.h"

namespace {

MainWindow* mainWindow(const GridView& view) { return qobject_cast<MainWindow*>(view.window); }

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
    // The window answers meanwhile: it is painted and scrolls, and what the user clicks or types
    // is queued and answered once the statement has ended.
    if (waiting) QCoreApplication::processEvents();
}

void setButtonEnabled(const GridView& view, int command, bool enabled) {
    if (MainWindow* window = mainWindow(view)) {
        if (QAction* action = window->toolbarButton(command)) action->setEnabled(enabled);
    }
}

}  // namespace

void updateStatusBar(const EventLoopState& state) {
    MainWindow* window = mainWindow(state.view);
    if (!window) return;
    const GridTable& grid = state.grid;
    const GridView& view = state.view;
    const int row = currentRow(grid, view);
    const int column = view.current.col;
    window->setStatusField(
        0, row >= 0 && column >= 0 ? cellText("act(Row,Col) : (", row, column) : QString());
    const int previousRow = rowOf(grid, state.prevCell);
    window->setStatusField(1, previousRow >= 0 && state.prevCell.col >= 0
                                  ? cellText("prev(Row,Col) : (", previousRow, state.prevCell.col)
                                  : QString());
    window->setStatusField(2, QString::fromLatin1(view.editMode ? "Edit-ON" : "Edit-OF") +
                                  QString::fromLatin1(view.newMode ? "  New-ON" : "  New-OF"));
    if (row >= 0 && column >= 0 && column < grid.colCount) {
        if (const auto& content = grid.column(column).blobMem)
            window->setStatusField(3,
                                   QStringLiteral("MemSize=") + QString::number(content->size()));
    }
    // Which records hold changes the file does not have yet.
    window->setStatusField(4, pendingSummary(grid));
}

void updateToolbar(const EventLoopState& state) {
    const bool selected = state.view.gridControl->selectedRow() != -1;
    setButtonEnabled(state.view, CMD_EDIT, selected);
    setButtonEnabled(state.view, CMD_DELETE, selected);
    setButtonEnabled(state.view, CMD_NEW, state.grid.newRefusal.isEmpty());
}

void watchLockWaits(EventLoopState& state) {
    setBusyWaitObserver([&view = state.view, shown = false](bool waiting) mutable {
        showLockWait(view, waiting, shown);
    });
}
