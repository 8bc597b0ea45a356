#pragma once

#include <QRect>
#include <QString>
#include <optional>

#include "editing/cell_ref.h"
#include "editing/grid_view.h"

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
// The cell's rectangle in the main window's coordinates. Here a row is its place among the shown
// rows (GridControl::shownPosition), as the view lays them out.
QRect cellRect(const CellGeometry& geometry, int row);
// Where an editor lies over the cell: text editors cover it, button editors its right end, as wide
// as their label needs (at least twice the row height).
QRect editorRect(const CellGeometry& geometry, int row, bool buttonEditor, int labelWidth = 0);

// Lays the active cell's editor over it and fills it from the cell; false when the column may not
// be changed (the user is told) or there is no such cell or editor.
bool placeEditor(GridTable& table, GridView& view);
// Takes the editor's value into the active cell, as a change of its record. False, with the user
// told why, when the value cannot be taken (a date that does not exist, a record gone meanwhile);
// the cell is unchanged.
bool commitEditor(GridTable& table, GridView& view);
void refreshEditor(GridTable& table, GridView& view);
void openEditor(GridTable& table, GridView& view);
// Tab: commits and moves the active cell, and in edit mode its editor, one column on; a refused
// commit keeps it where it is.
void nextColumn(GridTable& table, GridView& view);
// Shift+Tab: the same, one column back.
void previousColumn(GridTable& table, GridView& view);
void hideEditor(GridView& view, QWidget* editor);
// Ends the editing of the active cell. A refused commit leaves the editor open and focused and
// gives false.
bool closeEditor(GridTable& table, GridView& view, bool commit);

// A character typed into the grid starts the editing of the cell just opened: it replaces the
// editor's text (a list picks the first choice it begins).
void typeIntoEditor(QWidget* editor, const QString& text);

// The text an editor holds, as it goes into the cell; nullopt when it holds no valid value.
std::optional<QString> editorValue(const QWidget* editor);
// Fills an editor with a cell's text.
void fillEditor(QWidget* editor, const QString& text);
