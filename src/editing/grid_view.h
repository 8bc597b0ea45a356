#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "database/record_key.h"

class CellDelegate;
class GridControl;
struct TableSession;

// A cell known by its record and column: it stays the same cell however the rows move.
struct RecordCell {
    std::optional<RecordKey> key;
    int col = -1;
    // The row the record stood in when last looked up; only a hint, checked against the key.
    mutable int rowHint = -1;

    bool isSet() const { return key.has_value() && col >= 0; }
    bool operator==(const RecordCell& other) const { return key == other.key && col == other.col; }
};

// The view side of the grid: the window and its grid control, how each column's cells are
// edited, edit mode, and where the user is. The rows themselves are the table's (TableSession).
struct GridView {
    QWidget* window = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    GridControl* gridControl = nullptr;
    QFont font;
    // Each column's item delegate (its GadgetID), owned by the grid control; nullptr for a column
    // of an unknown type.
    std::vector<CellDelegate*> delegates;
    // The editor the view keeps over the active cell, while editorShown. The view owns it (and
    // drops it when its rows are replaced, which ends editorShown too).
    QPointer<QWidget> editor;
    bool editorShown = false;
    bool editMode = false;
    bool newMode = false;
    // The active cell: the one place that says which record and column the user is in. The row
    // numbers the status bar shows and the view's current index follow from it.
    RecordCell current;
    // Each column's width as the program lays the table out, before the user's choices.
    std::vector<int> ownWidths;
    // Shows a short note in the status bar (set by the window; none in a bare view).
    std::function<void(const QString&)> note;
};

// The row a cell's record stands in now, or -1 when it has none (or no cell is set).
int rowOf(const TableSession& table, const RecordCell& cell);
// The cell of a row as a record cell (unset for a row that does not exist).
RecordCell cellOfRow(const TableSession& table, int row, int column);
// The row of the active cell, or -1.
int currentRow(const TableSession& table, const GridView& view);
