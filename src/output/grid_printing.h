#pragma once

#include <QString>
#include <vector>

#include "binding/grid_table.h"

// One printed line: every cell cut or filled to seven characters and closed by "|". Row -1 gives
// the line of column titles.
QString printLine(const GridTable& grid, int row);

// What the window knows of the grid beyond its rows: the columns' widths on screen (pixels) and
// the selected records (stored rows, in the order shown).
struct PrintSource {
    std::vector<int> columnWidths;
    std::vector<int> selectedRows;
};

// Asks for a printer and prints all rows, on as many pages as they need, each page headed by the
// line of column titles.
void printGrid(const GridTable& grid, const PrintSource& source = {});
