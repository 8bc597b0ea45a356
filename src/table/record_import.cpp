/*
 * Turns the texts of an import file into database values, sorts records into inserts, updates and
 * unchanged ones, and writes them in one transaction. Records wait in ImportedRecords as packed
 * bytes in large blocks, so that a long file costs little memory; addInsert stores values ready to
 * bind, add stores the texts. ImportSorter compares a record with the loaded rows and strips what
 * is equal. ImportWriter then takes inserts and updates, groups keyed inserts into statements of
 * many records, and on commit hands the whole import to the history as one step.
 */
#include "table/record_import.h"

#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "formats/remark_text.h"
#include "platform/grid/grid_model.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/stored_record.h"
#include "table/table_session.h"

namespace {

// A number as a file of many lines holds it, without the patterns numberValue tries in turn: an
// integer literal, or in a decimal column one with a decimal comma. None for any other form. Read
// as numberValue reads it (both round to the nearest double), without a copy of the text.
std::optional<DbValue> plainNumber(const QString& text, GridKind kind) {
    // One pass decides the form: a sign if there is one, digits, then either the end or, in a
    // decimal column, a comma and more digits.
    qsizetype i = 0;
    const qsizetype size = text.size();
    if (i < size && (text[i] == u'-' || text[i] == u'+')) ++i;
    const qsizetype digits = i;
    while (i < size && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    // At least one digit is needed: "-12" is an integer, while "-" and an empty text are not.
    const bool integer = i == size && i > digits;
    if (!integer) {
        // "3,50" passes in a decimal column and is refused in an integer one; ",5" is refused in
        // both, as no digit stands before the comma.
        if (kind != GridKind::Float || i == digits || i == size || text[i] != u',')
            return std::nullopt;
        for (++i; i < size; ++i) {
            if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        }
    }
    char narrow[64];
    // The buffer on the stack takes up to 63 characters; longer texts go through a copy. There too
    // an integer that does not fit 64 bits becomes a real.
    if (size >= static_cast<qsizetype>(sizeof narrow)) {
        QString point = text;
        point.replace(QLatin1Char(','), QLatin1Char('.'));
        bool fits = false;
        const qint64 value = integer ? point.toLongLong(&fits) : 0;
        return fits ? DbValue::fromInteger(value) : DbValue::fromReal(point.toDouble());
    }
    // from_chars takes no plus sign.
    qsizetype length = 0;
    // The narrowing cast loses nothing: the checks above let only a sign, digits and one comma
    // through.
    for (qsizetype k = text.startsWith(u'+') ? 1 : 0; k < size; ++k)
        narrow[length++] = text[k] == u',' ? '.' : static_cast<char>(text[k].unicode());
    if (integer) {
        qint64 value = 0;
        // An integer beyond 64 bits is not refused but falls through to the double below:
        // "9223372036854775808", one more than the largest qint64, is stored as a real.
        if (std::from_chars(narrow, narrow + length, value).ec == std::errc())
            return DbValue::fromInteger(value);
    }
    double value = 0;
    std::from_chars(narrow, narrow + length, value);
    return DbValue::fromReal(value);
}

// The value a checked text is stored as: a remark's text as its content, others as an edit would.
DbValue importedValue(const GridColumn& column, bool quoted, const QString& text) {
    // An empty remark is stored as NULL and not as an empty content, in step with importedContent,
    // which describes the same cell for the history.
    if (column.kind == GridKind::Edit1)
        return text.isEmpty() ? DbValue::null() : DbValue::fromBytes(textToBuffer(text));
    // A list with nothing picked holds no value, as numbers and dates do; an empty text stays one.
    if (text.isEmpty() && (column.kind == GridKind::Enum || column.kind == GridKind::Boolean))
        return DbValue::null();
    // Numeric columns are asked before the quoted case, so that a number in a quoted column does
    // not end as verbatim text here but goes to cellValue. So do the forms plainNumber does not
    // know.
    if (column.kind == GridKind::Integer || column.kind == GridKind::Float) {
        if (!quoted && !text.isEmpty()) {
            if (std::optional<DbValue> number = plainNumber(text, column.kind)) return *number;
        }
    } else if (quoted && column.kind != GridKind::Date) {
        // Quoted columns take the text as it stands, an empty one included. Dates are left out
        // because cellValue has to convert them.
        return DbValue::fromText(text);
    }
    return cellValue(column, text);
}

// The content as the history keeps it for undo and redo; none stands for a remark without text.
std::optional<ContentBuffer> importedContent(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return textToBuffer(text);
}

// Puts the line of the import file before the message, as in "Zeile 12: ...", and leaves the rest
// of the error as it was.
DbError onLine(DbError error, int line) {
    error.message = QStringLiteral("Zeile %1: ").arg(line) + error.message;
    return error;
}

}  // namespace

namespace {

// Writes the value's own bytes in the machine's byte order, so entries can be read back only by
// take with the same type, in the same program.
template <typename T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A count in as few bytes as it needs, seven bits each.
void putCount(std::string& out, std::uint64_t value) {
    // The low seven bits go first, and the high bit says that more follow: 300 becomes 0xAC 0x02,
    // while counts up to 127 take one byte.
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Reverses putCount and moves the pointer past the count: 0xAC 0x02 gives 44 + (2 << 7) = 300. No
// end is checked, so the pointer must stand at a count that putCount wrote.
std::uint64_t takeCount(const char*& in) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

// Entries are packed without padding, so a value may start at any address; memcpy reads it where a
// cast pointer would need alignment.
template <typename T>
T take(const char*& in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

// The length goes first, since the bytes may hold zeros and have no end mark.
void putBytes(std::string& out, const char* bytes, std::size_t size) {
    putCount(out, size);
    out.append(bytes, size);
}

// Bytes of the store as a value's bytes, without a copy. An empty text points somewhere all the
// same: a null pointer would bind NULL.
QByteArray storedBytes(const char* bytes, std::size_t size) {
    // The array only borrows the bytes: the block they lie in must stay in place and unchanged for
    // as long as the value, or a copy sharing its data, is in use.
    return QByteArray::fromRawData(size > 0 ? bytes : "", static_cast<qsizetype>(size));
}

// The head of every entry: line, action and key.
void putHead(std::string& out, const ImportedRecord& record, ImportAction action) {
    // The line must stay first and the action second, both in fixed width: line() and action()
    // read them at fixed offsets without decoding the entry.
    put<qint32>(out, record.line);
    put<quint8>(out, static_cast<quint8>(action));
    // 1: an integer key, the common case in eight bytes; 2: any other key in its compact form.
    const bool integer = record.key && record.key->type == RecordKey::Type::Integer;
    put<quint8>(out, !record.key ? 0 : integer ? 1 : 2);
    if (integer) {
        put<qint64>(out, record.key->integer);
    } else if (record.key) {
        std::string key;
        record.key->encode(key);
        putBytes(out, key.data(), key.size());
    }
}

struct EntryHead {
    int line;
    ImportAction action;
    std::optional<RecordKey> key;
};

// Must read the fields exactly as putHead wrote them, and leaves the pointer at the count that
// follows the head.
EntryHead takeHead(const char*& in) {
    // Braces evaluate their values from left to right, which the two reads from the same pointer
    // rely on; as plain function arguments their order would be open.
    EntryHead head{take<qint32>(in), static_cast<ImportAction>(take<quint8>(in)), std::nullopt};
    switch (take<quint8>(in)) {
        case 1:
            head.key = RecordKey::fromInteger(take<qint64>(in));
            break;
        case 2: {
            const auto size = static_cast<std::size_t>(takeCount(in));
            head.key = RecordKey::decode(std::string_view(in, size));
            in += size;
            break;
        }
        // A zero is a record without a key.
        default:
            break;
    }
    return head;
}

}  // namespace

// Looks up each column's kind and quoting once, so that value() need not ask the schema for every
// cell of the file.
ImportValues::ImportValues(const TableSession& grid) : idColumn_(grid.schema().idColumn()) {
    for (int k = 0; k < grid.schema().colCount; ++k) {
        columns_.push_back(grid.schema().column(k));
        // Edit columns count as quoted whatever type they declare, so their texts are stored as
        // typed: "007" keeps its zeros.
        quoted_.push_back(isQuotedType(grid.schema().column(k).GridType) ||
                          grid.schema().column(k).kind == GridKind::Edit);
    }
}

// column is an index into the schema and must be in its range; it is not checked.
DbValue ImportValues::value(int column, const QString& text) const {
    const auto k = static_cast<std::size_t>(column);
    return importedValue(columns_[k], quoted_[k], text);
}

void ImportedRecords::append(const char* bytes, std::size_t size) {
    // A block is never filled past its reserved capacity, so appending does not move the entries
    // already in it. An entry larger than blockBytes_ gets a block of its own size.
    if (blocks_.empty() || blocks_.back().size() + size > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(blockBytes_, size));
    }
    // The start is noted before the bytes go in: it is the block's size at that moment. Entries of
    // a block therefore lie end to end, which entrySize relies on.
    starts_.emplace_back(static_cast<std::uint32_t>(blocks_.size() - 1),
                         static_cast<std::uint32_t>(blocks_.back().size()));
    blocks_.back().append(bytes, size);
}

void ImportedRecords::putUtf8(const QString& text) {
    // Encodes into a scratch buffer first, because the length has to stand before the bytes and is
    // known only after encoding.
    const auto units = static_cast<std::size_t>(text.size());
    // Three bytes at most for each UTF-16 unit; the room stays for the next texts.
    if (utf8_.size() < 3 * units) utf8_.resize(std::max(3 * units, utf8_.size() * 2));
    char* out = utf8_.data();
    // Most texts are ASCII, which needs no converter.
    std::size_t k = 0;
    const QChar* in = text.constData();
    for (; k < units && in[k].unicode() < 0x80; ++k)
        out[k] = static_cast<char>(in[k].unicode());
    if (k < units) {
        // The converter starts again at the beginning of the text and overwrites the ASCII
        // characters copied so far; k then becomes the length in bytes, no longer in UTF-16 units.
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        k = static_cast<std::size_t>(encoder.appendToBuffer(out, text) - out);
    }
    putBytes(entry_, out, k);
}

// Stores an insert as head, count, and for each value its column, kind and bytes. Only insert()
// reads this form; record() expects the one that add() writes, which has no kinds.
void ImportedRecords::addInsert(const ImportedRecord& record, const ImportValues& values) {
    entry_.clear();
    putHead(entry_, record, ImportAction::Insert);
    // The ID first, as the statement lists it.
    std::size_t count = record.texts.size();
    // A text for the ID column is not stored, as the key stands for it. With a key and three
    // texts, one of them the ID, the count is 3 - 1 + 1 = 3. It must match the values written
    // below, or the reader runs past the entry.
    for (const auto& cell : record.texts)
        count -= cell.first == values.idColumn() ? 1 : 0;
    putCount(entry_, count + (record.key ? 1 : 0));
    const auto putValue = [this](int column, const DbValue& value) {
        putCount(entry_, static_cast<std::uint64_t>(column));
        // Text is converted to UTF-8 here and marked as such, so that insert() can hand out the
        // stored bytes without converting or copying them.
        const DbValue::Kind kind =
            value.kind == DbValue::Kind::Text ? DbValue::Kind::Utf8 : value.kind;
        put<quint8>(entry_, static_cast<quint8>(kind));
        switch (value.kind) {
            case DbValue::Kind::Null:
                break;
            case DbValue::Kind::Integer:
                put<qint64>(entry_, value.integer);
                break;
            case DbValue::Kind::Real:
                put<double>(entry_, value.real);
                break;
            case DbValue::Kind::Text:
                putUtf8(value.text);
                break;
            case DbValue::Kind::Utf8:
            case DbValue::Kind::Bytes:
                putBytes(entry_, value.bytes.constData(),
                         static_cast<std::size_t>(value.bytes.size()));
                break;
        }
    };
    if (record.key) putValue(values.idColumn(), record.key->value());
    for (const auto& [column, text] : record.texts) {
        if (column != values.idColumn()) putValue(column, values.value(column, text));
    }
    append(entry_.data(), entry_.size());
}

// Keeps the texts unconverted, so that they can still be compared with the table and shown in the
// history.
void ImportedRecords::add(const ImportedRecord& record, ImportAction action) {
    entry_.clear();
    putHead(entry_, record, action);
    putCount(entry_, record.texts.size());
    for (const auto& [column, text] : record.texts) {
        putCount(entry_, static_cast<std::uint64_t>(column));
        putUtf8(text);
    }
    append(entry_.data(), entry_.size());
}

const char* ImportedRecords::entry(std::size_t index) const {
    return blocks_[starts_[index].first].data() + starts_[index].second;
}

std::size_t ImportedRecords::entrySize(std::size_t index) const {
    const auto [block, offset] = starts_[index];
    // An entry ends where the next one in its block starts, and the last one at the block's end:
    // starts at 0 and 40 in a block of 100 bytes give sizes 40 and 60.
    if (index + 1 < starts_.size() && starts_[index + 1].first == block)
        return starts_[index + 1].second - offset;
    return blocks_[block].size() - offset;
}

// Entries hold no pointers or block numbers, so their bytes can be copied to another store as they
// are.
void ImportedRecords::copy(const ImportedRecords& from, std::size_t index) {
    append(from.entry(index), from.entrySize(index));
}

// Takes over whole blocks without copying each entry; the other store's entries follow this one's
// in their order, and it is left empty.
void ImportedRecords::adopt(ImportedRecords&& from) {
    const auto first = static_cast<std::uint32_t>(blocks_.size());
    // The last block is seldom full; its spare room would otherwise stay reserved for each store
    // adopted. Shrinking may move its bytes, so values borrowed from it must be gone by now.
    if (!from.blocks_.empty()) from.blocks_.back().shrink_to_fit();
    for (std::string& block : from.blocks_)
        blocks_.push_back(std::move(block));
    for (const auto& [block, offset] : from.starts_)
        starts_.emplace_back(block + first, offset);
    from.blocks_.clear();
    from.starts_.clear();
}

ImportAction ImportedRecords::action(std::size_t index) const {
    // Skips the line number, which stands before the action.
    const char* in = entry(index) + sizeof(qint32);
    return static_cast<ImportAction>(take<quint8>(in));
}

int ImportedRecords::line(std::size_t index) const {
    const char* in = entry(index);
    return take<qint32>(in);
}

ImportedRecord ImportedRecords::record(std::size_t index) const {
    const char* in = entry(index);
    const EntryHead head = takeHead(in);
    // The row is not stored, so it comes back as -1.
    ImportedRecord record{head.line, head.key, {}, -1};
    const auto count = static_cast<std::size_t>(takeCount(in));
    record.texts.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const auto column = static_cast<int>(takeCount(in));
        const auto size = static_cast<qsizetype>(takeCount(in));
        record.texts.emplace_back(column, QString::fromUtf8(in, size));
        in += size;
    }
    return record;
}

// Fills a record the caller can use again and again, which keeps the room of its vectors. The byte
// values point into this store's blocks, so the store must outlive their use.
void ImportedRecords::insert(std::size_t index, ImportedInsert& insert) const {
    const char* in = entry(index);
    const EntryHead head = takeHead(in);
    insert.line = head.line;
    insert.key = head.key;
    insert.columns.clear();
    insert.values.clear();
    const auto count = static_cast<std::size_t>(takeCount(in));
    for (std::size_t k = 0; k < count; ++k) {
        insert.columns.push_back(static_cast<int>(takeCount(in)));
        DbValue value;
        value.kind = static_cast<DbValue::Kind>(take<quint8>(in));
        switch (value.kind) {
            // Neither kind has bytes to read: addInsert writes nothing for NULL and stores Text as
            // Utf8.
            case DbValue::Kind::Null:
            case DbValue::Kind::Text:
                break;
            case DbValue::Kind::Integer:
                value.integer = take<qint64>(in);
                break;
            case DbValue::Kind::Real:
                value.real = take<double>(in);
                break;
            case DbValue::Kind::Utf8:
            case DbValue::Kind::Bytes: {
                const auto size = static_cast<std::size_t>(takeCount(in));
                value.bytes = storedBytes(in, size);
                in += size;
                break;
            }
        }
        insert.values.push_back(std::move(value));
    }
}

void ImportSorter::index() {
    // Built once and kept: rows published or moved afterwards are not seen.
    if (rows_) return;
    rows_.emplace();
    const int count = grid_.model->publishedRows();
    rows_->reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row)
        rows_->emplace(std::string(grid_.model->rowKey(row)), row);
}

int ImportSorter::rowOf(const RecordKey& key) {
    index();
    return knownRow(key);
}

// index() must have run before, as the lookup does not build the table itself. The key is encoded
// first because the rows are known by their encoded keys.
int ImportSorter::knownRow(const RecordKey& key) const {
    std::string encoded;
    key.encode(encoded);
    const auto found = rows_->find(encoded);
    return found == rows_->end() ? -1 : found->second;
}

// Leaves in the record only the cells that differ from the table, so an update writes and an undo
// restores no more than that.
ImportAction ImportSorter::sort(ImportedRecord& record) {
    record.row = -1;
    if (!record.key) return ImportAction::Insert;
    const int row = rowOf(*record.key);
    // A key the table does not hold is inserted under that key, not under a new one.
    if (row < 0) return ImportAction::Insert;
    std::erase_if(record.texts, [&](const std::pair<int, QString>& cell) {
        const auto& [column, text] = cell;
        // The ID has served to find the row and is not a change.
        if (column == grid_.schema().idColumn()) return true;
        if (grid_.schema().column(column).kind != GridKind::Edit1)
            return grid_.model->cellText(row, column) == text;
        // Contents are not compared through the grid's text but read from the database, by a
        // reader set up at the first remark. Without a database the held content counts as empty.
        if (db_ && !contents_) contents_.emplace(*db_, grid_.schema());
        const ContentRead held = db_ ? contents_->read(*record.key, column) : ContentRead{};
        return (held.content ? bufferToText(*held.content) : QString()) == text;
    });
    // With the name equal and only the town different, one text is left and the record is an
    // update; with none left nothing needs writing.
    if (record.texts.empty()) return ImportAction::Same;
    record.row = row;
    return ImportAction::Update;
}

// The transaction starts here and spans every record up to commit(). An error at this point is
// kept and returned by insert, update and commit, which then do nothing.
ImportWriter::ImportWriter(Database* db, TableSession& grid) : db_(db), grid_(grid), values_(grid) {
    if (!db_ || !grid_.schema().hasIdColumn()) {
        error_ = DbError{kDbNoDatabase, {}, QStringLiteral("keine Datenbank oder keine ID-Spalte")};
        return;
    }
    transaction_.emplace(*db_);
    if (!transaction_->begun()) error_ = transaction_->error();
}

void ImportWriter::reserve(std::size_t records) { step_.records.reserve(records); }

// Hands out a prepared statement for this list of columns and number of records, preparing each
// such shape once. The keyed flag is not compared, since a stored insert lists the ID column
// exactly when it has a key. Use the statement before the next call, which may add a shape.
Statement* ImportWriter::statement(const std::vector<int>& columns, bool keyed, int records,
                                   std::optional<DbError>& error) {
    const auto fits = [&](const Shape& shape) {
        return shape.records == records && shape.columns == columns;
    };
    // Neighbouring records mostly share their columns, so the last shape is tried before the
    // search.
    if (lastShape_ >= shapes_.size() || !fits(shapes_[lastShape_])) {
        const auto known = std::find_if(shapes_.begin(), shapes_.end(), fits);
        // For a new shape this is the old size of the list, which is its index once it is added
        // below.
        lastShape_ = static_cast<std::size_t>(known - shapes_.begin());
        if (known == shapes_.end()) {
            QStringList names;
            for (const int column : columns)
                names << grid_.schema().quotedColumn(column);
            QString sql = insertStatement(grid_.schema(), names);
            const QString values = QStringLiteral(",(") +
                                   QStringList(names.size(), QStringLiteral("?")).join(u',') +
                                   QLatin1Char(')');
            // insertStatement already holds the first group of values, so the count starts at 1:
            // two columns and three records add ",(?,?)" twice.
            for (int k = 1; k < records; ++k)
                sql += values;
            // The key is asked for only when the file gives none.
            if (!keyed)
                sql += QStringLiteral(" RETURNING ") +
                       grid_.schema().quotedColumn(grid_.schema().idColumn());
            shapes_.push_back({columns, records, Statement(*db_, sql)});
        }
    }
    Statement& found = shapes_[lastShape_].statement;
    // A statement that failed to prepare stays in the list and gives its error again each time.
    if (!found) {
        error = found.error();
        return nullptr;
    }
    return &found;
}

// Runs a statement for a single record. With a given key it must end without a row; without one it
// must return a row that holds the new key.
std::optional<DbError> ImportWriter::insertOne(const std::vector<int>& columns,
                                               const std::vector<DbValue>& values,
                                               const std::optional<RecordKey>& given, int line) {
    std::optional<DbError> failed;
    Statement* insert = statement(columns, given.has_value(), 1, failed);
    if (!insert) return failed;
    insert->reset();
    const bool inserted =
        insert->bindAll(values) &&
        (given ? insert->step() == Statement::Step::Done : insert->step() == Statement::Step::Row);
    // The new key is read before run() goes on, as the column belongs to the current row.
    const RecordKey key =
        given ? *given : (inserted ? RecordKey::fromColumn(*insert, 0) : RecordKey{});
    // The statement's end is checked too: a failure there is no record imported.
    if (!inserted || (!given && !insert->run())) {
        DbError error = insert->error();
        // The user is told of the insert, not of how its key was asked for.
        if (const qsizetype end = error.statement.lastIndexOf(QLatin1String(" RETURNING "));
            end > 0)
            error.statement.truncate(end);
        return onLine(std::move(error), line);
    }
    kept(key);
    return std::nullopt;
}

// To be called only after the record was inserted, since both the undo step and the count shown to
// the user rest on it.
void ImportWriter::kept(const RecordKey& key) {
    // The record whole is kept for a redo only once an undo has taken it away again (the undo
    // reads it then): a large import holds no second copy of its values.
    RecordChange& change = step_.records.emplace_back();
    change.kind = RecordChange::Kind::Inserted;
    change.key = key;
    ++inserted_;
}

// Queues keyed records where possible, so an error returned here may belong to an earlier record;
// the line in its message tells which. Queued values may still borrow their bytes, so the store
// they came from must stay until the flush.
std::optional<DbError> ImportWriter::insert(const ImportedInsert& record) {
    if (error_) return error_;
    // On a server a refused statement spoils the whole transaction, so that the records of one
    // could not be tried one by one: there each goes on its own.
    if (!record.key || !db_->hasRowids()) {
        // The waiting records go first to keep the file's order.
        if (auto error = flush()) return error;
        return insertOne(record.columns, record.values, record.key, record.line);
    }
    // One statement has one list of columns, so a record with other columns closes the group.
    if (!waiting_.empty() && waitingColumns_ != record.columns) {
        if (auto error = flush()) return error;
    }
    if (waiting_.empty()) waitingColumns_ = record.columns;
    // The values of all waiting records lie in one row: with three columns, those of the third
    // record start at index 6.
    waitingValues_.insert(waitingValues_.end(), record.values.begin(), record.values.end());
    waiting_.emplace_back(*record.key, record.line);
    if (waiting_.size() == kRecordsPerStatement) return flush();
    return std::nullopt;
}

std::optional<DbError> ImportWriter::flush() {
    if (waiting_.empty()) return std::nullopt;
    std::optional<DbError> error;
    // Only a full group uses the statement of many; a smaller rest goes one by one, which saves
    // preparing a statement for each odd size.
    if (waiting_.size() == kRecordsPerStatement) {
        // This error is dropped on purpose of the fallback: if the large statement cannot be
        // prepared, the records are still tried singly below.
        std::optional<DbError> unprepared;
        Statement* many = statement(waitingColumns_, true, kRecordsPerStatement, unprepared);
        if (many) {
            many->reset();
            if (many->bindAll(waitingValues_) && many->step() == Statement::Step::Done) {
                for (const auto& [key, line] : waiting_)
                    kept(key);
                waiting_.clear();
                waitingValues_.clear();
                return std::nullopt;
            }
            // A refused statement is undone whole. Where the file undid the transaction with it
            // (a full disk), nothing more may be written.
            if (!db_->inTransaction()) error = onLine(many->error(), waiting_.front().second);
        }
    }
    // One by one: a record the statement of many refused is named with its line.
    const std::size_t width = waitingColumns_.size();
    std::vector<DbValue> values;
    // Stops at the first error. The records before it stay inserted in the transaction, those
    // after it are dropped from the queue.
    for (std::size_t n = 0; n < waiting_.size() && !error; ++n) {
        const auto first = waitingValues_.begin() + static_cast<std::ptrdiff_t>(n * width);
        values.assign(first, first + static_cast<std::ptrdiff_t>(width));
        error = insertOne(waitingColumns_, values, waiting_[n].first, waiting_[n].second);
    }
    waiting_.clear();
    waitingValues_.clear();
    return error;
}

// Needs a record with a key and with texts only for the cells to change, as sort() leaves them.
std::optional<DbError> ImportWriter::update(const ImportedRecord& record) {
    if (error_) return error_;
    // Waiting inserts are written first, so that the changes reach the file and the undo step in
    // the order of the import.
    if (auto error = flush()) return error;
    std::map<int, DbValue> assignments;
    RecordChange change{RecordChange::Kind::Cells, *record.key, {}, {}, -1};
    for (const auto& [column, text] : record.texts) {
        const GridColumn& target = grid_.schema().column(column);
        assignments[column] = values_.value(column, text);
        if (target.kind == GridKind::Edit1) {
            if (!contents_) contents_.emplace(*db_, grid_.schema());
            // The old content has to be read before the update below replaces it, or an undo would
            // have nothing to go back to.
            const ContentRead held = contents_->read(*record.key, column);
            change.cells.push_back({column, true, {}, {}, held.content, importedContent(text)});
        } else {
            change.cells.push_back(
                {column,
                 false,
                 record.row >= 0 ? grid_.model->cellText(record.row, column) : QString(),
                 text,
                 {},
                 {}});
        }
    }
    if (!updates_) updates_.emplace(*db_, grid_);
    if (auto error = updates_->update(*record.key, assignments))
        return onLine(std::move(*error), record.line);
    // Noted only after the update succeeded, so the undo step holds no change the file refused.
    step_.records.push_back(std::move(change));
    ++updated_;
    return std::nullopt;
}

std::optional<DbError> ImportWriter::commit() {
    if (error_) return error_;
    // The last group is seldom full and is still waiting here.
    if (auto error = flush()) return error;
    // The prepared statements are released before the transaction ends.
    shapes_.clear();
    if (!transaction_->commit()) return transaction_->error();
    step_.label = QStringLiteral("Import (%1 neu, %2 geändert)").arg(inserted_).arg(updated_);
    // Recorded only after the commit, so that nothing can be undone that the file does not hold.
    // The step is moved away, and an import that changed nothing leaves none.
    if (!step_.records.empty()) grid_.history.recordStep(std::move(step_));
    return std::nullopt;
}
