#pragma once

struct EventLoopState;

// The rows sorted by a column, in memory; the sort box and the column title show the order.
void sortBy(EventLoopState& state, int column, bool descending);
// A pick in the sort box sorts by that column.
void answerSortPick(EventLoopState& state);
// A click on a column's title sorts by it; a second click on the same title reverses the order.
void answerHeaderClick(EventLoopState& state, int column);
// Reading the table again puts other records into the rows: the changes go to the file first, and
// those whose write failed show again over the rows read.
void reloadAllRows(EventLoopState& state);
