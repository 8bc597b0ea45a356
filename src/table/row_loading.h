#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/table_load.h"

struct TableSession;
struct TableSchema;
struct RecordKey;

// Replaces all grid rows by the table's records in the grid's sort order, at once. Content
// columns show their label when they hold content; the content itself is not read. Every row
// keeps its record's key as read, and changes not yet written show over what was read.
[[nodiscard]] std::optional<DbError> DB_to_GRID(Database* db, TableSession& grid);

// Reads a record again into its row, and its contents into the column buffers; changes not yet
// written show over what was read. The row is found by the key (rowHint is tried first). A record
// the file no longer holds leaves the row as it is and no contents loaded.
[[nodiscard]] std::optional<DbError> loadGridRow(Database* db, TableSession& grid,
                                                 const RecordKey& key, int rowHint = -1);

// Releases the content buffers before another record's contents are loaded.
void releaseContent(TableSession& grid);

// Puts the changes not yet written back over the rows of their records (after a reload).
void showPendingChanges(TableSession& grid);

// After a load in the key's order: the changes not yet written over the rows read, then the
// grid's order made in memory.
void arrangeLoadedRows(TableSession& grid);
// A load of the session's table into its model, arranged by arrangeLoadedRows.
LoadTarget loadTarget(TableSession& grid);

// The key of the record a grid row shows (a Null key for a row without one).
RecordKey recordKeyOfRow(const TableSession& grid, int row);
// The row that shows a record now, or -1. The hint, a row the record stood in before, is looked
// at first; it is used only when its key is the record's.
int rowOfKey(const TableSession& grid, const RecordKey& key, int hint = -1);
// The same for a key in the compact form a row keeps (GridModel::rowKey).
int rowOfStoredKey(const TableSession& grid, std::string_view stored, int hint = -1);
// The rows of many records at once (-1 for a record without a row), in one pass over the rows.
std::vector<int> rowsOfKeys(const TableSession& grid, const std::vector<RecordKey>& keys);
