#include "table/row_writing.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "database/database.h"
#include "formats/date_forms.h"
#include "formats/dates.h"
#include "platform/grid/grid_model.h"
#include "table/cell_comparison.h"
#include "table/row_loading.h"
#include "table/stored_record.h"

namespace {

QString recordName(const TableSession& grid, const RecordKey& key) {
    return QStringLiteral("Datensatz ") + grid.schema().namedKey(key);
}

// Why a statement meant for exactly one record did not change exactly one.
std::optional<DbError> notOneRecord(const TableSession& grid, const QString& sql, qint64 changes,
                                    const RecordKey& key) {
    if (changes == 0)
        return DbError{kDbNotFound, sql, recordName(grid, key) + QStringLiteral(" nicht gefunden")};
    if (changes > 1)
        return DbError{kDbNotFound, sql,
                       recordName(grid, key) +
                           QStringLiteral(" ist nicht eindeutig (%1 Datensätze)").arg(changes)};
    return std::nullopt;
}

// Runs an UPDATE or DELETE meant for exactly one record in a transaction of its own: a statement
// that finds no record (gone, or its key changed by another program) or several is undone and
// reported, so that success always means that record, and only it, changed.
std::optional<DbError> writeOneRecord(Database& db, TableSession& grid, const QString& sql,
                                      const std::vector<DbValue>& values, const RecordKey& key) {
    std::optional<DbError> failure;
    AtomicWrite transaction(db);
    if (!transaction.begun()) {
        failure = transaction.error();
    } else if (ExecuteResult result = dbExecute(db, sql, values); result.error) {
        failure = std::move(result.error);
    } else if (auto wrongCount = notOneRecord(grid, sql, result.changes, key)) {
        failure = std::move(wrongCount);
    } else if (!transaction.commit()) {
        failure = transaction.error();
    }
    grid.lastWriteError = failure ? failure->code : 0;
    return failure;
}

QString updateStatement(const TableSession& grid, const std::vector<int>& columns) {
    QStringList names;
    for (const int k : columns)
        names << grid.schema().quotedColumn(k) + QStringLiteral("=?");
    return QStringLiteral("UPDATE ") + grid.schema().quotedTable() + QStringLiteral(" SET ") +
           names.join(QLatin1Char(',')) + QStringLiteral(" WHERE ") + grid.schema().keyMatch();
}

// A catalogue column's date goes back in the form the column stores. A text that is no date is
// one the column held and showed as it was (an undo brings it back): it goes back as it was.
DbValue catalogueDateValue(const DateForm& form, const QString& text) {
    if (text.isEmpty()) return DbValue::null();
    const QByteArray latin = text.toLatin1();
    const std::optional<qint64> seconds = parseDateTime(
        std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())), form.time);
    switch (form.storage) {
        case DateForm::Storage::Seconds:
            return seconds ? DbValue::fromInteger(*seconds) : numberValue(text);
        case DateForm::Storage::Julian:
            return seconds ? DbValue::fromReal(julianOfSeconds(*seconds)) : numberValue(text);
        case DateForm::Storage::German:
            return DbValue::fromText(seconds ? dateTimeToText(*seconds, form.time) : text);
        case DateForm::Storage::Iso:
            break;
    }
    return DbValue::fromText(seconds ? isoOfSeconds(*seconds, form) : text);
}

}  // namespace

DbValue cellValue(const GridColumn& column, const QString& text) {
    if (column.kind == GridKind::Date && column.dateForm.fromCatalogue)
        return catalogueDateValue(column.dateForm, text);
    // No date is NULL, as the file marks a missing date, unless the column forbids NULL.
    if (column.kind == GridKind::Date) {
        const qint64 date = textToDate(text);
        return date == kNoDate && !column.notNull ? DbValue::null() : DbValue::fromInteger(date);
    }
    // A text of several lines is a text, whatever digits it holds.
    if (isQuotedType(column.GridType) || column.kind == GridKind::Edit)
        return DbValue::fromText(text);
    return numberValue(text, column.kind);
}

QString recordLabel(const TableSession& grid, const RecordKey& key) {
    return grid.schema().namedKey(key, QLatin1Char(' '));
}

QString cellLabel(const TableSession& grid, const RecordKey& key, int column) {
    return grid.schema().column(column).ColName + QStringLiteral(" von ") + recordLabel(grid, key);
}

DbValue numberValue(const QString& text, GridKind kind) {
    if (text.isEmpty()) return DbValue::null();
    static const QRegularExpression integerLiteral(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression realLiteral(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    static const QRegularExpression commaDecimal(
        QStringLiteral("^[+-]?([0-9]+,[0-9]*|,[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (integerLiteral.match(text).hasMatch()) {
        bool fits = false;
        const qint64 value = text.toLongLong(&fits);
        if (fits) return DbValue::fromInteger(value);
        return DbValue::fromReal(text.toDouble());
    }
    if (realLiteral.match(text).hasMatch()) return DbValue::fromReal(text.toDouble());
    // 39,95 in a price is 39.95, as a German user writes it, never 3995.
    if (kind == GridKind::Float && commaDecimal.match(text).hasMatch()) {
        QString point = text;
        point.replace(QLatin1Char(','), QLatin1Char('.'));
        return DbValue::fromReal(point.toDouble());
    }
    return DbValue::fromText(text);
}

bool setCellByUser(TableSession& grid, const RecordKey& key, int column, const QString& text,
                   int rowHint) {
    const int row = rowOfKey(grid, key, rowHint);
    if (row < 0) return false;
    const QString before = grid.model->cellText(row, column);
    grid.model->setCell(row, column, text);
    grid.pending.setText(key, column, before, text);
    if (before != text)
        grid.history.recordCell(key, {column, false, before, text, {}, {}},
                                cellLabel(grid, key, column));
    return true;
}

void markRecord(TableSession& grid, const RecordKey& key) { grid.pending.mark(key); }

TakeOver takeOverContent(TableSession& grid, const RecordKey& key, int column,
                         std::optional<ContentBuffer> content) {
    const int row = rowOfKey(grid, key);
    if (row < 0) return TakeOver::RecordGone;
    if (grid.contentKey != key) return TakeOver::ContentNotLoaded;
    const GridColumn& target = grid.schema().column(column);
    grid.model->setCell(row, column,
                        content ? QString::fromLatin1(contentLabel(target.kind)) : QString());
    std::optional<ContentBuffer>& held = grid.content(column);
    if (held == content) return TakeOver::Taken;
    std::optional<ContentBuffer> before = std::move(held);
    held = content;
    grid.pending.setContent(key, column, content, before);
    grid.history.recordCell(key, {column, true, {}, {}, std::move(before), std::move(content)},
                            cellLabel(grid, key, column));
    return TakeOver::Taken;
}

TakeOver takeOverText(TableSession& grid, const RecordKey& key, int column, const QString& text) {
    return setCellByUser(grid, key, column, text) ? TakeOver::Taken : TakeOver::RecordGone;
}

namespace {

// The columns an UPDATE sets, in order, and its parameters: their values, then the key.
struct UpdateParts {
    std::vector<int> columns;
    std::vector<DbValue> values;
};
UpdateParts updateParts(const RecordKey& key, const std::map<int, DbValue>& assignments) {
    UpdateParts parts;
    for (const auto& [k, value] : assignments) {
        parts.columns.push_back(k);
        parts.values.push_back(value);
    }
    for (DbValue& value : key.values())
        parts.values.push_back(std::move(value));
    return parts;
}

}  // namespace

std::optional<DbError> updateRecord(Database& db, TableSession& grid, const RecordKey& key,
                                    const std::map<int, DbValue>& assignments) {
    const UpdateParts parts = updateParts(key, assignments);
    return writeOneRecord(db, grid, updateStatement(grid, parts.columns), parts.values, key);
}

std::optional<DbError> RecordUpdates::update(const RecordKey& key,
                                             const std::map<int, DbValue>& assignments) {
    const UpdateParts parts = updateParts(key, assignments);
    const std::vector<int>& columns = parts.columns;
    auto known =
        std::find_if(statements_.begin(), statements_.end(),
                     [&columns](const auto& statement) { return statement.first == columns; });
    if (known == statements_.end()) {
        statements_.emplace_back(columns, Statement(db_, updateStatement(grid_, columns)));
        known = std::prev(statements_.end());
    } else {
        known->second.reset();
    }
    Statement& statement = known->second;
    std::optional<DbError> failure;
    if (!statement || !statement.bindAll(parts.values) || !statement.run())
        failure = statement.error();
    else
        failure = notOneRecord(grid_, statement.sql(), db_.changes(), key);
    grid_.lastWriteError = failure ? failure->code : 0;
    return failure;
}

namespace {

// Writes what the user changed in a record, leaving its changes noted: the caller forgets them
// once the transaction they were written in has ended well.
std::optional<DbError> writeRecordChanges(Database* db, TableSession& grid, const RecordKey& key,
                                          bool overwrite) {
    const PendingRecord* record = grid.pending.find(key);
    if (!record || !record->hasChanges()) return std::nullopt;
    if (!db || !grid.schema().hasRecordKey())
        return DbError{kDbNoDatabase, {}, QStringLiteral("keine Datenbank oder kein Schlüssel")};

    // Only what the user changed is set: every other value stays in the file as it is.
    std::map<int, DbValue> assignments;
    for (const int k : record->changedTexts()) {
        const GridColumn& column = grid.schema().column(k);
        if (grid.schema().isKeyColumn(k) || column.isBLOB) continue;
        assignments[k] = cellValue(column, record->text.at(k));
    }
    for (const auto& [k, content] : record->contents)
        assignments[k] = content ? DbValue::fromBytes(*content) : DbValue::null();
    if (assignments.empty()) return std::nullopt;
    // The check and the write in one transaction: no other program can write in between.
    AtomicWrite transaction(*db);
    if (!transaction.begun()) {
        grid.lastWriteError = transaction.error().code;
        return transaction.error();
    }
    if (!overwrite) {
        ConflictCheck check = changedByOthers(*db, grid, key, *record);
        // What could not be compared is not written over.
        if (check.error) {
            grid.lastWriteError = check.error->code;
            return check.error;
        }
        if (!check.conflicts.empty()) {
            grid.conflicts[key] = std::move(check.conflicts);
            grid.lastWriteError = kChangedByOthers;
            return DbError{kChangedByOthers,
                           {},
                           recordName(grid, key) +
                               QStringLiteral(" wurde inzwischen von einem anderen Programm "
                                              "geändert")};
        }
    }
    if (auto failed = updateRecord(*db, grid, key, assignments)) return failed;
    if (!transaction.commit()) {
        grid.lastWriteError = transaction.error().code;
        return transaction.error();
    }
    return std::nullopt;
}

// After a write the row shows the record as the file holds it: others' changes to cells the user
// did not touch come into view.
void showStoredRecord(Database* db, TableSession& grid, const RecordKey& key) {
    if (!db) return;
    const ShownRead held = readShownTexts(*db, grid.schema(), key);
    const int row = held.texts ? rowOfKey(grid, key) : -1;
    if (row < 0) return;
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (grid.model->cellText(row, k) != held.texts->at(k))
            grid.model->setCell(row, k, held.texts->at(k));
    }
}

}  // namespace

std::optional<DbError> saveGridRow(Database* db, TableSession& grid, const RecordKey& key,
                                   bool overwrite) {
    if (!grid.pending.find(key)) return std::nullopt;
    grid.conflicts.erase(key);
    if (auto failed = writeRecordChanges(db, grid, key, overwrite)) return failed;
    grid.pending.forget(key);
    showStoredRecord(db, grid, key);
    return std::nullopt;
}

std::vector<DbError> writePendingChanges(Database* db, TableSession& grid,
                                         const RecordKey* staying) {
    std::vector<DbError> failures;
    std::vector<RecordKey> written;
    std::vector<RecordKey> keys = grid.pending.changedKeys();
    std::erase_if(keys, [staying](const RecordKey& key) { return staying && key == *staying; });
    grid.conflicts.clear();
    if (!keys.empty() && db) {
        // Each record in a savepoint of its own: one that cannot be written leaves the others be.
        Transaction transaction(*db);
        if (!transaction.begun()) {
            grid.lastWriteError = transaction.error().code;
            return {transaction.error()};
        }
        for (const RecordKey& key : keys) {
            if (auto failed = writeRecordChanges(db, grid, key, false)) {
                failures.push_back(std::move(*failed));
            } else {
                written.push_back(key);
            }
        }
        if (!written.empty() && !transaction.commit()) {
            failures.insert(failures.begin(), transaction.error());
            written.clear();
        }
    } else if (!keys.empty()) {
        failures.push_back(DbError{kDbNoDatabase, {}, QStringLiteral("keine Datenbank")});
    }
    for (const RecordKey& key : written) {
        grid.pending.forget(key);
        showStoredRecord(db, grid, key);
    }
    grid.pending.forgetUnchanged(staying);
    return failures;
}

QString pendingSummary(const TableSession& grid) {
    const std::vector<RecordKey> keys = grid.pending.changedKeys();
    if (keys.empty() || !grid.schema().hasRecordKey()) return {};
    constexpr std::size_t kNamed = 3;
    QStringList named;
    for (std::size_t n = 0; n < keys.size() && n < kNamed; ++n)
        named << keys[n].display();
    if (keys.size() > kNamed) named << QStringLiteral("…");
    return grid.schema().keyName() + QLatin1Char(' ') + named.join(QStringLiteral(", ")) +
           QStringLiteral(" geändert");
}

QString newRecordObstacle(Database* db, const TableSession& grid) {
    return db ? db->newRecordObstacle(grid.schema()) : QString();
}

NewRecord newDBRow(Database* db, TableSession& grid, const std::map<int, DbValue>& key) {
    if (!db || !grid.schema().hasRecordKey()) return {};

    QStringList names;
    std::vector<DbValue> values;
    for (const auto& [k, value] : key) {
        names << grid.schema().quotedColumn(k);
        values.push_back(value);
    }
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (grid.schema().column(k).isBLOB && !grid.schema().isKeyColumn(k)) {
            names << grid.schema().quotedColumn(k);
            values.push_back(DbValue::null());
        }
    }
    // The database gives the new record its key (a rowid, or a server's identity column), unless
    // the user gave it.
    const QString sql = insertStatement(grid.schema(), names);
    // No record made, no row: a row must never show (and later edit) some other record.
    RecordKey newKey;
    {
        AtomicWrite transaction(*db);
        if (!transaction.begun()) return {std::nullopt, -1, transaction.error()};
        Statement insert(*db, sql + QStringLiteral(" RETURNING ") + grid.schema().keyList());
        const bool inserted = insert.bindAll(values) && insert.step() == Statement::Step::Row;
        if (inserted) {
            std::vector<RecordKey> parts;
            for (int n = 0; n < grid.schema().keyPartCount(); ++n)
                parts.push_back(RecordKey::fromColumn(insert, n));
            newKey = RecordKey::fromParts(parts);
        }
        if (!inserted || !insert.run()) {
            // The user is told of the insert, not of how its key was asked for.
            DbError failed = insert.error();
            failed.statement = sql;
            return {std::nullopt, -1, std::move(failed)};
        }
        insert = {};
        if (!transaction.commit()) return {std::nullopt, -1, transaction.error()};
    }

    NewRecord made{newKey, -1, std::nullopt};
    showNewRow(grid, *made.key);
    made.row = grid.model->storedRows() - 1;
    made.error = loadGridRow(db, grid, *made.key, made.row);
    // Undoing a New deletes the record; redoing it brings it back as the insert made it.
    StoredRead inserted = readStoredRecord(*db, grid.schema(), *made.key);
    if (inserted.record)
        grid.history.recordStep(
            {QStringLiteral("Neuer Datensatz ") + recordLabel(grid, *made.key),
             {{RecordChange::Kind::Inserted, *made.key, {}, std::move(*inserted.record)}}});
    return made;
}

int showNewRow(TableSession& grid, const RecordKey& key, int position) {
    std::string stored;
    key.encode(stored);
    int row = grid.model->storedRows();
    if (position >= 0 && position < row) {
        row = position;
        grid.model->insertRowAt(row, {}, stored);
        grid.model->setRow(row, {}, stored);
    } else {
        grid.model->appendRow({}, stored);
    }
    const std::vector<int> columns = grid.schema().keyColumns();
    const std::vector<RecordKey> parts = key.parts();
    for (std::size_t n = 0; n < columns.size() && n < parts.size(); ++n)
        grid.model->setCell(row, columns[n], parts[n].display());
    return row;
}

std::optional<DbError> deleteDBRow(Database* db, TableSession& grid, const RecordKey& key) {
    return deleteDBRows(db, grid, {key});
}

std::optional<DbError> deleteDBRows(Database* db, TableSession& grid,
                                    const std::vector<RecordKey>& keys) {
    if (!db || !grid.schema().hasRecordKey())
        return DbError{kDbNoDatabase, {}, QStringLiteral("keine Datenbank oder kein Schlüssel")};
    const QString sql = QStringLiteral("DELETE FROM ") + grid.schema().quotedTable() +
                        QStringLiteral(" WHERE ") + grid.schema().keyMatch();
    ChangeStep step;
    {
        AtomicWrite transaction(*db);
        if (!transaction.begun()) return transaction.error();
        for (const RecordKey& key : keys) {
            // What the record holds goes into the undo step before it goes from the file.
            StoredRead held = readStoredRecord(*db, grid.schema(), key);
            if (held.error) return held.error;
            if (!held.record)
                return DbError{kDbNotFound, sql,
                               recordName(grid, key) + QStringLiteral(" nicht gefunden")};
            if (auto failed = writeOneRecord(*db, grid, sql, key.values(), key)) return failed;
            step.records.push_back({RecordChange::Kind::Deleted, key, {}, std::move(*held.record)});
        }
        if (!transaction.commit()) return transaction.error();
    }
    // Each keeps the row it stood in, for an undo to put it back there.
    const std::vector<int> rows = rowsOfKeys(grid, keys);
    for (std::size_t n = 0; n < step.records.size(); ++n) {
        RecordChange& change = step.records[n];
        change.row = rows[n];
        grid.pending.forget(change.key);
        if (grid.contentKey == change.key) releaseContent(grid);
    }
    grid.model->removeRowsAt(rows);
    step.label = keys.size() == 1 ? QStringLiteral("Löschen von ") + recordLabel(grid, keys.front())
                                  : QStringLiteral("Löschen von %1 Datensätzen").arg(keys.size());
    grid.history.recordStep(std::move(step));
    return std::nullopt;
}
