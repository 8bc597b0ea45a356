#pragma once

#include "text/search_text.h"

class GridModel;

// Where a search among the shown rows landed.
struct FoundCell {
    int row = -1;  // stored row; -1 when nothing was found
    int column = -1;
    bool wrapped = false;  // the search went round past the last (first) shown row
};

// Looks for the first shown row, from `row` on (with `includeStart`) or from the row after it,
// whose cell in `column` (any column for -1, left to right) contains the text; backwards with a
// negative direction. Every shown row is looked at once at most; a search from a row that is
// not shown starts at the nearest shown one.
FoundCell findInShownRows(const GridModel& model, const SearchText& text, int column, int row,
                          bool includeStart, int direction);
