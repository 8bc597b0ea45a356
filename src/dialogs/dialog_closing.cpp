/*
 * Gives the grid back after a content dialog and guards the shared content buffers. The steps run
 * in a fixed order: window deleted, main window enabled, editor released, row selected.
 */
#include "dialogs/dialog_closing.h"

#include <QWidget>

#include "editing/editor_placement.h"
#include "editing/grid_view.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/table_session.h"

void finishContentDialog(TableSession& table, GridView& view, QWidget* dialogWindow,
                         const RecordKey& key) {
    delete dialogWindow;
    // Must come before releaseCellEditor(): a widget inside a disabled window cannot take the
    // focus.
    if (view.window) {
        view.window->setEnabled(true);
        view.window->activateWindow();
    }
    releaseCellEditor(view);
    // Looked up by key, because the record may have changed its row meanwhile.
    view.gridControl->selectGridRow(rowOfKey(table, key, currentRow(table, view)));
}

void releaseCellEditor(GridView& view) {
    hideEditor(view);
    view.gridControl->setEnabled(true);
    view.gridControl->setFocus();
}

bool contentLoadedFor(const TableSession& table, const RecordKey& key) {
    // With no key set, the buffers belong to no record.
    return table.contentKey && *table.contentKey == key;
}

void reportUnloadedContent() {
    showMessage(QStringLiteral("Inhalt nicht geladen"),
                QStringLiteral("Die Änderungen der vorigen Zeile sind noch nicht gespeichert. Der "
                               "Inhalt dieser Zeile kann erst danach bearbeitet werden."));
}

void refuseUnloadedContent(GridView& view) {
    reportUnloadedContent();
    releaseCellEditor(view);
}
