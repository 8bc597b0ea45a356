#pragma once

#include "binding/grid_model.h"

// Browses from the address in a URL cell; the address reached can be taken into the cell.
void webAddressDialog(GridTable& grid, int row, int column);
