#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/grid/cell_store.h"

// A text's place in German dictionary order as bytes: two texts are in that order as their keys
// are in byte order. Case and accents do not count (A = a = Ä = á), ß counts as "ss", æ as "ae",
// œ as "oe", ø as "o"; spaces come before punctuation, punctuation before digits, digits before
// letters, digit by digit ("10" before "9"). This is the order of the German collation of the
// Unicode algorithm at its first level, exact for Latin-1 and Latin Extended-A and for every
// letter that decomposes into one of those; other scripts follow the Latin letters by code point,
// other symbols stand just before the currency signs.
std::string germanSortKey(std::string_view utf8);

// Texts are ordered by their first 128 MiB, which keeps a key's cursor in 32 bits.
inline constexpr std::size_t kLongestOrderedText = (std::size_t{1} << 27) - 1;

// What a sort of rows orders: sixteen bytes of key, and the row's place in ID order for equal
// keys.
struct SortEntry {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t cursor;    // texts: where their key goes on
    std::uint32_t position;  // in ID order
};
static_assert(sizeof(SortEntry) == 24);

// The order of entries; an object rather than a function, so that std::sort inlines it.
struct ByKeyAndPosition {
    bool operator()(const SortEntry& a, const SortEntry& b) const {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return a.position < b.position;
    }
};

// The cells of the column a sort orders by, reached by the rows' positions in ID order. The cells
// a text order reads are texts (numbers kept binary always order by value).
struct ColumnTexts {
    const CellStore& cells;
    int column;
    std::span<const std::uint32_t> byId;  // empty when the rows stand in ID order

    std::uint32_t rowAt(std::uint32_t position) const {
        return byId.empty() ? position : byId[position];
    }
    std::string_view at(std::uint32_t position) const {
        return cells.cell(static_cast<int>(rowAt(position)), column)
            .text.substr(0, kLongestOrderedText);
    }
    void prefetch(std::uint32_t position) const {
        cells.prefetchRow(static_cast<int>(rowAt(position)));
    }
};

// Orders entries that stand in position order by their texts in German order (descending: in
// the reverse order); entries with equal texts stay in position order.
void sortByGermanText(std::span<SortEntry> entries, const ColumnTexts& texts, bool descending);
