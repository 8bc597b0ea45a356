#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/grid/cell_store.h"
#include "platform/grid/row_snapshot.h"

// German order of texts is ICU's German collation ("de": the Unicode collation algorithm with the
// CLDR root order, which German keeps as it is) at tertiary strength. Texts compare by their base
// letters first (A = a = Ä, ß = ss, spaces before punctuation before digits before letters, digit
// by digit: "10" before "9"), where those are equal by their accents ("Apfel" before "Äpfel"),
// where those are equal too by case, lowercase first ("apfel" before "Apfel"): "apfel", "Apfel",
// "äpfel", "Äpfel", "Apfelbaum"; "Strasse", "STRASSE", "Straße". Texts equal at all three levels
// are equal: identical ones, canonically equivalent ones ("e\u0301" and "é"), and those that
// differ only in characters the collation ignores (control characters). Search and filters do not
// use this order: they match without regard to case and accents (search_text.h).

// ICU's sort key of a text at that strength, without its final 0 byte: two texts are in German
// order as their keys are in byte order. Bytes that are no UTF-8 count as U+FFFD.
std::string germanCollationKey(std::string_view utf8);

// Two texts in German order: negative when a comes first, 0 when the order holds them equal,
// positive when b comes first. Always as their germanCollationKey()s compare, without making them.
int compareGerman(std::string_view a, std::string_view b);

// The program's own key for texts of the characters it covers (Latin-1, Latin Extended-A, the
// general punctuation and the currency signs, but those that continue a contraction of the
// collation, as the middle dot of "l·"), built at start from the collation elements ICU gives
// each of those characters: the ranks of their weights, level by level. Such texts are in German
// order as their keys are in byte order, as with germanCollationKey; the key is made about three
// times quicker, and a sort makes it sixteen bytes at a time, only as far as it needs to, where
// ICU makes a key whole. Empty for a text with any other character, or bytes that are no UTF-8.
// Its keys compare with each other only, not with germanCollationKey's.
std::optional<std::string> latinCollationKey(std::string_view utf8);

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

// The rows a sort reads: a store's own, or a snapshot of them for a sort on another thread.
class SortedCells {
  public:
    SortedCells(const CellStore& store) : store_(&store) {}  // NOLINT(google-explicit-constructor)
    SortedCells(const RowSnapshot& rows) : rows_(&rows) {}   // NOLINT(google-explicit-constructor)

    int rowCount() const { return rows_ ? rows_->rowCount() : store_->rowCount(); }
    CellValue cell(int row, int column) const {
        return rows_ ? rows_->cell(row, column) : store_->cell(row, column);
    }
    void prefetchRow(int row) const {
        if (rows_) {
            rows_->prefetchRow(row);
        } else {
            store_->prefetchRow(row);
        }
    }

  private:
    const CellStore* store_ = nullptr;
    const RowSnapshot* rows_ = nullptr;
};

// The cells of the column a sort orders by, reached by the rows' positions in ID order. The cells
// a text order reads are texts (numbers kept binary always order by value).
struct ColumnTexts {
    SortedCells cells;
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
// the reverse order); entries with equal texts stay in position order. Only the positions of the
// entries are meaningful afterwards. A column of few different texts is sorted by those, each
// once; texts take own keys where those cover all of them, ICU's keys otherwise. Large sorts take
// every core.
void sortByGermanText(std::span<SortEntry> entries, const ColumnTexts& texts, bool descending);
