/*
 * Looks for a text in the shown rows, going from a starting row in either direction and at most
 * once around the end, and returns the stored row and column of the first hit.
 */
#include "binding/record_find.h"

#include "platform/grid/grid_model.h"

FoundCell findInShownRows(const GridModel& model, const SearchText& text, int column, int row,
                          bool includeStart, int direction) {
    const int shown = model.rowCount();
    if (shown == 0 || text.empty()) return {};
    const CellStore& cells = model.cells();
    const int step = direction < 0 ? -1 : 1;
    int start = model.shownRow(row);
    // A row that is not shown gives way to the one nearestShownRow names, which is then searched
    // itself.
    if (start < 0) {
        const int nearest = model.nearestShownRow(std::max(row, 0));
        start = nearest >= 0 ? model.shownRow(nearest) : 0;
        includeStart = true;
    }
    int position = includeStart ? start : start + step;
    bool wrapped = false;
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? cells.columnCount() - 1 : column;
    // Five rows, from position 3 forward without the start: 4, then 0 with wrapped set, 1, 2, and
    // 3 last.
    for (int looked = 0; looked < shown; ++looked, position += step) {
        if (position >= shown || position < 0) {
            position = position < 0 ? shown - 1 : 0;
            wrapped = true;
        }
        const int stored = model.storedRow(position);
        for (int at = first; at <= last; ++at) {
            if (text.foundIn(cells.utf8(stored, at))) return {stored, at, wrapped};
        }
    }
    return {};
}
