#pragma once

#include <QRect>
#include <QString>
#include <optional>

#include "editing/cell_ref.h"

struct GridTable;
class GridControl;
class QWidget;

// What the placement needs to know of the grid's live geometry, all in pixels; origin is the grid's
// client origin (left of the first column, top of the header) in the main window's coordinates.
struct CellGeometry {
    QPoint origin;
    int headerHeight = 0;
    int rowHeight = 0;
    int topRow = 0;
    int topRowPosition = 0;  // 0, or negative when the top row is partly scrolled away
    int scrollX = 0;
    int precedingWidths = 0;  // the widths of the columns left of the cell
    int columnWidth = 0;
};

CellGeometry cellGeometry(const GridControl* grid, int row, int column);
// The cell's rectangle in the main window's coordinates.
QRect cellRect(const CellGeometry& geometry, int row);
// Where an editor lies over the cell: text editors cover it, button editors its right end, as wide
// as their label needs (at least twice the row height).
QRect editorRect(const CellGeometry& geometry, int row, bool buttonEditor, int labelWidth = 0);

// Lays the column's editor over the cell and fills it; false when the column may not be changed
// or there is no such cell or editor.
bool placeEditor(GridTable& grid, int row, int column);
// Takes the editor's value into the active cell, as a change of its record. False, with the user
// told why, when the value cannot be taken (a date that does not exist); the cell is unchanged.
bool commitEditor(GridTable& grid);
void refreshEditor(GridTable& grid);
void openEditor(GridTable& grid, int row, int column);
// Tab: commits and moves the editor one column on; a refused commit keeps it where it is.
void nextColumn(GridTable& grid, CellRef& activeCell);
// Shift+Tab: the same, one column back.
void previousColumn(GridTable& grid, CellRef& activeCell);
void hideEditor(GridTable& grid, QWidget* editor);
// Ends the editing of the active cell. A refused commit leaves the editor open and focused and
// gives false.
bool closeEditor(GridTable& grid, bool commit);

// The text an editor holds, as it goes into the cell; nullopt when it holds no valid value.
std::optional<QString> editorValue(const QWidget* editor);
// Fills an editor with a cell's text.
void fillEditor(QWidget* editor, const QString& text);
