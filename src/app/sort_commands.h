#pragma once

struct EventLoopState;

// The rows sorted by a column, in memory; the sort box and the column title show the order. Many
// rows are sorted on a thread of their own while the window answers ("Sortiere …"); the new order
// comes in one step once it is ready (settleRowOrder).
void sortBy(EventLoopState& state, int column, bool descending);
// A sort that ran on its thread and is done: its order goes into the grid, the active record
// stays active where it now stands. Not while an editor is open, and never onto other rows than
// those it sorted: when rows came or went meanwhile the rows are sorted again.
void settleRowOrder(EventLoopState& state);
// A pick in the sort box sorts by that column.
void answerSortPick(EventLoopState& state);
// A click on a column's title sorts by it; a second click on the same title reverses the order.
void answerHeaderClick(EventLoopState& state, int column);
// Reading the table again puts other records into the rows: the changes go to the file first, and
// those whose write failed show again over the rows read.
void reloadAllRows(EventLoopState& state);
