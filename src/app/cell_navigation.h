#pragma once

#include <QPoint>
#include <QString>

#include "editing/editor_placement.h"
#include "editing/grid_view.h"

struct Event;
struct EventLoopState;
class GridControl;
struct CellRef;

// The user goes to a cell (by a click or by keyboard): it becomes the active cell, leaving a
// record writes its changes, and in edit mode the cell's editor opens.
void activateCell(EventLoopState& state, const RecordCell& cell, Arrival arrival);
// The same without opening an editor, for a cell found from outside the grid (find, filter): the
// record left writes its changes; the row is selected and scrolled into view.
void goToCell(EventLoopState& state, const RecordCell& cell);
// A click on the grid: on the cell it was made on (row and column when known), else on the cell
// at the position.
void answerCellClick(EventLoopState& state, const QPoint& position, int row = -1, int column = -1);
void answerKeySelect(EventLoopState& state, int row, int column);
// The row that shows the record a grid event was made on, now (-1 when it is gone); the event's
// row as it is when the event names no record.
int rowOfEventRecord(const EventLoopState& state, const Event& event);
// A click on the button of the active cell (or Space or Return on it) opens the column's dialog
// for its record.
void answerEditorClick(EventLoopState& state);
// Left, Right, Pos1 and Ende in an editor whose caret the user has not placed: the entry is taken,
// then the active cell moves by columns (to the first or last one at most), as in the grid.
void moveColumns(EventLoopState& state, int columns);
void switchEditMode(EventLoopState& state);
// In edit mode: opens the active cell's editor (Return on it, or a character typed into the grid,
// which then starts the editor's text).
void openActiveEditor(EventLoopState& state, const QString& typed = {});
// Takes an open editor's value, then moves the active cell by rows (a page is the rows in view).
void moveRows(EventLoopState& state, int rows);
// Moves by the rows the grid shows at once.
int pageRows(const EventLoopState& state);

// In edit mode a record the user went into while another program held the file locked is read
// once the lock has gone (looked at again and again before every wait).
void readNotedRecord(EventLoopState& state);

// After the rows moved, the record the user is in is selected where it stands now, in sight.
void followCurrentRecord(EventLoopState& state);
// An open editor's value is taken as Return takes it before the rows change or the window
// closes. False when the value was refused: the editor stays open and the action does not happen.
bool settleEditor(EventLoopState& state);

// True, with the cell set, when the point (in the grid's coordinates) lies on a cell.
bool hitTestCell(const GridControl* gridControl, const QPoint& point, CellRef& cell);
