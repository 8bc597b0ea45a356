#pragma once

#include <QString>
#include <cstdint>

struct EventLoopState;
class QSettings;

// Tables too large for memory, and server tables above the size the user set, are read through
// the database a window at a time (table/windowed_rows.h) instead of loaded whole.

// The size from which a server's table is read in windows (records; the user's setting).
qint64 serverWindowAbove();
// The user sets it ("Ansicht → Große Tabellen …").
void askServerWindowAbove(EventLoopState& state);

// Opens the session's table in windows when it is to be read that way: true then, and no load
// is started. False for a table loaded whole (a window held before is left).
bool openInWindows(EventLoopState& state);
// The window follows the rows the grid shows, with some to spare.
void coverShownRows(EventLoopState& state);
// Before each wait: the background count of a windowed table, once done, becomes its total.
void settleWindowCount(EventLoopState& state);
// Others changed the database: the window's records are read again where it stands.
void refreshWindow(EventLoopState& state);

class RowFilter;
class SearchText;
struct FoundCell;
// The filter row's entries become the window's condition: true when the table is read in
// windows (and the filter was given to it), false for a table in memory.
bool filterWindow(EventLoopState& state, const RowFilter& filter);
// Whether the window's records are filtered.
bool windowFiltered(const EventLoopState& state);
// Find in a table read in windows: first among the window's rows from the active record on, then
// through the database; the window moves to the record found. False for a table in memory.
bool findInWindow(EventLoopState& state, const QString& typed, const SearchText& text, int column,
                  bool includeStart, int direction, FoundCell& found);
