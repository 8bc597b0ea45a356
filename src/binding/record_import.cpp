/*
 * Splits checked import records into inserts and cell updates, then writes both to the database.
 * sortImport looks the records' keys up among the grid's rows: a record whose key has a row is cut
 * down to the cells that differ, and the others become inserts. writeImport takes that result,
 * runs the inserts and then the updates inside one transaction, and gathers a history step
 * alongside. The step reaches the grid's history only after the commit has succeeded. The grid's
 * model is read for old values but not changed here.
 */
#include "binding/record_import.h"

#include <QStringList>

#include "binding/change_history.h"
#include "binding/grid_table.h"
#include "binding/remark_text.h"
#include "binding/row_loading.h"
#include "binding/row_writing.h"
#include "binding/stored_record.h"
#include "platform/grid/grid_model.h"

namespace {

// The value a checked text is stored as: a remark's text as its content, others as an edit would.
DbValue importedValue(const GridColumn& column, const QString& text) {
    // An empty remark becomes NULL rather than an empty buffer. importedContent makes the same
    // choice for the history, so the two must change together.
    if (column.kind == GridKind::Edit1)
        return text.isEmpty() ? DbValue::null() : DbValue::fromBytes(textToBuffer(text));
    // A list with nothing picked holds no value, as numbers and dates do; an empty text stays one.
    if (text.isEmpty() && (column.kind == GridKind::Enum || column.kind == GridKind::Boolean))
        return DbValue::null();
    return cellValue(column, text);
}

std::optional<ContentBuffer> importedContent(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return textToBuffer(text);
}

}  // namespace

ImportWork sortImport(Database* db, const GridTable& grid, std::vector<ImportedRecord> records) {
    ImportWork work;
    // Every row by its key at once: a file of many records must not look each one up in turn.
    std::vector<RecordKey> keys;
    for (const ImportedRecord& record : records) {
        if (record.key) keys.push_back(*record.key);
    }
    const std::vector<int> rows = rowsOfKeys(grid, keys);
    std::size_t next = 0;
    for (ImportedRecord& record : records) {
        // `rows` has entries only for records with a key, so `next` advances only for those. With
        // keys 7, none, 9 the records take rows[0], -1 and rows[1].
        const int row = record.key ? rows[next++] : -1;
        if (row < 0) {
            // A key the grid doesn't know stays in the record, so writeImport inserts it under the
            // ID the file gave.
            work.inserts.push_back(std::move(record));
            continue;
        }
        // Starts without texts and receives only the differing ones; if it stays empty, the record
        // is dropped and counts neither as new nor as changed.
        ImportedRecord changed{record.line, record.key, {}};
        for (const auto& [column, text] : record.texts) {
            // The ID located the row, so it is not a value to update.
            if (column == grid.idColumn()) continue;
            const GridColumn& target = grid.column(column);
            bool same = false;
            if (target.kind == GridKind::Edit1) {
                const ContentRead held =
                    db ? readStoredContent(*db, grid, *record.key, column) : ContentRead{};
                // Missing content compares as an empty text, so an empty remark in the file over a
                // record without one is no change.
                same = (held.content ? bufferToText(*held.content) : QString()) == text;
            } else {
                same = grid.model->cellText(row, column) == text;
            }
            if (!same) changed.texts.emplace(column, text);
        }
        if (!changed.texts.empty()) work.updates.push_back(std::move(changed));
    }
    return work;
}

std::optional<DbError> writeImport(Database* db, GridTable& grid, const ImportWork& work) {
    if (!db || !grid.hasIdColumn())
        return DbError{0, {}, QStringLiteral("keine Datenbank oder keine ID-Spalte")};
    ChangeStep step{QStringLiteral("Import (%1 neu, %2 geändert)")
                        .arg(work.inserts.size())
                        .arg(work.updates.size()),
                    {}};
    // Each error return below comes before commit(), so a failing line also keeps the lines before
    // it from being committed.
    Transaction transaction(*db);
    if (!transaction.begun()) return transaction.error();

    // One statement for all new records of the same shape (with or without their ID).
    std::map<std::vector<int>, Statement> inserts;
    for (const ImportedRecord& record : work.inserts) {
        std::vector<int> columns;
        for (const auto& [column, text] : record.texts) {
            if (column != grid.idColumn()) columns.push_back(column);
        }
        // The column list is both the cache key and the binding order: the ID first, then the
        // others ascending as the map gives them. With ID column 0 and texts for 2 and 5, a record
        // with a key gives {0, 2, 5} and one without gives {2, 5}, hence two statements.
        if (record.key) columns.insert(columns.begin(), grid.idColumn());
        auto statement = inserts.find(columns);
        if (statement == inserts.end()) {
            QStringList names;
            for (const int column : columns)
                names << grid.quotedColumn(column);
            const QString sql = insertStatement(grid, names) + QStringLiteral(" RETURNING ") +
                                grid.quotedColumn(grid.idColumn());
            statement = inserts.emplace(columns, Statement(*db, sql)).first;
            if (!statement->second) return statement->second.error();
        }
        StoredRecord stored;
        std::vector<DbValue> values;
        for (const int column : columns) {
            values.push_back(column == grid.idColumn()
                                 ? record.key->value()
                                 : importedValue(grid.column(column), record.texts.at(column)));
            stored.names << grid.quotedColumn(column);
        }
        Statement& insert = statement->second;
        // The statement may have run for an earlier record of this shape, so it is reset before
        // new values are bound.
        insert.reset();
        const bool inserted = insert.bindAll(values) && insert.step() == Statement::Step::Row;
        // A key the database assigned must be read while the returned row is current, before run()
        // below moves the statement on.
        const RecordKey key =
            record.key ? *record.key : (inserted ? RecordKey::fromColumn(insert, 0) : RecordKey{});
        // The statement's end is checked too: a failure there is no record imported.
        if (!inserted || !insert.run()) {
            DbError error = insert.error();
            // The user is told of the insert, not of how its key was asked for.
            if (const qsizetype end = error.statement.lastIndexOf(QLatin1String(" RETURNING "));
                end > 0)
                error.statement.truncate(end);
            error.message = QStringLiteral("Zeile %1: ").arg(record.line) + error.message;
            return error;
        }
        // The history needs the ID as well, so name and value both go to the front, which keeps
        // the two lists parallel.
        if (!record.key) {
            stored.names.prepend(grid.quotedColumn(grid.idColumn()));
            values.insert(values.begin(), key.value());
        }
        stored.values = std::move(values);
        step.records.push_back({RecordChange::Kind::Inserted, key, {}, std::move(stored), -1});
    }

    std::vector<RecordKey> updated;
    for (const ImportedRecord& record : work.updates)
        updated.push_back(*record.key);
    // Rows come back in the order of the keys, so rows[n] belongs to work.updates[n].
    const std::vector<int> rows = rowsOfKeys(grid, updated);
    for (std::size_t n = 0; n < work.updates.size(); ++n) {
        const ImportedRecord& record = work.updates[n];
        const int row = rows[n];
        std::map<int, DbValue> assignments;
        RecordChange change{RecordChange::Kind::Cells, *record.key, {}, {}, -1};
        for (const auto& [column, text] : record.texts) {
            const GridColumn& target = grid.column(column);
            assignments[column] = importedValue(target, text);
            if (target.kind == GridKind::Edit1) {
                // The old content has to be read before updateRecord below overwrites it, since
                // the history entry pairs it with the new one.
                const ContentRead held = readStoredContent(*db, grid, *record.key, column);
                change.cells.push_back({column, true, {}, {}, held.content, importedContent(text)});
            } else {
                change.cells.push_back({column,
                                        false,
                                        row >= 0 ? grid.model->cellText(row, column) : QString(),
                                        text,
                                        {},
                                        {}});
            }
        }
        if (auto error = updateRecord(*db, grid, *record.key, assignments)) {
            error->message = QStringLiteral("Zeile %1: ").arg(record.line) + error->message;
            return error;
        }
        step.records.push_back(std::move(change));
    }
    // Commit comes first, so the history never gets a step whose changes the database refused. An
    // import that wrote nothing adds no step.
    if (!transaction.commit()) return transaction.error();
    if (!step.records.empty()) grid.history.recordStep(std::move(step));
    return std::nullopt;
}
