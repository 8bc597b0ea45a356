#pragma once

#include "binding/grid_table.h"

// Lists every grid column with its fields in a window of its own, until that window is closed.
void showColumnProperties(const GridTable& grid);
