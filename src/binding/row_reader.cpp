#include "binding/row_reader.h"

#include <sqlite3.h>

#include "binding/grid_table.h"
#include "binding/record_key.h"

namespace {

// Dates are whole seconds; NULL and -1 are no date. A value of another kind (a text another
// program wrote) is shown as it is stored.
std::string_view storedText(sqlite3_stmt* row, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    if (!bytes) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(row, column))};
}

std::string_view dateCell(sqlite3_stmt* row, int column,
                          std::array<char, kDateCharsCapacity>& buffer) {
    switch (sqlite3_column_type(row, column)) {
        case SQLITE_INTEGER:
            return {buffer.data(), static_cast<std::size_t>(dateToChars(
                                       sqlite3_column_int64(row, column), buffer.data()))};
        case SQLITE_NULL:
            return {};
        default:
            return storedText(row, column);
    }
}

// A stored real shows in German form, exactly; whatever else a decimal column holds shows as it
// is stored.
std::string_view decimalCell(sqlite3_stmt* row, int column,
                             std::array<char, kGermanDecimalCapacity>& buffer) {
    if (sqlite3_column_type(row, column) != SQLITE_FLOAT) return storedText(row, column);
    return {buffer.data(), static_cast<std::size_t>(germanDecimalChars(
                               sqlite3_column_double(row, column), buffer.data()))};
}

}  // namespace

RowReader::RowReader(const GridTable& grid, bool contentsAsLength) {
    const auto count = static_cast<std::size_t>(grid.colCount);
    sources_.resize(count);
    labels_.resize(count);
    cells_.resize(count);
    dates_.resize(count);
    decimals_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const GridColumn& column = grid.column(static_cast<int>(k));
        sources_[k] = column.isBLOB
                          ? (contentsAsLength ? CellSource::ContentLength : CellSource::Content)
                      : column.kind == GridKind::Date  ? CellSource::Date
                      : column.kind == GridKind::Float ? CellSource::Decimal
                                                       : CellSource::Text;
        labels_[k] = contentLabel(column.kind);
    }
    idColumn_ = grid.idColumn();
}

void RowReader::read(sqlite3_stmt* row) {
    // The key first: its storage class is only known before the text is read.
    if (idColumn_ >= 0) RecordKey::encodeColumn(row, idColumn_, key_);
    for (std::size_t k = 0; k < sources_.size(); ++k) {
        const int column = static_cast<int>(k);
        switch (sources_[k]) {
            case CellSource::Text:
                cells_[k] = storedText(row, column);
                break;
            case CellSource::Date:
                cells_[k] = dateCell(row, column, dates_[k]);
                break;
            case CellSource::Decimal:
                cells_[k] = decimalCell(row, column, decimals_[k]);
                break;
            case CellSource::ContentLength:
                cells_[k] = sqlite3_column_int64(row, column) > 0 ? labels_[k] : std::string_view();
                break;
            case CellSource::Content:
                cells_[k] = sqlite3_column_bytes(row, column) > 0 ? labels_[k] : std::string_view();
                break;
        }
    }
}
