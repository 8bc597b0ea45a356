#include "table/record_find.h"

#include <algorithm>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "database/cell_formats.h"
#include "platform/grid/grid_model.h"

namespace {

// The rows a search looks at, in its order: from `begin` on in the direction of `step`, going
// round once. Looked at in parts, several at a time on several cores; the first part in the
// search's order that holds a match gives it.
struct SearchOrder {
    int begin;
    int step;
    int count;

    int position(int index) const {
        const int at = begin + step * index;
        return at >= count ? at - count : at < 0 ? at + count : at;
    }
    bool wrapped(int index) const {
        const int at = begin + step * index;
        return at >= count || at < 0;
    }
};

}  // namespace

FoundCell findInShownRows(const GridModel& model, const SearchText& text, int column, int row,
                          bool includeStart, int direction) {
    const int shown = model.rowCount();
    if (shown == 0 || text.empty()) return {};
    const CellStore& cells = model.cells();
    const int step = direction < 0 ? -1 : 1;
    int start = model.shownRow(row);
    if (start < 0) {
        const int nearest = model.nearestShownRow(std::max(row, 0));
        start = nearest >= 0 ? model.shownRow(nearest) : 0;
        includeStart = true;
    }
    int begin = includeStart ? start : start + step;
    begin = begin >= shown ? 0 : begin < 0 ? shown - 1 : begin;
    // Going round from the row after the last one is no going round.
    const SearchOrder order{begin, step, shown};
    const bool startWrapped = !includeStart && (start + step >= shown || start + step < 0);
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? cells.columnCount() - 1 : column;

    // The quick look at a row's stored bytes sees its texts, not its numbers (kept binary) nor the
    // texts a column keeps as choices or the store learned: those are looked at cell by cell where
    // they may match.
    const bool numbersMayMatch = text.consistsOf(kNumberCharacters);
    std::vector<bool> choicesMayMatch(static_cast<std::size_t>(cells.columnCount()));
    for (int at = first; at <= last; ++at) {
        const std::vector<std::string>& choices = cells.choices(at);
        choicesMayMatch[static_cast<std::size_t>(at)] = std::any_of(
            choices.begin(), choices.end(), [&](const std::string& c) { return text.foundIn(c); });
    }
    // Texts held once for many rows are not among the stored bytes either.
    bool learnedMayMatch = false;
    cells.learnedTexts().forEach([&](std::string_view learned) {
        learnedMayMatch = learnedMayMatch || text.foundIn(learned);
    });
    for (int at = first; at <= last && learnedMayMatch; ++at)
        choicesMayMatch[static_cast<std::size_t>(at)] = true;
    const bool anyChoiceMayMatch =
        std::find(choicesMayMatch.begin(), choicesMayMatch.end(), true) != choicesMayMatch.end();

    const auto search = [&](int from, int to) -> FoundCell {
        std::vector<CellValue> row;
        for (int index = from; index < to; ++index) {
            const int stored = model.storedRow(order.position(index));
            const bool inTexts = column >= 0 || text.mayBeIn(cells.recordBytes(stored));
            if (!inTexts && !numbersMayMatch && !anyChoiceMayMatch) continue;
            cells.rowCells(stored, row);
            for (int at = first; at <= last; ++at) {
                const CellValue& cell = row[static_cast<std::size_t>(at)];
                const bool mayMatch = cell.isText()
                                          ? inTexts || choicesMayMatch[static_cast<std::size_t>(at)]
                                          : numbersMayMatch || column >= 0;
                CellChars room;
                if (mayMatch && text.foundIn(cells.shownText(at, cell, room)))
                    return {stored, at, startWrapped || order.wrapped(index)};
            }
        }
        return {};
    };
    constexpr int kRowsPerPart = 32768;
    const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    for (int from = 0; from < shown; from += kRowsPerPart * cores) {
        // The first part here, the others beside it; the earliest match in search order wins.
        std::vector<std::future<FoundCell>> others;
        for (int part = 1; part < cores && from + part * kRowsPerPart < shown; ++part) {
            const int partFrom = from + part * kRowsPerPart;
            others.push_back(std::async(std::launch::async, search, partFrom,
                                        std::min(shown, partFrom + kRowsPerPart)));
        }
        FoundCell found = search(from, std::min(shown, from + kRowsPerPart));
        for (auto& other : others) {
            const FoundCell more = other.get();
            if (found.row < 0) found = more;
        }
        if (found.row >= 0) return found;
    }
    return {};
}
