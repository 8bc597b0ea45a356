#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// A cell as the grid keeps it: a text in UTF-8, or a number kept as its binary value (an integer
// or a real). What a number shows is its column's business (CellFormat).
struct CellValue {
    enum class Type : std::uint8_t { Text, Integer, Real };

    Type type = Type::Text;
    std::string_view text;  // a text's bytes; empty for a number
    union {
        std::int64_t integer = 0;  // Integer
        double real;               // Real
    };

    CellValue() = default;
    // A text is the usual cell, so it converts without ceremony.
    CellValue(std::string_view utf8) : text(utf8) {}  // NOLINT(google-explicit-constructor)
    CellValue(const char* utf8) : text(utf8) {}       // NOLINT(google-explicit-constructor)

    static CellValue ofInteger(std::int64_t value) {
        CellValue cell;
        cell.type = Type::Integer;
        cell.integer = value;
        return cell;
    }
    static CellValue ofReal(double value) {
        CellValue cell;
        cell.type = Type::Real;
        cell.real = value;
        return cell;
    }

    bool isText() const { return type == Type::Text; }
};

// Room for the text of a number, however its column shows it.
inline constexpr int kCellCharsCapacity = 32;
using CellChars = std::array<char, kCellCharsCapacity>;

// Writes the text a number shows in one column to `out` (room for kCellCharsCapacity) and gives
// its length. Only numbers are given, never texts.
using CellFormat = int (*)(const CellValue& number, char* out);
