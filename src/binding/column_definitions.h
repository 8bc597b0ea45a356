#pragma once

#include <QString>

struct GridTable;
struct DBInfo;

// Adds one column to the grid: its record with the schema facts from the catalogue, its grid
// column, its editor and its sort box entry. Ends the program when the grid's table is missing.
void defineGridColumn(GridTable& grid, const DBInfo& database, const QString& name,
                      const QString& gridType, const QString& typeParam, int changeable, int width);
