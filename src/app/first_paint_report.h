#pragma once

class QWidget;

// For the start benchmark: with GRIDEDIT_REPORT_FIRST_PAINT set, the program prints
// "first-paint <resident KiB>" once the grid has painted rows, and ends. Without it nothing
// happens.
void reportFirstPaintIfAsked(QWidget* grid);
