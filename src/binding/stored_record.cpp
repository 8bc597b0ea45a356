/*
 * Reads single records by their key, either as the values the database holds or as the texts the
 * grid shows, and can insert a stored record again. Each read builds a SELECT ending in the same
 * WHERE clause, binds the key to its one parameter and steps once. The results keep three outcomes
 * apart: a record, no record, and an error. StoredReads keeps its statements between calls, while
 * the free functions prepare one for a single read. A StoredRecord holds its values packed in one
 * byte array, which setValues writes and values() reads back in the same layout.
 */
#include "binding/stored_record.h"

#include "binding/grid_table.h"
#include "binding/record_key.h"
#include "binding/row_reader.h"

#include <cstring>

namespace {

// Begins with a space so that it can follow any select list. Its ? is the statement's only one,
// hence the key is bound at 0.
QString byKey(const GridTable& grid) {
    return QStringLiteral(" FROM ") + grid.quotedTable() + QStringLiteral(" WHERE ") +
           grid.quotedColumn(grid.idColumn()) + QStringLiteral("=?");
}

// Goes by the type of this value, not of the column, since SQLite lets records of one column hold
// different types.
DbValue storedValue(const Statement& row, int column) {
    switch (row.type(column)) {
        case DbType::Integer:
            return DbValue::fromInteger(row.int64(column));
        case DbType::Real:
            return DbValue::fromReal(row.real(column));
        case DbType::Text: {
            const std::string_view text = row.utf8(column);
            // Copied, because the view points into the statement and ends with the next step or
            // reset. The bytes stay UTF-8 as stored, with no detour through QString.
            return DbValue::fromUtf8(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        }
        case DbType::Blob:
            return DbValue::fromBytes(row.bytes(column));
        case DbType::Null:
            break;
    }
    return DbValue::null();
}

}  // namespace

namespace {

// The statement, prepared the first time, standing on the record of the key.
template <typename Sql>
Statement::Step stepToKey(std::optional<Statement>& row, Database& db, const Sql& sql,
                          const RecordKey& key) {
    // SQLite refuses to bind to a statement that has been stepped and not reset. One whose
    // preparation failed is replaced by a new attempt; sql is a callable so that the text is built
    // only then.
    if (row && *row)
        row->reset();
    else
        row.emplace(db, sql());
    // The failed statement stays in row, where the caller reads its error.
    if (!*row || !row->bind(0, key.value())) return Statement::Step::Error;
    return row->step();
}

// `names`: the quoted column names of the statement, made on its first record.
StoredRead storedRecordAt(std::optional<Statement>& row, QStringList& names, Database& db,
                          const GridTable& grid, const RecordKey& key) {
    const Statement::Step step = stepToKey(
        row, db, [&grid] { return QStringLiteral("SELECT *") + byKey(grid); }, key);
    if (step == Statement::Step::Error) return {std::nullopt, row->error()};
    // No record under this key is an answer, not an error: both record and error stay empty.
    if (step == Statement::Step::Done) return {};
    // Later records of the same statement reuse the list; a changed column count has it made anew.
    if (names.size() != row->columnCount()) {
        names.clear();
        for (int k = 0; k < row->columnCount(); ++k)
            names << quoteIdentifier(row->name(k));
    }
    std::vector<DbValue> values;
    values.reserve(static_cast<std::size_t>(row->columnCount()));
    for (int k = 0; k < row->columnCount(); ++k)
        values.push_back(storedValue(*row, k));
    StoredRecord record;
    // QStringList is implicitly shared, so many records read in turn hold one list of names
    // between them.
    record.names = names;
    record.setValues(values);
    return {std::move(record), std::nullopt};
}

ShownRead shownTextsAt(std::optional<Statement>& row, Database& db, const GridTable& grid,
                       const RecordKey& key) {
    const Statement::Step step = stepToKey(
        row, db, [&grid] { return QStringLiteral("SELECT ") + grid.colList + byKey(grid); }, key);
    if (step == Statement::Step::Error) return {std::nullopt, row->error()};
    if (step == Statement::Step::Done) return {};
    // The reader turns values into cell texts, so what comes back is one text for each grid
    // column, in the grid's order, and not the stored values.
    RowReader reader(grid, false);
    reader.read(*row);
    QStringList texts;
    texts.reserve(grid.colCount);
    for (int k = 0; k < grid.colCount; ++k)
        texts << reader.shownText(k);
    return {std::move(texts), std::nullopt};
}

}  // namespace

namespace {

// Writes seven bits a byte, lowest first, with the top bit set while more follow. 300 is 2 * 128 +
// 44 and becomes AC 02; anything below 128 takes a single byte.
void putCount(QByteArray& out, quint64 value) {
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

// Undoes putCount and leaves the pointer behind the count: AC 02 gives 44 + (2 << 7) = 300. It
// stops only at a byte without the top bit, so the pointer must stand on a count that putCount
// wrote.
quint64 takeCount(const char*& in) {
    quint64 value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        value |= static_cast<quint64>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

void putBytes(QByteArray& out, const char* data, qsizetype size) {
    putCount(out, static_cast<quint64>(size));
    out.append(data, size);
}

}  // namespace

// Each value is its kind in one byte, then its payload: nothing for NULL, the raw bytes of a
// number, or a length and the data. The text "Ab" takes six bytes: kind, length 4, and two UTF-16
// units. Numbers and UTF-16 units lie in the machine's own byte order. A change here needs the
// same change in values().
void StoredRecord::setValues(const std::vector<DbValue>& values) {
    packed.clear();
    for (const DbValue& value : values) {
        packed.append(static_cast<char>(value.kind));
        switch (value.kind) {
            case DbValue::Kind::Null:
                break;
            case DbValue::Kind::Integer:
                packed.append(reinterpret_cast<const char*>(&value.integer), sizeof value.integer);
                break;
            case DbValue::Kind::Real:
                packed.append(reinterpret_cast<const char*>(&value.real), sizeof value.real);
                break;
            case DbValue::Kind::Text:
                // The length counts bytes, not characters, and a UTF-16 unit has two.
                putBytes(packed, reinterpret_cast<const char*>(value.text.utf16()),
                         value.text.size() * 2);
                break;
            case DbValue::Kind::Utf8:
            // Both share one layout; the kind byte alone tells text from binary content when
            // reading back.
            case DbValue::Kind::Bytes:
                putBytes(packed, value.bytes.constData(), value.bytes.size());
                break;
        }
    }
    // Appending leaves spare capacity, which would add up over many kept records.
    packed.squeeze();
}

std::vector<DbValue> StoredRecord::values() const {
    std::vector<DbValue> values;
    const char* in = packed.constData();
    const char* end = in + packed.size();
    while (in < end) {
        DbValue value;
        value.kind = static_cast<DbValue::Kind>(*in++);
        switch (value.kind) {
            case DbValue::Kind::Null:
                break;
            case DbValue::Kind::Integer:
                // Copied rather than read through a cast pointer, because a payload can start at
                // any offset and need not be aligned.
                std::memcpy(&value.integer, in, sizeof value.integer);
                in += sizeof value.integer;
                break;
            case DbValue::Kind::Real:
                std::memcpy(&value.real, in, sizeof value.real);
                in += sizeof value.real;
                break;
            case DbValue::Kind::Text: {
                const auto size = static_cast<qsizetype>(takeCount(in));
                // Left uninitialized because the copy below fills all of it; size / 2 turns bytes
                // back into UTF-16 units.
                value.text = QString(size / 2, Qt::Uninitialized);
                std::memcpy(value.text.data(), in, static_cast<std::size_t>(size));
                in += size;
                break;
            }
            case DbValue::Kind::Utf8:
            case DbValue::Kind::Bytes: {
                const auto size = static_cast<qsizetype>(takeCount(in));
                // This constructor makes a deep copy, so the value does not depend on packed
                // afterwards.
                value.bytes = QByteArray(in, size);
                in += size;
                break;
            }
        }
        values.push_back(std::move(value));
    }
    return values;
}

// The statement lives only for this call; for many keys StoredReads saves preparing it each time.
StoredRead readStoredRecord(Database& db, const GridTable& grid, const RecordKey& key) {
    std::optional<Statement> row;
    QStringList names;
    return storedRecordAt(row, names, db, grid, key);
}

ShownRead readShownTexts(Database& db, const GridTable& grid, const RecordKey& key) {
    std::optional<Statement> row;
    return shownTextsAt(row, db, grid, key);
}

// Has a statement of its own, apart from that of shown(), because the two select different
// columns.
StoredRead StoredReads::record(const RecordKey& key) {
    return storedRecordAt(record_, names_, db_, grid_, key);
}

ShownRead StoredReads::shown(const RecordKey& key) { return shownTextsAt(shown_, db_, grid_, key); }

ContentRead readStoredContent(Database& db, const GridTable& grid, const RecordKey& key,
                              int column) {
    Statement row(db, QStringLiteral("SELECT ") + grid.quotedColumn(column) + byKey(grid));
    if (!row.bind(0, key.value())) return {false, std::nullopt, row.error()};
    const Statement::Step step = row.step();
    if (step == Statement::Step::Error) return {false, std::nullopt, row.error()};
    if (step == Statement::Step::Done) return {};
    QByteArray bytes = row.bytes(0);
    // A NULL and a content of zero length look alike to the caller: the record was found, but
    // there are no bytes.
    if (bytes.isEmpty()) return {true, std::nullopt, std::nullopt};
    return {true, std::move(bytes), std::nullopt};
}

// Names are joined as they come, so they must be quoted already, as storedRecordAt leaves them.
// Two names give VALUES (?,?).
QString insertStatement(const GridTable& grid, const QStringList& names) {
    if (names.isEmpty())
        return QStringLiteral("INSERT INTO ") + grid.quotedTable() +
               QStringLiteral(" DEFAULT VALUES");
    return QStringLiteral("INSERT INTO ") + grid.quotedTable() + QStringLiteral(" (") +
           names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
           QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
}

// Values meet their columns by position alone, so names and values must match in number and order.
// A key column among them gets its old value back, and the insert fails if another record has
// taken that key.
std::optional<DbError> insertStoredRecord(Database& db, const GridTable& grid,
                                          const StoredRecord& record) {
    return dbExecute(db, insertStatement(grid, record.names), record.values()).error;
}
