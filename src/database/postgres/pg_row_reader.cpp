/*
 * Builds the query for a full table load and turns each binary record of its answer into grid
 * cells and a record key. The two halves depend on each other: the query casts to text whatever
 * the reader cannot decode, and the reader picks a decoder per column from the types that query
 * returns. For each record the cells are filled first and the key is then encoded from them. Cells
 * and key live in buffers reused for every record, so a caller must take them over before reading
 * the next.
 */
#include "database/postgres/pg_row_reader.h"

#include <libpq-fe.h>

#include <QStringList>
#include <QtEndian>
#include <bit>
#include <charconv>
#include <cmath>

#include "database/database.h"
#include "database/record_key.h"
#include "database/table_schema.h"

namespace {

// libpq's type oids of the types the load reads in binary.
constexpr Oid kBoolean = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
              kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043;

bool isInteger(Oid type) { return type == kInt2 || type == kInt4 || type == kInt8; }
bool isReal(Oid type) { return type == kFloat4 || type == kFloat8; }
bool isText(Oid type) { return type == kText || type == kVarchar || type == kBpchar; }

int integerBytes(Oid type) { return type == kInt2 ? 2 : type == kInt4 ? 4 : 8; }

// Binary numbers arrive in network byte order. Reading at the exact signed width before widening
// keeps the sign: the two bytes FF FE give -2, not 65534. The caller must already have checked
// that the value holds that many bytes.
qint64 readInteger(std::string_view value, int bytes) {
    switch (bytes) {
        case 2:
            return qFromBigEndian<qint16>(value.data());
        case 4:
            return qFromBigEndian<qint32>(value.data());
        default:
            return qFromBigEndian<qint64>(value.data());
    }
}

// The value's own size picks the format, so a float4 is decoded as a float and then widened.
// Anything but 4 bytes is read as 8, which the caller has to ensure.
double readReal(std::string_view value) {
    if (value.size() == 4) return std::bit_cast<float>(qFromBigEndian<quint32>(value.data()));
    return std::bit_cast<double>(qFromBigEndian<quint64>(value.data()));
}

}  // namespace

// The types here are those of the table's own columns, not of the query's result. The result has
// exactly one column per grid column, in grid order, because the reader matches them by index.
QString pgFullLoadQuery(const TableSchema& schema, const PgColumnTypes& types) {
    QStringList columns;
    for (int k = 0; k < schema.colCount; ++k) {
        const GridColumn& column = schema.column(k);
        const QString name = schema.quotedColumn(k);
        // A column without a known type gets 0, which matches none of the tests below and so is
        // cast to text.
        const Oid type =
            k < static_cast<int>(types.size()) ? types[static_cast<std::size_t>(k)] : 0;
        // Whether the server's type suits the grid's kind. An int4 in a FLOAT column stays binary
        // and is converted by the reader, while an int4 in a text column is cast and arrives as
        // the characters "42".
        const bool taken = column.kind == GridKind::Integer || column.kind == GridKind::Date
                               ? isInteger(type)
                           : column.kind == GridKind::Float ? isInteger(type) || isReal(type)
                                                            : isText(type);
        if (column.isBLOB) {
            columns << QStringLiteral("octet_length(%1%2)")
                           .arg(name, type == kBytea || isText(type) ? QString()
                                                                     : QStringLiteral("::text"));
        } else if (type == kBoolean) {
            // As every other statement reads a boolean: 1 or 0, the way the file keeps one.
            columns << name + QStringLiteral("::integer::text");
        } else {
            columns << (taken ? name : name + QStringLiteral("::text"));
        }
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(" FROM ") + schema.quotedTable();
    // As from the file: the rows come by their key, any other order is made in memory.
    if (!schema.columns.empty() && !schema.keyColumns().empty())
        sql += QStringLiteral(" ORDER BY ") + schema.keyList();
    return sql;
}

// Expects the types of the load query's result, which differ from the table's wherever the query
// casts or takes a length. A column matched by no case below keeps Source::Text.
PgRowReader::PgRowReader(const TableSchema& schema, const PgColumnTypes& types) {
    const auto count = static_cast<std::size_t>(schema.colCount);
    columns_.resize(count);
    cells_.resize(count);
    decimals_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const GridColumn& grid_column = schema.column(static_cast<int>(k));
        const Oid type = k < types.size() ? types[k] : 0;
        Column& column = columns_[k];
        column.label = contentLabel(grid_column.kind);
        const bool catalogueDate =
            grid_column.kind == GridKind::Date && grid_column.dateForm.fromCatalogue;
        column.dateForm = grid_column.dateForm;
        if (grid_column.isBLOB) {
            column.source = Source::ContentLength;
        } else if (catalogueDate) {
            column.source = isInteger(type) ? Source::DateInteger : Source::DateText;
        } else if (isInteger(type)) {
            column.source =
                grid_column.kind == GridKind::Float ? Source::IntegerAsReal : Source::Integer;
        } else if (isReal(type)) {
            column.source = Source::Real;
        }
        column.bytes = isInteger(type) ? integerBytes(type) : 0;
        // The length comes from octet_length, an int4 on the server, so the width is 4 whatever
        // the content's own type.
        if (column.source == Source::ContentLength) column.bytes = integerBytes(type);
    }
    keyColumns_ = schema.keyColumns();
}

// Text cells point into the fields or into decimals_, so they hold only until the fields go or the
// next record is read.
void PgRowReader::read(std::span<const PgField> fields) {
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        CellValue& cell = cells_[k];
        if (k >= fields.size() || fields[k].isNull()) {
            // The cells still hold the previous record, so a null has to clear its cell.
            cell = {};
            continue;
        }
        const std::string_view value = fields[k].bytes();
        const Column& column = columns_[k];
        // A number of another width than its type's is none the reader can trust.
        const bool fits = column.source == Source::Text || column.source == Source::DateText ? true
                          : column.source == Source::Real
                              ? value.size() == 4 || value.size() == 8
                              : value.size() == static_cast<std::size_t>(column.bytes);
        // readInteger and readReal do not check the length themselves; without this a short value
        // would be read past its end.
        if (!fits) {
            cell = {};
            continue;
        }
        switch (column.source) {
            case Source::Text:
                cell = value;
                break;
            case Source::Integer:
                cell = CellValue::ofInteger(readInteger(value, column.bytes));
                break;
            case Source::IntegerAsReal:
                // Integers beyond 2^53 are rounded here: 9007199254740993 becomes
                // 9007199254740992.
                cell = CellValue::ofReal(static_cast<double>(readInteger(value, column.bytes)));
                break;
            case Source::Real: {
                // An infinity shows its German form, as from the file; the server's NaN too.
                const double real = readReal(value);
                if (std::isfinite(real)) {
                    cell = CellValue::ofReal(real);
                } else {
                    // The cell only refers to its characters, so they are written to this column's
                    // own buffer, which outlives the loop. One shared buffer would let a later
                    // column overwrite an earlier cell.
                    cell = std::string_view(
                        decimals_[k].data(),
                        static_cast<std::size_t>(germanDecimalChars(real, decimals_[k].data())));
                }
                break;
            }
            case Source::ContentLength:
                cell = readInteger(value, column.bytes) > 0 ? column.label : std::string_view();
                break;
            case Source::DateText:
                // A value that does not fit the column's form shows as the server gives it.
                if (const std::optional<qint64> seconds = secondsOfText(value, column.dateForm))
                    cell = CellValue::ofInteger(*seconds);
                else
                    cell = value;
                break;
            case Source::DateInteger: {
                const qint64 stored = readInteger(value, column.bytes);
                if (const std::optional<qint64> seconds = secondsOfInteger(stored, column.dateForm))
                    cell = CellValue::ofInteger(*seconds);
                else
                    cell = std::string_view(
                        decimals_[k].data(),
                        static_cast<std::size_t>(
                            std::to_chars(decimals_[k].data(),
                                          decimals_[k].data() + decimals_[k].size(), stored)
                                .ptr -
                            decimals_[k].data()));
                break;
            }
        }
    }
    if (keyColumns_.empty()) return;
    // A single key column is encoded bare, without the Composite type byte.
    if (keyColumns_.size() == 1) {
        encodeKeyPart(fields, keyColumns_.front(), key_);
        return;
    }
    // A composite key is its type byte followed by the parts in key order. assign drops the
    // previous record's key, while part_ is scratch space whose old content encodeKeyPart must
    // replace, not extend.
    key_.assign(1, static_cast<char>(RecordKey::Type::Composite));
    for (const int k : keyColumns_) {
        encodeKeyPart(fields, k, part_);
        RecordKey::appendPart(part_, key_);
    }
}

// A key part as the file's load keeps it: an integer in its compact form, anything else by its
// text.
void PgRowReader::encodeKeyPart(std::span<const PgField> fields, int k, std::string& out) const {
    const auto id = static_cast<std::size_t>(k);
    const CellValue& cell = cells_[id];
    if (cell.type == CellValue::Type::Integer) {
        RecordKey::encodeInteger(cell.integer, out);
    } else if (cell.type == CellValue::Type::Real) {
        RecordKey{RecordKey::Type::Real, 0, cell.real, {}}.encode(out);
    } else if (id >= fields.size() || fields[id].isNull()) {
        // The field is asked, not the cell, because a cleared cell does not tell a null from a
        // value of unexpected width.
        RecordKey().encode(out);
    } else {
        RecordKey::fromText(QByteArray(cell.text.data(), static_cast<qsizetype>(cell.text.size())))
            .encode(out);
    }
}
