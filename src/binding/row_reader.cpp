#include "binding/row_reader.h"

#include <sqlite3.h>

#include <cmath>

#include "binding/cell_formats.h"
#include "binding/grid_table.h"
#include "binding/record_key.h"

namespace {

// The full load reads each value once through its sqlite3_value (one call into the statement per
// column, not one per question about it). The reader runs on the connection's own thread only.

// A value as the file gives it in text: what every cell of another kind shows.
CellValue storedText(sqlite3_value* value) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!bytes) return {};
    return std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// An integer of an INTEGER or DATE column is kept binary; NULL is an empty cell.
CellValue integerCell(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return CellValue::ofInteger(sqlite3_value_int64(value));
        case SQLITE_NULL:
            return {};
        default:
            return storedText(value);
    }
}

// A real of a FLOAT column is kept binary. An infinity shows as its German form ("inf"), which no
// number is read from: it stays that text, so that it sorts and filters as the text it shows.
CellValue decimalCell(sqlite3_value* value, std::array<char, kGermanDecimalCapacity>& buffer) {
    if (sqlite3_value_type(value) != SQLITE_FLOAT) return storedText(value);
    const double real = sqlite3_value_double(value);
    if (std::isfinite(real)) return CellValue::ofReal(real);
    return std::string_view(buffer.data(),
                            static_cast<std::size_t>(germanDecimalChars(real, buffer.data())));
}

}  // namespace

RowReader::RowReader(const GridTable& grid, bool contentsAsLength) {
    const auto count = static_cast<std::size_t>(grid.colCount);
    sources_.resize(count);
    formats_.resize(count);
    labels_.resize(count);
    cells_.resize(count);
    decimals_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const GridColumn& column = grid.column(static_cast<int>(k));
        sources_[k] = column.isBLOB
                          ? (contentsAsLength ? CellSource::ContentLength : CellSource::Content)
                      : column.kind == GridKind::Date    ? CellSource::Date
                      : column.kind == GridKind::Float   ? CellSource::Decimal
                      : column.kind == GridKind::Integer ? CellSource::Integer
                                                         : CellSource::Text;
        formats_[k] = cellFormatOf(column.kind);
        labels_[k] = contentLabel(column.kind);
    }
    idColumn_ = grid.idColumn();
}

void RowReader::read(sqlite3_stmt* row) {
    // The key first: its storage class is only known before the text is read.
    if (idColumn_ >= 0) {
        sqlite3_value* id = sqlite3_column_value(row, idColumn_);
        if (sqlite3_value_type(id) == SQLITE_INTEGER) {
            RecordKey::encodeInteger(sqlite3_value_int64(id), key_);
        } else {
            RecordKey::encodeColumn(row, idColumn_, key_);
        }
    }
    for (std::size_t k = 0; k < sources_.size(); ++k) {
        sqlite3_value* value = sqlite3_column_value(row, static_cast<int>(k));
        switch (sources_[k]) {
            case CellSource::Text:
                cells_[k] = storedText(value);
                break;
            case CellSource::Integer:
            case CellSource::Date:
                cells_[k] = integerCell(value);
                break;
            case CellSource::Decimal:
                cells_[k] = decimalCell(value, decimals_[k]);
                break;
            case CellSource::ContentLength:
                cells_[k] = sqlite3_value_int64(value) > 0 ? labels_[k] : std::string_view();
                break;
            case CellSource::Content:
                cells_[k] = sqlite3_value_bytes(value) > 0 ? labels_[k] : std::string_view();
                break;
        }
    }
}

QString RowReader::shownText(int k) const {
    const CellValue& cell = cells_[static_cast<std::size_t>(k)];
    if (cell.isText())
        return QString::fromUtf8(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
    CellChars room;
    return QString::fromLatin1(room.data(),
                               formats_[static_cast<std::size_t>(k)](cell, room.data()));
}
