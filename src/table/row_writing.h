#pragma once

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "database/database.h"
#include "table/table_session.h"

struct RecordKey;

// How a number-kind cell text is bound: NULL when empty, an integer or real when it spells one
// (a FLOAT column also takes a decimal comma), the text itself otherwise.
DbValue numberValue(const QString& text, GridKind kind = GridKind::Integer);

// The user gives a record's cell a new text: the cell shows it and the record remembers the
// change. False when the record has no row any more; nothing changes then.
[[nodiscard]] bool setCellByUser(TableSession& grid, const RecordKey& key, int column,
                                 const QString& text, int rowHint = -1);
// Edit mode takes up a record.
void markRecord(TableSession& grid, const RecordKey& key);

// What came of a dialog's take-over.
enum class TakeOver {
    Taken,             // the cell shows it, the record remembers it
    RecordGone,        // the record has no row any more: nothing taken
    ContentNotLoaded,  // the column buffers hold another record's contents: nothing taken
};
// A dialog's content for a record's content column: the column's buffer, the cell's label and a
// change of the record (none when the content is what the record holds already).
[[nodiscard]] TakeOver takeOverContent(TableSession& grid, const RecordKey& key, int column,
                                       std::optional<ContentBuffer> content);
// A dialog's text for a record's cell (a web address).
[[nodiscard]] TakeOver takeOverText(TableSession& grid, const RecordKey& key, int column,
                                    const QString& text);

// Writes the changes of one record: only the cells whose text changed since it was loaded and the
// contents taken over, by the record's key, in a transaction of its own. Nothing when none of it
// is left to write; after a failure the changes stay and the error says why. A cell another
// program changed too since it was read is not overwritten unless `overwrite` says so: nothing is
// written, the error's code is kChangedByOthers and grid.conflicts names the cells. After a write
// the row shows what the file holds, also what others changed in other cells.
inline constexpr int kChangedByOthers = -2;
[[nodiscard]] std::optional<DbError> saveGridRow(Database* db, TableSession& grid,
                                                 const RecordKey& key, bool overwrite = false);

// Sets the given cells of one record, by its key, in a transaction of its own (a savepoint inside
// another); exactly that record changes, or nothing and the error says why.
[[nodiscard]] std::optional<DbError> updateRecord(Database& db, TableSession& grid,
                                                  const RecordKey& key,
                                                  const std::map<int, DbValue>& assignments);

// updateRecord for many records in a row inside one transaction of the caller, which ends it
// whole on an error: each set of columns through a statement prepared once, and no savepoint.
class RecordUpdates {
  public:
    RecordUpdates(Database& db, TableSession& grid) : db_(db), grid_(grid) {}
    [[nodiscard]] std::optional<DbError> update(const RecordKey& key,
                                                const std::map<int, DbValue>& assignments);

  private:
    Database& db_;
    TableSession& grid_;
    std::vector<std::pair<std::vector<int>, Statement>> statements_;  // by the columns they set
};

// Writes every record with changes but `staying` (the record the user stays in or goes to; none
// writes all), in one transaction. A record that cannot be written (gone meanwhile) keeps its
// changes and leaves the others' writes alone. The errors of the writes that failed, in key order.
[[nodiscard]] std::vector<DbError> writePendingChanges(Database* db, TableSession& grid,
                                                       const RecordKey* staying = nullptr);

// "ID 5 geändert": which records hold changes not yet written; empty when none.
QString pendingSummary(const TableSession& grid);

// Why New cannot make a record the grid could find again, or empty when it can: that needs the ID
// column to be the table's integer row key (INTEGER PRIMARY KEY), which SQLite fills in.
QString newRecordObstacle(Database* db, const TableSession& grid);

// Inserts a record with the table's defaults and shows it in a new last row.
struct NewRecord {
    std::optional<RecordKey> key;  // the record made, none when the insert failed
    int row = -1;
    std::optional<DbError> error;  // why the insert failed, or why the new record was not read
};
// `key`: the values of the key's columns where the database gives the record none (by grid
// column).
[[nodiscard]] NewRecord newDBRow(Database* db, TableSession& grid,
                                 const std::map<int, DbValue>& key = {});
// A row for a record the file holds (made or brought back), last or at a stored row: its key and
// ID; the rest is read with loadGridRow. Gives the row.
int showNewRow(TableSession& grid, const RecordKey& key, int position = -1);

// Deletes a record and its row, in a transaction of its own; its unwritten changes go with it.
[[nodiscard]] std::optional<DbError> deleteDBRow(Database* db, TableSession& grid,
                                                 const RecordKey& key);
// Deletes several records in one transaction: all or none. One undo step brings them back.
[[nodiscard]] std::optional<DbError> deleteDBRows(Database* db, TableSession& grid,
                                                  const std::vector<RecordKey>& keys);

// How an undo step names a record and a cell: "ID 5", "Artikel von ID 5".
QString recordLabel(const TableSession& grid, const RecordKey& key);
QString cellLabel(const TableSession& grid, const RecordKey& key, int column);

// The value a cell's text is written as (no date is NULL; numbers by their kind).
DbValue cellValue(const GridColumn& column, const QString& text);
