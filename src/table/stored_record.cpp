/*
 * Reads records, shown texts and single contents by key, and inserts a stored record again. A
 * record's values lie in one byte array: a kind byte each, then eight bytes for a number, or a
 * count and that many bytes for text and blobs. setValues and storedRecordOf both write this
 * layout and values reads it back, so the three must change together. The free read functions
 * prepare a statement for a single call, while StoredReads and StoredContents keep theirs for the
 * next key.
 */
#include "table/stored_record.h"

#include "database/record_key.h"
#include "database/row_reader.h"
#include "database/table_schema.h"

#include <algorithm>
#include <cstring>

namespace {

// Callers put only a column list in front of this and bind the key from parameter 0, so that list
// must not bring placeholders of its own.
QString byKey(const TableSchema& schema) {
    return QStringLiteral(" FROM ") + schema.quotedTable() + QStringLiteral(" WHERE ") +
           schema.keyMatch();
}

}  // namespace

namespace {

// The statement, prepared the first time, standing on the record of the key.
template <typename Sql>
Statement::Step stepToKey(std::optional<Statement>& row, Database& db, const Sql& sql,
                          const RecordKey& key) {
    // SQLite takes no new bindings on a statement that has stepped until it is reset. A statement
    // whose preparation failed tests false and is prepared anew, and sql is called only then.
    if (row && *row)
        row->reset();
    else
        row.emplace(db, sql());
    if (!*row || !bindKey(*row, 0, key)) return Statement::Step::Error;
    return row->step();
}

// `names`: the quoted column names of the statement, made on its first record.
StoredRead storedRecordAt(std::optional<Statement>& row, QStringList& names, Database& db,
                          const TableSchema& schema, const RecordKey& key) {
    const Statement::Step step = stepToKey(
        row, db,
        [&schema] { return QStringLiteral("SELECT ") + schema.storedList() + byKey(schema); }, key);
    if (step == Statement::Step::Error) return {std::nullopt, row->error()};
    // Neither record nor error means that no record has this key, which lets a caller tell a
    // missing record from a failed read.
    if (step == Statement::Step::Done) return {};
    return {storedRecordOf(*row, 0, names), std::nullopt};
}

ShownRead shownTextsAt(std::optional<Statement>& row, Database& db, const TableSchema& schema,
                       const RecordKey& key) {
    const Statement::Step step = stepToKey(
        row, db,
        [&schema] { return QStringLiteral("SELECT ") + schema.keySelectList() + byKey(schema); },
        key);
    if (step == Statement::Step::Error) return {std::nullopt, row->error()};
    if (step == Statement::Step::Done) return {};
    // One text for each column of the schema, in column order, so the list can be indexed by
    // column number. The select list has to be the one the reader expects, hence keySelectList
    // here and not storedList.
    RowReader reader(schema, false);
    reader.read(*row);
    QStringList texts;
    texts.reserve(schema.colCount);
    for (int k = 0; k < schema.colCount; ++k)
        texts << reader.shownText(k);
    return {std::move(texts), std::nullopt};
}

}  // namespace

namespace {

// Writes a count in groups of seven bits, the lowest first; a set high bit says that another byte
// follows. 300 becomes AC 02: its low seven bits are 44, marked with 0x80, and the remaining 2
// ends it. Zero still takes one byte.
void putCount(QByteArray& out, quint64 value) {
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

// The reverse of putCount: AC 02 gives 44 + (2 << 7) = 300. The pointer is moved past the count,
// to the first byte of the data. No end is passed in, so it must stand on a count that putCount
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

void StoredRecord::setValues(const std::vector<DbValue>& values) {
    packed.clear();
    for (const DbValue& value : values) {
        packed.append(static_cast<char>(value.kind));
        switch (value.kind) {
            case DbValue::Kind::Null:
                break;
            case DbValue::Kind::Integer:
                // The number's bytes go in as they lie in memory, so the packed form depends on
                // the machine's byte order.
                packed.append(reinterpret_cast<const char*>(&value.integer), sizeof value.integer);
                break;
            case DbValue::Kind::Real:
                packed.append(reinterpret_cast<const char*>(&value.real), sizeof value.real);
                break;
            case DbValue::Kind::Text:
                // The count is in bytes, not characters: three UTF-16 units are stored with a
                // count of 6, which values halves again.
                putBytes(packed, reinterpret_cast<const char*>(value.text.utf16()),
                         value.text.size() * 2);
                break;
            case DbValue::Kind::Utf8:
            case DbValue::Kind::Bytes:
                putBytes(packed, value.bytes.constData(), value.bytes.size());
                break;
        }
    }
    packed.squeeze();
}

StoredRecord storedRecordOf(const Statement& row, int first, QStringList& names) {
    const int count = row.columnCount();
    // The names are made once and reused for later rows. Only their number is compared, so a list
    // that is passed in again must belong to a statement with the same columns.
    if (names.size() != count - first) {
        names.clear();
        for (int k = first; k < count; ++k)
            names << quoteIdentifier(row.name(k));
    }
    // Packed as setValues packs the values the statement gives, without making them first, into
    // room of the size they take.
    qsizetype size = 0;
    for (int k = first; k < count; ++k) {
        size += 1;
        const DbType type = row.type(k);
        if (type == DbType::Integer || type == DbType::Real) size += 8;
        if (type == DbType::Text || type == DbType::Blob) {
            const qint64 bytes = row.size(k);
            size += bytes + 1;
            // One count byte is already included above; each further seven bits of the length need
            // another. A text of 200 bytes takes 1 for the kind, 2 for the count and 200 for
            // itself, 203 in all.
            for (quint64 rest = static_cast<quint64>(bytes) >> 7; rest > 0; rest >>= 7)
                ++size;
        }
    }
    QByteArray packed;
    packed.reserve(size);
    for (int k = first; k < count; ++k) {
        switch (row.type(k)) {
            case DbType::Integer: {
                const qint64 value = row.int64(k);
                packed.append(static_cast<char>(DbValue::Kind::Integer));
                packed.append(reinterpret_cast<const char*>(&value), sizeof value);
                break;
            }
            case DbType::Real: {
                const double value = row.real(k);
                packed.append(static_cast<char>(DbValue::Kind::Real));
                packed.append(reinterpret_cast<const char*>(&value), sizeof value);
                break;
            }
            case DbType::Text: {
                const std::string_view text = row.utf8(k);
                // Text from a statement is kept as UTF-8, without a conversion to UTF-16, so it
                // comes back from values with the kind Utf8 and in bytes, not as Text.
                packed.append(static_cast<char>(DbValue::Kind::Utf8));
                putBytes(packed, text.data(), static_cast<qsizetype>(text.size()));
                break;
            }
            case DbType::Blob: {
                const QByteArray bytes = row.bytes(k);
                packed.append(static_cast<char>(DbValue::Kind::Bytes));
                putBytes(packed, bytes.constData(), bytes.size());
                break;
            }
            case DbType::Null:
                packed.append(static_cast<char>(DbValue::Kind::Null));
                break;
        }
    }
    packed.squeeze();
    return {names, std::move(packed)};
}

// Walks the packed bytes from front to back. Nothing marks where a value starts, so each case must
// move on by exactly what was written for its kind; one wrong step would misread all that follow.
// An empty array gives no values.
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
                // Copied with memcpy because a number can start at any offset after the kind byte
                // and need not be aligned.
                std::memcpy(&value.integer, in, sizeof value.integer);
                in += sizeof value.integer;
                break;
            case DbValue::Kind::Real:
                std::memcpy(&value.real, in, sizeof value.real);
                in += sizeof value.real;
                break;
            case DbValue::Kind::Text: {
                const auto size = static_cast<qsizetype>(takeCount(in));
                value.text = QString(size / 2, Qt::Uninitialized);
                std::memcpy(value.text.data(), in, static_cast<std::size_t>(size));
                in += size;
                break;
            }
            case DbValue::Kind::Utf8:
            case DbValue::Kind::Bytes: {
                const auto size = static_cast<qsizetype>(takeCount(in));
                value.bytes = QByteArray(in, size);
                in += size;
                break;
            }
        }
        values.push_back(std::move(value));
    }
    return values;
}

StoredRead readStoredRecord(Database& db, const TableSchema& schema, const RecordKey& key) {
    std::optional<Statement> row;
    QStringList names;
    return storedRecordAt(row, names, db, schema, key);
}

ShownRead readShownTexts(Database& db, const TableSchema& schema, const RecordKey& key) {
    std::optional<Statement> row;
    return shownTextsAt(row, db, schema, key);
}

StoredRead StoredReads::record(const RecordKey& key) {
    return storedRecordAt(record_, names_, db_, schema_, key);
}

ShownRead StoredReads::shown(const RecordKey& key) {
    return shownTextsAt(shown_, db_, schema_, key);
}

namespace {

QString contentQuery(const TableSchema& schema, int column) {
    return QStringLiteral("SELECT ") + schema.quotedColumn(column) + byKey(schema);
}

// The first member says whether the record was found. A missing record gives false without an
// error, while a record whose content is empty gives true without bytes. The statement is left
// standing on its row, so a caller that keeps it has to reset it.
ContentRead contentAt(Statement& row, const RecordKey& key) {
    if (!bindKey(row, 0, key)) return {false, std::nullopt, row.error()};
    const Statement::Step step = row.step();
    if (step == Statement::Step::Error) return {false, std::nullopt, row.error()};
    if (step == Statement::Step::Done) return {};
    QByteArray bytes = row.bytes(0);
    if (bytes.isEmpty()) return {true, std::nullopt, std::nullopt};
    return {true, std::move(bytes), std::nullopt};
}

}  // namespace

ContentRead readStoredContent(Database& db, const TableSchema& schema, const RecordKey& key,
                              int column) {
    Statement row(db, contentQuery(schema, column));
    return contentAt(row, key);
}

// Keeps one statement per column, found by a linear search. One that failed to prepare is dropped
// and made again, so an earlier failure does not stick to the column.
ContentRead StoredContents::read(const RecordKey& key, int column) {
    auto known = std::find_if(reads_.begin(), reads_.end(),
                              [column](const auto& read) { return read.first == column; });
    if (known == reads_.end() || !known->second) {
        if (known != reads_.end()) reads_.erase(known);
        reads_.emplace_back(column, Statement(db_, contentQuery(schema_, column)));
        // Looked up afresh, since erasing and appending can leave the earlier iterator invalid;
        // the new entry is the last one.
        known = std::prev(reads_.end());
    } else {
        known->second.reset();
    }
    ContentRead read = contentAt(known->second, key);
    // Ready for the next record at once: a statement left on a row keeps the file locked for
    // reading.
    known->second.reset();
    return read;
}

// The names go in as they are and must already be quoted, as storedRecordOf makes them. Two names
// give two placeholders, "(?,?)". Without names the column list would be empty, which SQLite's
// grammar does not accept, so the row is made from the table's defaults.
QString insertStatement(const TableSchema& schema, const QStringList& names) {
    if (names.isEmpty())
        return QStringLiteral("INSERT INTO ") + schema.quotedTable() +
               QStringLiteral(" DEFAULT VALUES");
    return QStringLiteral("INSERT INTO ") + schema.quotedTable() + QStringLiteral(" (") +
           names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
           QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
}

// Values meet their columns by position alone: record.values() must give as many values as there
// are names, in the same order.
std::optional<DbError> insertStoredRecord(Database& db, const TableSchema& schema,
                                          const StoredRecord& record) {
    return dbExecute(db, insertStatement(schema, record.names), record.values()).error;
}
