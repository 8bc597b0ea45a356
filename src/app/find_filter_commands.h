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
// it); each change of a field shows the records every field's entry keeps.
void switchFilterRow(EventLoopState& state);
void answerFilterEdited(EventLoopState& state);
void clearAllFilters(EventLoopState& state);
// "12 von 1.000.000 Datensätzen" while a filter hides records, else empty.
void showFilteredCount(EventLoopState& state);
// The filter fields' choices and hints, once the columns are defined.
void prepareFilterRow(EventLoopState& state);
