/*
 * Writes the changed records and settles with the user those that clash with another program's
 * changes. writePendingChanges gives back the failures and leaves the clashing cells in
 * grid.conflicts. writeChanges reports the other failures together, then has settleConflict ask
 * about one record after another. Its result is read from the pending changes after all questions
 * are answered, so a clash settled there no longer counts as unwritten.
 */
#include "app/change_writing.h"

#include <QStringList>
#include <map>

#include "app/error_reports.h"
#include "app/event_loop.h"
#include "database/database.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_model.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

// The values are the positions of the buttons in settleConflict's list, counted from 0; the
// buttons and these numbers must be reordered together.
enum Choice { kMine = 0, kTheirs = 1, kCancel = 2 };

QString shownValue(const QString& text) {
    return text.isEmpty() ? QStringLiteral("(leer)") : QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Asks what becomes of a record another program changed too, and does it.
void settleConflict(EventLoopState& state, const RecordKey& key,
                    const std::vector<CellConflict>& cells) {
    TableSession& grid = state.grid;
    Database* db = state.database.db.get();
    QStringList lines;
    for (const CellConflict& cell : cells)
        lines << QStringLiteral("%1: meine Änderung %2, die andere %3")
                     .arg(grid.schema().column(cell.column).ColName, shownValue(cell.mine),
                          shownValue(cell.theirs));
    const QString text =
        QStringLiteral("Datensatz ") + recordLabel(grid, key) +
        QStringLiteral(" wurde inzwischen von einem anderen Programm geändert:\n\n") +
        lines.join(QLatin1Char('\n'));
    const int choice =
        askChoice(QStringLiteral("Änderung eines anderen Programms"), text,
                  {QStringLiteral("&Meine Änderung speichern"),
                   QStringLiteral("&Die andere übernehmen"), QStringLiteral("&Abbrechen")},
                  kCancel, kCancel);
    if (choice == kMine) {
        if (auto failed = saveGridRow(db, grid, key, true)) reportWriteFailures({*failed});
        return;
    }
    if (choice != kTheirs) return;
    // Theirs replaces mine in those cells; the user's other changes to the record are written.
    const int row = rowOfKey(grid, key);
    for (const CellConflict& cell : cells) {
        grid.pending.settleColumn(key, cell.column);
        if (grid.schema().column(cell.column).isBLOB) {
            // The loaded contents belong to the record named by contentKey; they are let go only
            // when that is this record.
            if (grid.contentKey == key) releaseContent(grid);
        }
    }
    // With nothing of the user's left in the record there is nothing to write, so the other branch
    // forgets the record and loads its row anew.
    if (grid.pending.hasChanges(key)) {
        if (auto failed = saveGridRow(db, grid, key)) {
            if (failed->code != kChangedByOthers) reportWriteFailures({*failed});
        }
    } else if (db) {
        grid.pending.forget(key);
        // Read again to show what the file holds; under a lock the row shows what it showed.
        if (auto failed = loadGridRow(db, grid, key, row); failed && !failed->isLocked())
            reportRowLoadError(*failed);
    }
}

}  // namespace

bool writeChanges(EventLoopState& state, const RecordKey* staying) {
    TableSession& grid = state.grid;
    const std::vector<DbError> failures =
        writePendingChanges(state.database.db.get(), grid, staying);
    std::vector<DbError> others;
    for (const DbError& failure : failures) {
        if (failure.code != kChangedByOthers) others.push_back(failure);
    }
    reportWriteFailures(others);
    // The conflicts are taken out before the first question, because settleConflict writes and
    // loads through the same grid while this loop runs.
    const std::map<RecordKey, std::vector<CellConflict>> conflicts = std::move(grid.conflicts);
    grid.conflicts.clear();
    for (const auto& [key, cells] : conflicts)
        settleConflict(state, key, cells);
    // Example: with ID 2 and ID 5 still changed and ID 5 staying, ID 2 makes the result false;
    // with ID 5 alone it is true.
    for (const RecordKey& key : grid.pending.changedKeys()) {
        if (!staying || !(key == *staying)) return false;
    }
    return true;
}
