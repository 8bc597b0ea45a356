#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/grid/cell_value.h"

// The bytes of one row in the cell store: its cells one after the other, then the row's key.
// A cell starts with a byte that says what follows:
//
//   0x00-0xDF  a text of that many bytes, which follow
//   0xE0-0xEF  one of the column's choices (its first sixteen), nothing follows
//   0xF0       a longer text: its length (varint), then its bytes
//   0xF1       an integer v >= 0: v (varint)
//   0xF2       an integer v < 0: -1 - v (varint)
//   0xF3       an integer the row's key repeats: the key's first byte, then the integer as a
//              zigzag varint. The key is those bytes; the record holds no key of its own then.
//   0xF4       an integer that is a whole number of days in seconds (a date): the days (zigzag)
//   0xF5       a real: its eight bytes
//   0xF6-0xF9  a real that an integer m >= 0 divided by 1, 10, 100 or 1000 gives exactly: m
//   0xFA-0xFD  the same for m < 0: -1 - m. Prices with two decimals take three or four bytes.
//
// A key of its own follows the cells as its length (varint) and its bytes; no key is length 0.
// Every value reads back exactly as it was given, bit for bit (-0.0, subnormals, infinities).
class RecordCodec {
  public:
    int columnCount() const { return static_cast<int>(choices_.size()); }
    void insertColumn(int position);
    // Texts the column holds often, each kept as one byte (the first sixteen of them).
    void setChoices(int column, std::vector<std::string> choices);
    const std::vector<std::string>& choices(int column) const {
        return choices_[static_cast<std::size_t>(column)];
    }

    // The record of a row: missing cells are empty, cells past the column count ignored. Its
    // bytes stay until the next encode.
    std::string_view encode(std::span<const CellValue> cells, std::string_view key);

    CellValue cell(const char* record, int column) const;
    // Every cell at once (out holds one per column).
    void cells(const char* record, std::span<CellValue> out) const;
    std::string_view key(const char* record) const;
    std::size_t size(const char* record) const;

  private:
    // The choice a text is, or -1.
    int choiceOf(std::size_t column, std::string_view text) const;
    const char* decode(const char* at, int column, CellValue& out) const;
    static const char* skip(const char* at);

    std::vector<std::vector<std::string>> choices_;
    // For each column: for a text of each length up to 31 bytes, the first choice of that length
    // (-1: none).
    using ChoiceLengths = std::array<std::int8_t, 32>;
    std::vector<ChoiceLengths> lengths_;
    std::vector<char> buffer_;
};
