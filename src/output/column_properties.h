#pragma once

#include "binding/grid_model.h"

// Lists every grid column with its fields in a window of its own, until that window is closed.
void showColumnProperties(const GridTable& grid);
