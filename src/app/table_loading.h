#pragma once

struct EventLoopState;

// Starts reading the whole table again: the first rows show at once, the rest arrive in slices
// while the loop waits for events, also while a dialog or a question is open. Reading only
// appends rows; the rows are sorted once they are all in and nothing holds a row (settleLoad).
void startLoading(EventLoopState& state);
// At start, a short first slice before the window's first paint, which would otherwise show the
// grid empty and paint it again one slice later.
void readFirstRows(EventLoopState& state);
// One slice of the load; false once reading has ended.
bool loadSlice(EventLoopState& state);
// A load whose rows are all in is arranged, unless an editor lies over a cell: then it waits.
void settleLoad(EventLoopState& state);
// The load's progress in the status bar, with what waits for its last row.
void showLoadProgress(EventLoopState& state);
// Reads the rest of a running load at once and arranges its rows (closing, and the tests that
// want the whole table).
void finishLoading(EventLoopState& state);
