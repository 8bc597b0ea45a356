#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "binding/dates.h"
#include "binding/german_numbers.h"

struct GridTable;
struct sqlite3_stmt;

// Turns one result row into the cell texts of a grid row and its key, the same way for the full
// load, the single-row load and every comparison with what the grid shows. The texts stay valid
// until the next step of the statement.
class RowReader {
  public:
    // contentsAsLength: content columns are read as their length (the full load's query).
    RowReader(const GridTable& grid, bool contentsAsLength);

    void read(sqlite3_stmt* row);

    std::span<const std::string_view> cells() const { return cells_; }
    std::string_view key() const { return key_; }

  private:
    enum class CellSource { Text, Date, Decimal, ContentLength, Content };

    std::vector<CellSource> sources_;
    std::vector<std::string_view> labels_;
    std::vector<std::string_view> cells_;
    std::vector<std::array<char, kDateCharsCapacity>> dates_;
    std::vector<std::array<char, kGermanDecimalCapacity>> decimals_;
    std::string key_;
    int idColumn_ = -1;
};
