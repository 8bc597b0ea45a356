#pragma once

struct TableSession;
struct GridView;
struct RecordKey;
class QWidget;

// Ends a content dialog, however it ended: the dialog window goes, the main window takes input
// again, the button editor over the cell is hidden and the grid gets the focus with the dialog's
// record selected where it stands now. Deletes dialogWindow.
void finishContentDialog(TableSession& table, GridView& view, QWidget* dialogWindow,
                         const RecordKey& key);

// The editor part of the above: hides the column's editor and hands the focus back to the grid.
void releaseCellEditor(GridView& view);

// The content buffers hold the record table.contentKey names; a failed save can leave them
// holding another record's. True when they belong to this record.
bool contentLoadedFor(const TableSession& table, const RecordKey& key);

// Tells the user that the contents in the column buffers are not this record's.
void reportUnloadedContent();
// The same when a content dialog is about to open; gives the grid back.
void refuseUnloadedContent(GridView& view);
