#include "database/row_reader.h"

#include <sqlite3.h>

#include <cmath>

#include "database/cell_formats.h"
#include "database/database.h"
#include "database/record_key.h"
#include "database/table_schema.h"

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

// A date of a catalogue column as its seconds; a value that does not fit the column's form stays
// the text the file gives for it.
CellValue dateCell(sqlite3_value* value, const DateForm& form) {
    std::optional<qint64> seconds;
    switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            seconds = secondsOfInteger(sqlite3_value_int64(value), form);
            break;
        case SQLITE_FLOAT:
            seconds = secondsOfNumber(sqlite3_value_double(value), form);
            break;
        case SQLITE_TEXT:
            seconds = secondsOfText(
                std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                 static_cast<std::size_t>(sqlite3_value_bytes(value))),
                form);
            break;
        default:
            break;
    }
    return seconds ? CellValue::ofInteger(*seconds) : storedText(value);
}

}  // namespace

RowReader::RowReader(const TableSchema& schema, bool contentsAsLength) {
    const auto count = static_cast<std::size_t>(schema.colCount);
    formats_.resize(count);
    labels_.resize(count);
    cells_.resize(count);
    decimals_.resize(count);
    dateForms_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const GridColumn& column = schema.column(static_cast<int>(k));
        const bool catalogueDate = column.kind == GridKind::Date && column.dateForm.fromCatalogue;
        const CellSource source =
            column.isBLOB   ? (contentsAsLength ? CellSource::ContentLength : CellSource::Content)
            : catalogueDate ? CellSource::Date
            : column.kind == GridKind::Date || column.kind == GridKind::Integer
                ? CellSource::Integer
            : column.kind == GridKind::Float ? CellSource::Decimal
                                             : CellSource::Text;
        columns_[static_cast<std::size_t>(source)].push_back(static_cast<int>(k));
        formats_[k] = cellFormatOf(column);
        dateForms_[k] = column.dateForm;
        labels_[k] = contentLabel(column.kind);
    }
    keyResults_ = schema.keyResults();
}

void RowReader::read(sqlite3_stmt* row) {
    // The key first: its storage class is only known before the text is read.
    if (keyResults_.size() == 1) {
        sqlite3_value* id = sqlite3_column_value(row, keyResults_.front());
        if (sqlite3_value_type(id) == SQLITE_INTEGER) {
            RecordKey::encodeInteger(sqlite3_value_int64(id), key_);
        } else {
            RecordKey::encodeColumn(row, keyResults_.front(), key_);
        }
    } else if (!keyResults_.empty()) {
        RecordKey::encodeColumns(row, keyResults_, key_);
    }
    // The columns of each kind together: a loop for each, whose every step goes the same way.
    const auto value = [row](int k) { return sqlite3_column_value(row, k); };
    const auto at = [](int k) { return static_cast<std::size_t>(k); };
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Text)])
        cells_[at(k)] = storedText(value(k));
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Integer)])
        cells_[at(k)] = integerCell(value(k));
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Decimal)])
        cells_[at(k)] = decimalCell(value(k), decimals_[at(k)]);
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Date)])
        cells_[at(k)] = dateCell(value(k), dateForms_[at(k)]);
    for (const int k : columns_[static_cast<std::size_t>(CellSource::ContentLength)])
        cells_[at(k)] = sqlite3_value_int64(value(k)) > 0 ? labels_[at(k)] : std::string_view();
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Content)])
        cells_[at(k)] = sqlite3_value_bytes(value(k)) > 0 ? labels_[at(k)] : std::string_view();
}

void RowReader::read(const Statement& row) {
    if (sqlite3_stmt* file = row.get()) {
        read(file);
        return;
    }
    if (keyResults_.size() == 1 && row.type(keyResults_.front()) == DbType::Integer) {
        RecordKey::encodeInteger(row.int64(keyResults_.front()), key_);
    } else if (!keyResults_.empty()) {
        std::vector<RecordKey> parts;
        for (const int k : keyResults_)
            parts.push_back(RecordKey::fromColumn(row, k));
        RecordKey::fromParts(parts).encode(key_);
    }
    const auto at = [](int k) { return static_cast<std::size_t>(k); };
    const auto text = [&row](int k) -> CellValue {
        return row.type(k) == DbType::Null ? CellValue() : CellValue(row.utf8(k));
    };
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Text)])
        cells_[at(k)] = text(k);
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Integer)])
        cells_[at(k)] =
            row.type(k) == DbType::Integer ? CellValue::ofInteger(row.int64(k)) : text(k);
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Date)]) {
        const DateForm& form = dateForms_[at(k)];
        const DbType type = row.type(k);
        const std::optional<qint64> seconds =
            type == DbType::Integer ? secondsOfInteger(row.int64(k), form)
            : type == DbType::Real  ? secondsOfNumber(row.real(k), form)
            : type == DbType::Text  ? secondsOfText(row.utf8(k), form)
                                    : std::nullopt;
        cells_[at(k)] = seconds ? CellValue::ofInteger(*seconds) : text(k);
    }
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Decimal)]) {
        if (row.type(k) != DbType::Real) {
            cells_[at(k)] = text(k);
            continue;
        }
        const double real = row.real(k);
        cells_[at(k)] =
            std::isfinite(real)
                ? CellValue::ofReal(real)
                : CellValue(std::string_view(
                      decimals_[at(k)].data(),
                      static_cast<std::size_t>(germanDecimalChars(real, decimals_[at(k)].data()))));
    }
    for (const int k : columns_[static_cast<std::size_t>(CellSource::ContentLength)])
        cells_[at(k)] = row.int64(k) > 0 ? labels_[at(k)] : std::string_view();
    for (const int k : columns_[static_cast<std::size_t>(CellSource::Content)])
        cells_[at(k)] = row.size(k) > 0 ? labels_[at(k)] : std::string_view();
}

QString RowReader::shownText(int k) const {
    const CellValue& cell = cells_[static_cast<std::size_t>(k)];
    if (cell.isText())
        return QString::fromUtf8(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
    CellChars room;
    return QString::fromLatin1(room.data(),
                               formats_[static_cast<std::size_t>(k)](cell, room.data()));
}

CellValue fileCellOf(const GridColumn& column, sqlite3_value* value,
                     std::array<char, kGermanDecimalCapacity>& decimal) {
    if (column.isBLOB)
        return sqlite3_value_int64(value) > 0 ? CellValue(contentLabel(column.kind)) : CellValue();
    if (column.kind == GridKind::Date && column.dateForm.fromCatalogue)
        return dateCell(value, column.dateForm);
    if (column.kind == GridKind::Date || column.kind == GridKind::Integer)
        return integerCell(value);
    if (column.kind == GridKind::Float) return decimalCell(value, decimal);
    return storedText(value);
}
