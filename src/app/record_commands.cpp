/*
 * Carries out the commands on whole records: adding, deleting, and leaving a table that still has
 * unwritten changes. Adding and deleting go through runAfterLoad, which can take the command over
 * until the rows are in, and pending changes are written before a record is created or deleted.
 * deleteRecords checks and asks, then hands the keys to removeRecords. answerCloseRequest relies
 * on mayLeaveTable for its decision.
 */
#include "app/record_commands.h"

#include <algorithm>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/change_writing.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/table_loading.h"
#include "database/database.h"
#include "dialogs/new_key_dialog.h"
#include "editing/editor_placement.h"
#include "editing/typed_value.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"
#include "table/windowed_rows.h"

namespace {

// Null while no database is open; state.database.db keeps the ownership.
Database* database(EventLoopState& state) { return state.database.db.get(); }

// A first STRING column names a record for the user besides its key.
QString recordDescription(const TableSession& grid, const RecordKey& key, int row) {
    QString text = grid.schema().namedKey(key);
    for (int k = 0; k < grid.schema().colCount; ++k) {
        const GridColumn& column = grid.schema().column(k);
        if (column.kind != GridKind::String) continue;
        text += QStringLiteral("\n") + column.ColName + QStringLiteral(": ") +
                grid.model->cellText(row, k);
        break;
    }
    return text;
}

}  // namespace

void addRecord(EventLoopState& state) {
    TableSession& grid = state.grid;
    if (!grid.newRefusal.isEmpty()) {
        showMessage(QStringLiteral("Neuer Datensatz nicht möglich"), grid.newRefusal);
        return;
    }
    if (!settleEditor(state)) return;
    // When the command is noted for later, addRecord runs again from its top, so the refusal and
    // the editor are checked anew.
    if (runAfterLoad(state, AfterLoadKind::New, QStringLiteral("Neuer Datensatz"), addRecord))
        return;
    writeChanges(state);
    // Maps a column's index to its value; stays empty when the table does not ask for a key.
    std::map<int, DbValue> key;
    if (grid.newAsksKey) {
        const std::vector<int> columns = grid.schema().keyColumns();
        QStringList names;
        for (const int k : columns)
            names << grid.schema().column(k).ColName;
        const std::optional<QStringList> texts = askNewRecordKey(grid.schema().table, names);
        // Cancelling adds nothing, but the changes written above stay written.
        if (!texts) return;
        // Texts come back in the order of the names: with key columns 0 and 2, text 1 belongs to
        // column 2 and is stored as key[2].
        for (std::size_t n = 0; n < columns.size(); ++n) {
            const GridColumn& column = grid.schema().column(columns[n]);
            // Each part checked as if typed into its cell.
            const TypedValue value = typedValue(column, texts->value(static_cast<int>(n)));
            // No value means the text was refused, and its reason is shown; an empty value is
            // refused too, as "kein Wert".
            if (!value.value || value.value->isEmpty()) {
                showMessage(
                    QStringLiteral("Neuer Datensatz nicht möglich"),
                    QStringLiteral("%1: %2").arg(
                        column.ColName, value.value ? QStringLiteral("kein Wert") : value.reason));
                return;
            }
            key[columns[n]] = cellValue(column, *value.value);
        }
    }
    const NewRecord made = newDBRow(database(state), grid, key);
    if (made.error) {
        // An error together with a key concerns loading the new record's row; without a key the
        // creation itself failed.
        if (made.key) {
            reportRowLoadError(*made.error);
        } else {
            reportDbError(QStringLiteral("New DBRow gescheitert"), *made.error);
        }
    }
    state.view.gridControl->setFocus();
    int row = made.row;
    if (grid.window && made.key) {
        // A table read in windows shows the new record in its place in the table's order.
        bool shown = false;
        if (auto failed = grid.window->showRecord(*made.key, shown))
            reportDbError(QStringLiteral("Fehler Query"), *failed);
        // Showing the record can change which rows the window holds, so its row is looked up again
        // by key.
        row = rowOfKey(grid, *made.key);
    }
    // Without a row to go to, the active cell and the selection stay as they are.
    if (row < 0) return;
    // The new record is where the user goes on: the status bar and the arrow keys start there.
    state.prevCell = state.view.current;
    // With no active column (-1) the new cell starts in column 0; column 3 stays 3.
    state.view.current = cellOfRow(grid, row, std::max(state.view.current.col, 0));
    state.view.gridControl->selectGridRow(row);
}

void deleteRecords(EventLoopState& state, const std::vector<RecordKey>& keys) {
    TableSession& grid = state.grid;
    GridView& view = state.view;
    if (view.editorShown) closeEditor(grid, view, false);
    if (keys.empty()) return;
    if (!grid.schema().readOnly.isEmpty()) {
        showMessage(QStringLiteral("Löschen nicht möglich"), grid.schema().readOnly);
        return;
    }
    // Without a record key nothing identifies the rows to delete, so the command ends without a
    // message.
    if (!grid.schema().hasRecordKey()) return;
    // Only the first key is looked up; if it stands in no row, nothing is asked or deleted.
    const int shown = rowOfKey(grid, keys.front(), view.gridControl->selectedRow());
    if (shown < 0) return;
    const QString question = keys.size() == 1
                                 ? QStringLiteral("Datensatz löschen?")
                                 : QStringLiteral("%1 Datensätze löschen?").arg(keys.size());
    const QString details = keys.size() == 1 ? recordDescription(grid, keys.front(), shown)
                                             : QStringLiteral(
                                                   "Alle oder keiner; Strg+Z holt sie "
                                                   "zurück.");
    if (askQuestion(question, question + QStringLiteral("\n\n") + details, false, Answer::No) !=
        Answer::Yes)
        return;
    // The keys are captured by copy because the caller's list may be gone when the load ends. The
    // noted command is removeRecords, so the question is not asked twice.
    if (runAfterLoad(state, AfterLoadKind::Delete, QStringLiteral("Gelöscht"),
                     [keys](EventLoopState& later) { removeRecords(later, keys); }))
        return;
    removeRecords(state, keys);
}

void removeRecords(EventLoopState& state, const std::vector<RecordKey>& keys) {
    TableSession& grid = state.grid;
    GridView& view = state.view;
    // Rows may move while the question is open; the records deleted are those asked about. What
    // the user changed in them is written first, so that an undo brings them back as they were.
    writeChanges(state);
    const RecordKey* active = view.current.key ? &*view.current.key : nullptr;
    const bool activeGoes = active && std::find(keys.begin(), keys.end(), *active) != keys.end();
    // Found before the delete, since afterwards the key no longer leads to a row.
    const int activeRow = activeGoes ? rowOf(grid, view.current) : -1;
    // On failure the selection and the active cell stay untouched.
    if (auto failed = deleteDBRows(database(state), grid, keys)) {
        reportDbError(QStringLiteral("Löschen gescheitert"), *failed);
        return;
    }
    // Like a list view, removing the selected rows leaves no row selected.
    view.gridControl->selectGridRow(-1);
    // The active cell goes on from the record that took the deleted one's row.
    if (activeGoes) {
        // If only row 4 is deleted, the following record now stands in row 4 and the search starts
        // there; with no shown row left the active cell becomes empty.
        const int next = activeRow >= 0 ? view.gridControl->nearestShownRow(activeRow) : -1;
        view.current = next >= 0 ? cellOfRow(grid, next, view.current.col) : RecordCell{};
    }
}

bool mayLeaveTable(EventLoopState& state) {
    TableSession& grid = state.grid;
    // Settled first, so that a value still in the editor counts among the pending changes.
    if (!settleEditor(state)) return false;
    if (!grid.pending.anyChanges()) return true;
    const QString question = QStringLiteral("Änderungen speichern?");
    const QString text = question + QStringLiteral("\n\n") + pendingSummary(grid) +
                         QStringLiteral(", noch nicht in der Datei gespeichert.");
    switch (askQuestion(question, text, true, Answer::Yes)) {
        case Answer::Yes:
            return writeChanges(state);
        // Only permits leaving; the pending changes are not cleared here.
        case Answer::No:
            return true;
        case Answer::Cancel:
            break;
    }
    return false;
}

void answerCloseRequest(EventLoopState& state) {
    if (mayLeaveTable(state)) state.ended = true;
}
