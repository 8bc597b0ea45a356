#pragma once

#include <QString>

class Database;
struct DbValue;
struct GridTable;

// How a number-kind cell text is bound: NULL when empty, an integer or real when it spells one,
// the text itself otherwise.
DbValue numberValue(const QString& text);

// Writes the cells of a grid row into its record. The content buffers are written only when they
// were loaded from that same record; success clears rowChanged.
void saveGridRow(Database* db, GridTable& grid, int row);

// The grid row that shows the record with this key, or -1.
int rowOfKey(const GridTable& grid, qint64 key);

// Appends a grid row, inserts a record with the table's defaults and shows it in the new row.
void newDBRow(Database* db, GridTable& grid);

// Deletes the record of a grid row; true on success (also when no record matched).
bool deleteDBRow(Database* db, GridTable& grid, int row);
