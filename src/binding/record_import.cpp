/*
 * Brings records read from a file into the database as one undoable step. ImportSorter compares a
 * record with the grid: one without a key or with an unknown key is inserted, one with differing
 * cells is updated with just those cells, an equal one is left out. ImportWriter writes within one
 * transaction, collects an undo record for each write and hands the step to the history once the
 * commit has succeeded. ImportedRecords packs records with their action into byte blocks.
 * sortImport and writeImport run sorter and writer over lists held in memory.
 */
#include "binding/record_import.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

#include "binding/grid_table.h"
#include "binding/remark_text.h"
#include "binding/row_loading.h"
#include "binding/row_writing.h"
#include "binding/stored_record.h"
#include "platform/grid/grid_model.h"

namespace {

// A number as a file of many lines holds it, without the patterns numberValue tries in turn: an
// integer literal, or in a decimal column one with a decimal comma. None for any other form.
std::optional<DbValue> plainNumber(const QString& text, GridKind kind) {
    qsizetype i = 0;
    const qsizetype size = text.size();
    if (i < size && (text[i] == u'-' || text[i] == u'+')) ++i;
    const qsizetype digits = i;
    while (i < size && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    // Digits alone, such as "-12", give an integer; a number beyond 64 bits, such as
    // "9223372036854775808", becomes a real.
    if (i == size && i > digits) {
        bool fits = false;
        const qint64 value = text.toLongLong(&fits);
        return fits ? DbValue::fromInteger(value) : DbValue::fromReal(text.toDouble());
    }
    // In a decimal column "3,5" goes on to become 3.5, while ",5" has no digit before the comma
    // and "1.234,5" stops at the point, so both give none and importedValue turns to cellValue.
    if (kind != GridKind::Float || i == digits || i == size || text[i] != u',') return std::nullopt;
    for (++i; i < size; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    }
    QString point = text;
    point.replace(QLatin1Char(','), QLatin1Char('.'));
    return DbValue::fromReal(point.toDouble());
}

// The value a checked text is stored as: a remark's text as its content, others as an edit would.
DbValue importedValue(const GridColumn& column, bool quoted, const QString& text) {
    if (column.kind == GridKind::Edit1)
        return text.isEmpty() ? DbValue::null() : DbValue::fromBytes(textToBuffer(text));
    // A list with nothing picked holds no value, as numbers and dates do; an empty text stays one.
    if (text.isEmpty() && (column.kind == GridKind::Enum || column.kind == GridKind::Boolean))
        return DbValue::null();
    if (column.kind == GridKind::Integer || column.kind == GridKind::Float) {
        if (!quoted && !text.isEmpty()) {
            if (std::optional<DbValue> number = plainNumber(text, column.kind)) return *number;
        }
    } else if (quoted && column.kind != GridKind::Date) {
        return DbValue::fromText(text);
    }
    return cellValue(column, text);
}

std::optional<ContentBuffer> importedContent(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return textToBuffer(text);
}

DbError onLine(DbError error, int line) {
    error.message = QStringLiteral("Zeile %1: ").arg(line) + error.message;
    return error;
}

}  // namespace

namespace {

// Copies the value's bytes in the machine's own order, so the packed form is only for reading back
// in the same process, with take of the same type.
template <typename T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A count in as few bytes as it needs, seven bits each.
void putCount(std::string& out, std::uint32_t value) {
    // 300 gives the two bytes 0xAC 0x02: the low seven bits 0x2C with the top bit set for more to
    // come, then 300 >> 7 = 2.
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

std::uint32_t takeCount(const char*& in) {
    std::uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

template <typename T>
T take(const char*& in) {
    T value;
    // A packed value can lie at any offset, so it is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

}  // namespace

void ImportedRecords::add(const ImportedRecord& record, ImportAction action) {
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    // at reads these fields in the same order and with the same types, so both must change
    // together. The record's row is not packed.
    std::string entry;
    put<qint32>(entry, record.line);
    put<quint8>(entry, static_cast<quint8>(action));
    put<quint8>(entry, record.key ? 1 : 0);
    put<qint64>(entry, record.key ? record.key->integer : 0);
    putCount(entry, static_cast<std::uint32_t>(record.texts.size()));
    for (const auto& [column, text] : record.texts) {
        const QByteArray utf8 = text.toUtf8();
        putCount(entry, static_cast<std::uint32_t>(column));
        putCount(entry, static_cast<std::uint32_t>(utf8.size()));
        entry.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    // A block never grows past what it reserved, so its bytes are not copied again, and an entry
    // lies within one block; an entry longer than 1 MiB gets a new block of its own size.
    if (blocks_.empty() || blocks_.back().size() + entry.size() > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockBytes, entry.size()));
    }
    starts_.emplace_back(static_cast<std::uint32_t>(blocks_.size() - 1),
                         static_cast<std::uint32_t>(blocks_.back().size()));
    blocks_.back().append(entry);
}

// index must be below the number of records added; it is not checked.
std::pair<ImportedRecord, ImportAction> ImportedRecords::at(std::size_t index) const {
    const char* in = blocks_[starts_[index].first].data() + starts_[index].second;
    ImportedRecord record;
    record.line = take<qint32>(in);
    const auto action = static_cast<ImportAction>(take<quint8>(in));
    const bool keyed = take<quint8>(in) != 0;
    const qint64 key = take<qint64>(in);
    if (keyed) record.key = RecordKey::fromInteger(key);
    const auto count = static_cast<int>(takeCount(in));
    record.texts.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const auto column = static_cast<int>(takeCount(in));
        const auto size = static_cast<qsizetype>(takeCount(in));
        record.texts.emplace_back(column, QString::fromUtf8(in, size));
        in += size;
    }
    return {std::move(record), action};
}

int ImportSorter::rowOf(const RecordKey& key) {
    // The index of encoded keys is built on the first lookup and kept, so the grid's rows must not
    // move while a sorter is in use. After that a record costs one lookup instead of a pass over
    // the grid.
    if (!rows_) {
        rows_.emplace();
        const int count = grid_.model->publishedRows();
        rows_->reserve(static_cast<std::size_t>(count));
        for (int row = 0; row < count; ++row)
            rows_->emplace(std::string(grid_.model->rowKey(row)), row);
    }
    std::string encoded;
    key.encode(encoded);
    const auto found = rows_->find(encoded);
    return found == rows_->end() ? -1 : found->second;
}

// Cuts the record down to the cells that differ from the grid, so it changes its argument. row is
// set only for an update; an insert whose key the grid does not know keeps its key and all its
// texts.
ImportAction ImportSorter::sort(ImportedRecord& record) {
    record.row = -1;
    if (!record.key) return ImportAction::Insert;
    const int row = rowOf(*record.key);
    if (row < 0) return ImportAction::Insert;
    std::erase_if(record.texts, [&](const std::pair<int, QString>& cell) {
        const auto& [column, text] = cell;
        if (column == grid_.idColumn()) return true;
        // Texts are compared as they stand: "3,50" against a cell with "3,5" counts as a change.
        if (grid_.column(column).kind != GridKind::Edit1)
            return grid_.model->cellText(row, column) == text;
        // A remark's grid cell shows only a label, so its text is read from the database; without
        // a database it counts as empty.
        const ContentRead held =
            db_ ? readStoredContent(*db_, grid_, *record.key, column) : ContentRead{};
        return (held.content ? bufferToText(*held.content) : QString()) == text;
    });
    if (record.texts.empty()) return ImportAction::Same;
    record.row = row;
    return ImportAction::Update;
}

ImportWriter::ImportWriter(Database* db, GridTable& grid) : db_(db), grid_(grid) {
    for (int k = 0; k < grid_.colCount; ++k)
        quoted_.push_back(isQuotedType(grid_.column(k).GridType));
    // An error found here is kept and returned by each later insert, update and commit before they
    // touch the database or the transaction, which may not exist.
    if (!db_ || !grid_.hasIdColumn()) {
        error_ = DbError{kDbNoDatabase, {}, QStringLiteral("keine Datenbank oder keine ID-Spalte")};
        return;
    }
    transaction_.emplace(*db_);
    if (!transaction_->begun()) error_ = transaction_->error();
}

void ImportWriter::reserve(std::size_t records) { step_.records.reserve(records); }

std::optional<DbError> ImportWriter::insert(const ImportedRecord& record) {
    if (error_) return error_;
    std::vector<int> columns;
    if (record.key) columns.push_back(grid_.idColumn());
    for (const auto& [column, text] : record.texts) {
        if (column != grid_.idColumn()) columns.push_back(column);
    }
    // A list of columns is prepared once and then shared by the records that have it. Order
    // counts: columns 1, 2 and columns 2, 1 make two statements.
    auto statement = std::find_if(inserts_.begin(), inserts_.end(),
                                  [&](const auto& shape) { return shape.first == columns; });
    if (statement == inserts_.end()) {
        QStringList names;
        for (const int column : columns)
            names << grid_.quotedColumn(column);
        // The key is asked for only when the file gives none.
        QString sql = insertStatement(grid_, names);
        if (!record.key)
            sql += QStringLiteral(" RETURNING ") + grid_.quotedColumn(grid_.idColumn());
        inserts_.emplace_back(columns, Statement(*db_, sql));
        statement = std::prev(inserts_.end());
        if (!statement->second) return statement->second.error();
    }
    std::vector<DbValue> values;
    values.reserve(columns.size());
    // The values must follow the order of columns built above: the key first, then the texts
    // without the ID column.
    if (record.key) values.push_back(record.key->value());
    for (const auto& [column, text] : record.texts) {
        if (column != grid_.idColumn())
            values.push_back(importedValue(grid_.column(column),
                                           quoted_[static_cast<std::size_t>(column)], text));
    }
    Statement& insert = statement->second;
    insert.reset();
    // With a key the statement is done after one step; without one, RETURNING first yields a row
    // with the new key, which has to be read before run moves the statement on.
    const bool inserted =
        insert.bindAll(values) && (record.key ? insert.step() == Statement::Step::Done
                                              : insert.step() == Statement::Step::Row);
    const RecordKey key =
        record.key ? *record.key : (inserted ? RecordKey::fromColumn(insert, 0) : RecordKey{});
    // The statement's end is checked too: a failure there is no record imported.
    if (!inserted || (!record.key && !insert.run())) {
        DbError error = insert.error();
        // The user is told of the insert, not of how its key was asked for.
        if (const qsizetype end = error.statement.lastIndexOf(QLatin1String(" RETURNING "));
            end > 0)
            error.statement.truncate(end);
        return onLine(std::move(error), record.line);
    }
    // The record whole is kept for a redo only once an undo has taken it away again (the undo
    // reads it then): a large import holds no second copy of its values.
    step_.records.push_back({RecordChange::Kind::Inserted, key, {}, {}, -1});
    ++inserted_;
    return std::nullopt;
}

std::optional<DbError> ImportWriter::update(const ImportedRecord& record) {
    if (error_) return error_;
    std::map<int, DbValue> assignments;
    RecordChange change{RecordChange::Kind::Cells, *record.key, {}, {}, -1};
    for (const auto& [column, text] : record.texts) {
        const GridColumn& target = grid_.column(column);
        assignments[column] =
            importedValue(target, quoted_[static_cast<std::size_t>(column)], text);
        if (target.kind == GridKind::Edit1) {
            // The old content is read before updateRecord replaces it, because an undo needs it.
            const ContentRead held = readStoredContent(*db_, grid_, *record.key, column);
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
    if (auto error = updateRecord(*db_, grid_, *record.key, assignments))
        return onLine(std::move(*error), record.line);
    step_.records.push_back(std::move(change));
    ++updated_;
    return std::nullopt;
}

std::optional<DbError> ImportWriter::commit() {
    if (error_) return error_;
    // The prepared statements go first, so that none is still open when the transaction commits.
    inserts_.clear();
    if (!transaction_->commit()) return transaction_->error();
    step_.label = QStringLiteral("Import (%1 neu, %2 geändert)").arg(inserted_).arg(updated_);
    // The step is moved away, so commit is for one call at the end. An import that wrote nothing
    // leaves no step to undo.
    if (!step_.records.empty()) grid_.history.recordStep(std::move(step_));
    return std::nullopt;
}

// Records that equal the grid are dropped; the others keep their given order within each list.
ImportWork sortImport(Database* db, const GridTable& grid, std::vector<ImportedRecord> records) {
    ImportWork work;
    ImportSorter sorter(db, grid);
    for (ImportedRecord& record : records) {
        switch (sorter.sort(record)) {
            case ImportAction::Insert:
                work.inserts.push_back(std::move(record));
                break;
            case ImportAction::Update:
                work.updates.push_back(std::move(record));
                break;
            case ImportAction::Same:
                break;
        }
    }
    return work;
}

std::optional<DbError> writeImport(Database* db, GridTable& grid, const ImportWork& work) {
    ImportWriter writer(db, grid);
    for (const ImportedRecord& record : work.inserts) {
        // The first error returns without commit, so the writer goes out of scope with its
        // transaction uncommitted and no step in the history.
        if (auto error = writer.insert(record)) return error;
    }
    for (const ImportedRecord& record : work.updates) {
        if (auto error = writer.update(record)) return error;
    }
    return writer.commit();
}
