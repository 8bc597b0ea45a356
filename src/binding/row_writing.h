#pragma once

#include <QString>

#include "binding/grid_table.h"

class Database;
struct DbValue;
struct RecordKey;

// How a number-kind cell text is bound: NULL when empty, an integer or real when it spells one
// (a FLOAT column also takes a decimal comma), the text itself otherwise.
DbValue numberValue(const QString& text, GridKind kind = GridKind::Integer);

// The user gives a cell a new text: the cell shows it and its record remembers the change.
void setCellByUser(GridTable& grid, int row, int column, const QString& text);
// A change the cell already shows (a dialog set it), from the text it showed before.
void noteTextChange(GridTable& grid, int row, int column, const QString& before);
// A dialog took the column's content buffer over for the record in this row.
void noteContentChange(GridTable& grid, int row, int column);
// Edit mode takes up the record in this row.
void markRecord(GridTable& grid, int row);

// Writes the changes of one record: only the cells whose text changed since it was loaded and the
// contents taken over, by the record's key. True when nothing of it is left to write; after a
// failure the changes stay and the user has been told.
bool saveGridRow(Database* db, GridTable& grid, const RecordKey& key);

// Writes every record with changes but `staying` (the record the user stays in or goes to; none
// writes all). True when every write succeeded.
bool writePendingChanges(Database* db, GridTable& grid, const RecordKey* staying = nullptr);

// "ID 5 geändert": which records hold changes not yet written; empty when none.
QString pendingSummary(const GridTable& grid);

// Why New cannot make a record the grid could find again, or empty when it can: that needs the ID
// column to be the table's integer row key (INTEGER PRIMARY KEY), which SQLite fills in.
QString newRecordObstacle(Database* db, const GridTable& grid);

// Inserts a record with the table's defaults and shows it in a new last row; gives that row, or
// -1 when no record was made.
int newDBRow(Database* db, GridTable& grid);

// Deletes the record of a grid row; true on success. Its unwritten changes go with it.
bool deleteDBRow(Database* db, GridTable& grid, int row);
