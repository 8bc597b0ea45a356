#include "dialogs/dialog_closing.h"

#include <QWidget>

#include "binding/grid_table.h"
#include "binding/row_loading.h"
#include "editing/editor_placement.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"

void finishContentDialog(GridTable& grid, QWidget* dialogWindow, int row, int column) {
    delete dialogWindow;
    if (grid.window) {
        grid.window->setEnabled(true);
        grid.window->activateWindow();
    }
    releaseCellEditor(grid, column);
    grid.gridControl->selectGridRow(row);
}

void releaseCellEditor(GridTable& grid, int column) {
    if (column >= 0 && column < static_cast<int>(grid.columns.size())) {
        hideEditor(grid, grid.column(column).GadgetID);
    }
    grid.gridControl->setEnabled(true);
    grid.gridControl->setFocus();
}

bool contentLoadedForRow(const GridTable& grid, int row) {
    return grid.contentKey && recordKeyOfRow(grid, row) == *grid.contentKey;
}

void refuseUnloadedContent(GridTable& grid, int column) {
    showMessage(QStringLiteral("Inhalt nicht geladen"),
                QStringLiteral("Die Änderungen der vorigen Zeile sind noch nicht gespeichert. Der "
                               "Inhalt dieser Zeile kann erst danach bearbeitet werden."));
    releaseCellEditor(grid, column);
}
