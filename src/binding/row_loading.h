#pragma once

#include <QString>

class Database;
struct GridTable;

// The query of the full load: every configured column, content columns only by their length, so
// that the load never reads their bytes.
QString fullLoadQuery(const GridTable& grid);

// Replaces all grid rows by the table's records in the grid's sort order. Content columns show
// their label when they hold content; the content itself is not read.
void DB_to_GRID(Database* db, GridTable& grid);

// Reads one grid row again from its record, and the record's contents into the column buffers.
void loadGridRow(Database* db, GridTable& grid, int row);

// Releases the content buffers before another row's contents are loaded.
void releaseContent(GridTable& grid);
