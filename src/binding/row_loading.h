#pragma once

#include <QString>

class Database;
struct GridTable;
struct RecordKey;

// The query of the full load: every configured column, content columns only by their length, so
// that the load never reads their bytes.
QString fullLoadQuery(const GridTable& grid);

// Replaces all grid rows by the table's records in the grid's sort order. Content columns show
// their label when they hold content; the content itself is not read. Every row keeps its
// record's key as read, and changes not yet written show over what was read.
void DB_to_GRID(Database* db, GridTable& grid);

// Reads one grid row again from its record, and the record's contents into the column buffers;
// changes not yet written show over what was read.
void loadGridRow(Database* db, GridTable& grid, int row);

// Releases the content buffers before another row's contents are loaded.
void releaseContent(GridTable& grid);

// Puts the changes not yet written back over the rows of their records (after a reload).
void showPendingChanges(GridTable& grid);

// The key of the record a grid row shows (a Null key for a row without one), and the row that
// shows a record, or -1.
RecordKey recordKeyOfRow(const GridTable& grid, int row);
int rowOfKey(const GridTable& grid, const RecordKey& key);
