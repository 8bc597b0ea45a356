/*
 * Lets the user pick the table to show next, from the open database or from another file, and
 * passes the choice on instead of opening it here. Both commands run their checks first, then put
 * the choice into state.reopen and set state.ended, so the window's loop state carries everything
 * the reopening needs. The question about unwritten changes comes last, so that it is asked only
 * once there is a table to go to. Any return before that leaves the state as it was.
 */
#include "app/table_switch.h"

#include <algorithm>

#include "app/configuration.h"
#include "app/event_loop.h"
#include "app/record_commands.h"
#include "database/catalogue_schema.h"
#include "database/database.h"
#include "dialogs/table_chooser.h"
#include "platform/desktop/user_dialogs.h"
#include "table/table_session.h"

namespace {

QStringList tableNames(const DBInfo& database) {
    QStringList names;
    for (const TableInfo& table : database.tables)
        names << table.name;
    // Compares by the user's locale, not by code point: with German rules "Ärzte" stands near
    // "Artikel" and not after "Zubehör".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    return names;
}

// Tells the user when the table cannot be shown (no key of one column), before the table the
// window shows is left for it.
bool openable(const DBInfo& database, const QString& table) {
    if (table == QLatin1String(kInventoryTable)) return true;
    const CatalogueSchemaRead read = readCatalogueSchema(database, table);
    if (read.refusal.isEmpty()) return true;
    showMessage(QStringLiteral("Tabelle öffnen"), read.refusal);
    return false;
}

}  // namespace

std::optional<QString> tableToOpen(const DBInfo& database) {
    const QStringList names = tableNames(database);
    if (names.contains(QLatin1String(kInventoryTable))) return QString::fromLatin1(kInventoryTable);
    if (names.isEmpty()) return std::nullopt;
    return chooseTable(database.db.get(), names, QString());
}

void chooseAnotherTable(EventLoopState& state) {
    const QString current = state.grid.schema().table;
    const std::optional<QString> chosen =
        chooseTable(state.database.db.get(), tableNames(state.database), current);
    // The tests run from left to right and stop at the first that holds: picking the current table
    // again ends here without a schema read or a question.
    if (!chosen || *chosen == current || !openable(state.database, *chosen) ||
        !mayLeaveTable(state))
        return;
    state.reopen = TableChoice{QString(), *chosen};
    state.ended = true;
}

void openAnotherFile(EventLoopState& state) {
    const QString path = askOpenFileName(
        QStringLiteral("Datenbank öffnen"),
        QStringLiteral("SQLite-Datenbanken|*.SQLITE3;*.SQLITE;*.DB|Alle Dateien|*"));
    if (path.isEmpty()) return;
    // Serves the checks below and ends with this function; what goes on is the path and the
    // table's name, not this connection.
    DBInfo next;
    const OpenResult opened = openDB(path, next);
    if (opened.outcome != OpenOutcome::Opened) {
        showMessage(QStringLiteral("Datenbank öffnen"),
                    opened.outcome == OpenOutcome::NoFile
                        ? QStringLiteral("'%1' ist keine Datenbank.").arg(path)
                        : opened.error.text());
        return;
    }
    const std::optional<QString> table = tableToOpen(next);
    if (!table) {
        // No table has two causes: the database has none, which is told, or the user cancelled the
        // choice, which needs no message.
        if (next.tables.empty())
            showMessage(QStringLiteral("Datenbank öffnen"),
                        QStringLiteral("'%1' enthält keine Tabelle.").arg(path));
        return;
    }
    if (!openable(next, *table) || !mayLeaveTable(state)) return;
    state.reopen = TableChoice{path, *table};
    state.ended = true;
}
