#pragma once

#include <span>

#include "binding/grid_table.h"

class QWidget;

// Lists every grid column with its fields and its editor control in a window of its own, until
// that window is closed.
void showColumnProperties(const GridTable& grid, std::span<QWidget* const> editors);
