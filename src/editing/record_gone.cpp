/*
 * Shows a message that names the vanished record as the table's schema words it; neither the table
 * nor the key is changed here.
 */
#include "editing/record_gone.h"

#include "database/record_key.h"
#include "platform/desktop/user_dialogs.h"
#include "table/table_session.h"

void reportRecordGone(const TableSession& table, const RecordKey& key) {
    showMessage(QStringLiteral("Datensatz nicht mehr vorhanden"),
                QStringLiteral("Der Datensatz %1 ist nicht mehr in der Tabelle. Die Änderung "
                               "wurde nicht übernommen; nichts wurde gespeichert.")
                    .arg(table.schema().namedKey(key)));
}
