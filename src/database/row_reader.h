#pragma once

#include <QString>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/date_forms.h"
#include "formats/german_numbers.h"
#include "platform/grid/cell_value.h"

struct GridColumn;
struct TableSchema;
struct sqlite3_stmt;
struct sqlite3_value;
class Statement;

// Turns one result row into the cells of a grid row and its key, the same way for the full load,
// the single-row load and every comparison with what the grid shows. The cells stay valid until
// the next step of the statement.
//
// INTEGER and DATE columns keep a stored integer, FLOAT columns a stored real, as its binary value
// (a date of a catalogue column as its seconds, whatever form the column stores it in);
// everything else is kept as the text the file gives for it, so that a value of another storage
// class (a text in a number column, a real in an INTEGER column, a blob) shows as it always did.
// Content columns hold their label when they hold content.
class RowReader {
  public:
    // contentsAsLength: content columns are read as their length (the full load's query).
    RowReader(const TableSchema& schema, bool contentsAsLength);

    // A file's row, value by value (the loads).
    void read(sqlite3_stmt* row);
    // The row a statement stands on, of any kind of database; the same cells for the same values.
    void read(const Statement& row);

    std::span<const CellValue> cells() const { return cells_; }
    std::string_view key() const { return key_; }
    // The text cell k shows in the grid.
    QString shownText(int k) const;

  private:
    enum class CellSource { Text, Integer, Decimal, Date, ContentLength, Content, Count };

    // The columns read each way.
    std::array<std::vector<int>, static_cast<std::size_t>(CellSource::Count)> columns_;
    std::vector<CellFormat> formats_;
    std::vector<DateForm> dateForms_;  // of the Date columns, by column
    std::vector<std::string_view> labels_;
    std::vector<CellValue> cells_;
    std::vector<std::array<char, kGermanDecimalCapacity>> decimals_;
    std::string key_;
    std::vector<int> keyResults_;
};

// The cell one value of a file makes in a column, the same as the loads make it; a content
// column's value is its length, as the full load reads it. `decimal` is room for the text of an
// infinity, which the cell may point into.
CellValue fileCellOf(const GridColumn& column, sqlite3_value* value,
                     std::array<char, kGermanDecimalCapacity>& decimal);
