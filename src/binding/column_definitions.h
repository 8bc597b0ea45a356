#pragma once

#include <QString>

struct GridTable;
struct DBInfo;

enum class ColumnDefinition {
    Defined,       // the column stands in the grid's record and model
    UnknownType,   // reported; no column was made
    TableMissing,  // reported; the program cannot work on this file
};

// Adds one column to the grid: its record with the schema facts from the catalogue, its column in
// the grid model and in colList; the first column defined becomes the sort column. The editor,
// the sort box entry and the column's width on screen are the caller's.
ColumnDefinition defineGridColumn(GridTable& grid, const DBInfo& database, const QString& name,
                                  const QString& gridType, const QString& typeParam, int changeable,
                                  int width);
