#pragma once

class QWidget;

// For the start benchmark: with GRIDEDIT_REPORT_FIRST_PAINT set, the program prints
// "first-paint <resident KiB>" once the grid has painted rows, and ends. Without it nothing
// happens.
void reportFirstPaintIfAsked(QWidget* grid);

// For the load benchmark: with GRIDEDIT_REPORT_LOADED set, the program prints
// "loaded <rows> <resident KiB>" the first time it waits for input with rows in the grid (every row
// read and arranged: while a table loads, the program never waits), and ends.
void reportLoadedIfAsked(QWidget* grid);
