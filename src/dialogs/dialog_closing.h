#pragma once

struct GridTable;
class QWidget;

// Ends a content dialog, however it ended: the dialog window goes, the main window takes input
// again, the button editor over the cell is hidden and the grid gets the focus with the dialog's
// row selected. Deletes dialogWindow.
void finishContentDialog(GridTable& grid, QWidget* dialogWindow, int row, int column);

// The editor part of the above: hides the column's editor and hands the focus back to the grid.
void releaseCellEditor(GridTable& grid, int column);

// The content buffers hold the record grid.contentKey names; a failed save can leave them holding
// another row's. True when they belong to the record in this row.
bool contentLoadedForRow(const GridTable& grid, int row);

// Tells the user why a content dialog does not open and gives the grid back.
void refuseUnloadedContent(GridTable& grid, int column);
