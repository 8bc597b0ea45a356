/*
 * Words the message for a change that found no record; it changes neither table nor view.
 */
#include "editing/record_gone.h"

#include "binding/grid_table.h"
#include "binding/record_key.h"
#include "platform/desktop/user_dialogs.h"

void reportRecordGone(const GridTable& table, const RecordKey& key) {
    // Without an ID column there is no column name to show, hence the general word.
    const QString name =
        table.hasIdColumn() ? table.column(table.idColumn()).ColName : QStringLiteral("Schlüssel");
    showMessage(QStringLiteral("Datensatz nicht mehr vorhanden"),
                QStringLiteral("Der Datensatz %1=%2 ist nicht mehr in der Tabelle. Die Änderung "
                               "wurde nicht übernommen; nichts wurde gespeichert.")
                    .arg(name, key.display()));
}
