#pragma once

struct EventLoopState;

// Find (Strg+F): the find bar opens with the focus in its field; what is typed is looked for from
// the active record on, Return and F3 look for the next match, Umschalt+F3 for the previous one,
// Escape closes the bar and gives the focus back to the grid. A match becomes the active cell as
// a click on it would make it.
void openFindBar(EventLoopState& state);
void closeFindBar(EventLoopState& state);
void findAsTyped(EventLoopState& state);
void findAgain(EventLoopState& state, int direction);

// Filter: the row of filter fields under the column titles is switched on and off (off empties
// it); each change of a field shows the records every field's entry keeps. Many rows are
// filtered on a thread of their own while the window answers ("Filtere …"); the rows kept show in
// one step once they are found (settleRowFilter).
void switchFilterRow(EventLoopState& state);
void answerFilterEdited(EventLoopState& state);
// A filter that ran on its thread and is done: its rows show, the active record stays active if
// they hold it. Not while an editor is open, and never for other rows or cells than those it
// read: when they changed meanwhile the rows are filtered again.
void settleRowFilter(EventLoopState& state);
void clearAllFilters(EventLoopState& state);
// "12 von 1.000.000 Datensätzen" while a filter hides records, else empty.
void showFilteredCount(EventLoopState& state);
// The filter fields' choices and hints, once the columns are defined.
void prepareFilterRow(EventLoopState& state);
