#pragma once

#include <QString>

#include "editing/grid_view.h"

struct TableSession;
class CellDelegate;

// How the user came to a cell. A click on a cell that may not be changed says so in a box; the
// keyboard passes such a cell like any other, with a note in the status bar.
enum class Arrival { Click, Keyboard };

// Gives every column its delegate on the grid control, and makes what the model takes from an
// editor a change of the record it shows.
void installCellDelegates(TableSession& table, GridView& view);
CellDelegate* delegateOf(const GridView& view, int column);

// Opens the active cell's editor over it, filled from the cell with all of its text selected.
// False when there is no such cell, when the column may not be changed (the user is told), and
// for a column edited in a dialog, whose button the cell then shows.
bool placeEditor(TableSession& table, GridView& view, Arrival arrival = Arrival::Click);
// Takes the editor's entry into the active cell, as a change of its record. False, with the user
// told why, when the entry cannot be taken (no number, a date that does not exist, a record gone
// meanwhile); the editor keeps the entry as typed and the cell keeps its value.
bool commitEditor(TableSession& table, GridView& view);
// Fills the open editor from its cell again (the record was read meanwhile), unless the user has
// typed into it.
void refreshEditor(TableSession& table, GridView& view);
void openEditor(TableSession& table, GridView& view, Arrival arrival = Arrival::Click);
// Tab: takes the entry and moves the active cell, and in edit mode its editor, one column on; a
// refused entry keeps it where it is.
void nextColumn(TableSession& table, GridView& view);
// Shift+Tab: the same, one column back.
void previousColumn(TableSession& table, GridView& view);
// Closes the editor without taking its entry.
void hideEditor(GridView& view);
// Ends the editing of the active cell. A refused entry leaves the editor open and focused and
// gives false.
bool closeEditor(TableSession& table, GridView& view, bool commit);

// Characters typed into the grid for the active cell's editor (the first opened it, others came
// while it opened): they replace what is selected, as typing into the editor does.
void typeIntoEditor(GridView& view, const QString& text);
// Whether the user has changed the open editor's entry.
bool editorTouched(const GridView& view);
// Whether the user has clicked into the open editor to place the caret.
bool editorCaretPlaced(const GridView& view);
