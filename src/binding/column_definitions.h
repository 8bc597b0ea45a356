#pragma once

#include <QString>

struct GridTable;
struct DBInfo;

enum class ColumnDefinition {
    Defined,       // the column stands in the grid's record and model
    UnknownType,   // no column was made
    TableMissing,  // the program cannot work on this file
};

// Adds one column to the grid: its record with the schema facts from the catalogue and the flags
// its kind gives, its column in the grid model and in colList; the first column defined becomes
// the sort column. The editor, the sort box entry and the column's width on screen are the
// caller's, and so is telling the user why a column could not be defined.
ColumnDefinition defineGridColumn(GridTable& grid, const DBInfo& database, const QString& name,
                                  const QString& gridType, const QString& typeParam, int changeable,
                                  int width);
