#pragma once

#include <QString>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/postgres/pg_copy_parser.h"
#include "formats/date_forms.h"
#include "formats/german_numbers.h"
#include "platform/grid/cell_value.h"

struct TableSchema;

// The column types of a table on the server (libpq's type oids), by grid column.
using PgColumnTypes = std::vector<unsigned int>;

// The full load's query on the server: every grid column in a type the reader takes as it is
// (integers, reals and texts as the server sends them in binary), anything else as its text, and
// content columns by their length in bytes, so that the load never reads their bytes. In the key's
// order when the grid has one.
QString pgFullLoadQuery(const TableSchema& schema, const PgColumnTypes& types);

// Turns a record of the full load, its fields in the server's binary form, into the cells of a grid
// row and its key: the same cells RowReader makes of the file's row for the same record. INTEGER
// and DATE columns keep an integer (a catalogue column's date its seconds, from the form the column
// stores) and FLOAT columns a real as its binary value, texts stay UTF-8,
// content columns hold their label when they hold content. The cells stay valid as long as the
// fields.
class PgRowReader {
  public:
    // The types of the query's result columns say how each value reads.
    PgRowReader(const TableSchema& schema, const PgColumnTypes& types);

    void read(std::span<const PgField> fields);

    std::span<const CellValue> cells() const { return cells_; }
    std::string_view key() const { return key_; }

  private:
    enum class Source { Text, Integer, Real, IntegerAsReal, ContentLength, DateText, DateInteger };
    struct Column {
        Source source = Source::Text;
        int bytes = 0;  // of a binary number
        std::string_view label;
        DateForm dateForm;  // of a date read as its seconds
    };

    std::vector<Column> columns_;
    std::vector<CellValue> cells_;
    std::vector<std::array<char, kGermanDecimalCapacity>> decimals_;
    void encodeKeyPart(std::span<const PgField> fields, int k, std::string& out) const;

    std::string key_;
    std::string part_;
    std::vector<int> keyColumns_;
};
