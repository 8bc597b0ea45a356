#include "table/change_undo.h"

#include <QStringList>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "database/row_reader.h"
#include "platform/grid/grid_model.h"
#include "table/cell_comparison.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/stored_record.h"
#include "table/table_session.h"

namespace {

// Beyond this many records a step changes the file and then the table is read again: rows put
// back or taken away one by one would cost time in proportion to the table for each.
constexpr std::size_t kManyRecords = 200;

DbError recordGone(const TableSession& grid, const RecordKey& key) {
    return {kDbNotFound,
            {},
            QStringLiteral("Datensatz ") + recordLabel(grid, key) +
                QStringLiteral(" nicht mehr vorhanden")};
}

// One application of a step: checks and writes inside the transaction, what the grid shows is
// changed once it has been committed.
class StepRun {
  public:
    StepRun(Database* db, TableSession& grid, StepDirection direction, bool overwrite, bool many)
        : db_(db),
          grid_(grid),
          undo_(direction == StepDirection::Undo),
          overwrite_(overwrite),
          many_(many) {}

    void cells(const RecordChange& change);
    void remove(RecordChange& change);
    // remove() for many records of a file: one statement reads both what the grid shows of a
    // record and the record whole.
    void removeMany(RecordChange& change);
    // Does what waits: the removals of many records, read many at once.
    void settle();
    // A statement on the grid's table: `head` before its name, `condition` after its key.
    Statement& prepared(std::optional<Statement>& statement, const QString& head,
                        const QString& condition);
    // Deletes the record of the key; false (and the step failed) when that is not one record.
    bool deleteByKey(const RecordKey& key);
    void restore(const RecordChange& change);

    StepResult result;
    std::vector<std::function<void()>> shows;
    // Records whose rows go, removed all at once.
    std::vector<RecordKey> removed;
    // Records that come back, by the row they stood in: put back from the top row down, each
    // lands where it stood.
    std::vector<std::pair<int, std::function<void()>>> restores;

  private:
    bool failed() const { return result.error.has_value(); }
    void fail(DbError error, bool impossible = false) {
        if (result.error) return;
        result.error = std::move(error);
        result.impossible = impossible;
    }
    void focus(const RecordKey& key, int column) {
        if (result.key) return;
        result.key = key;
        result.column = column;
    }
    // The row of a record while the rows stay as they are (the checks before the commit); many
    // records are looked up in an index made once.
    int rowBeforeShows(const RecordKey& key) {
        if (!many_) return rowOfKey(grid_, key);
        std::string wanted;
        key.encode(wanted);
        // The rows of a step's records mostly follow each other (an import read in the order of
        // its file): the neighbours of the row found last are looked at before the index.
        const int rows = grid_.model->publishedRows();
        for (const int guess : {lastRow_ - 1, lastRow_ + 1}) {
            if (guess >= 0 && guess < rows && grid_.model->rowKey(guess) == wanted)
                return lastRow_ = guess;
        }
        if (!index_) {
            index_.emplace();
            index_->reserve(static_cast<std::size_t>(rows));
            for (int row = 0; row < rows; ++row)
                index_->emplace(grid_.model->rowKey(row), row);
        }
        const auto found = index_->find(wanted);
        if (found == index_->end()) return -1;
        return lastRow_ = found->second;
    }

    Database* db_;
    TableSession& grid_;
    bool undo_;
    bool overwrite_;
    // A step of many records: the table is read again afterwards instead of each row changed.
    bool many_;
    std::optional<std::unordered_map<std::string, int>> index_;
    int lastRow_ = -2;
    std::optional<StoredReads> reads_;
    std::optional<Statement> delete_;
    // Records of many to be removed, read so many at once: one statement costs as much again
    // as the record it reads.
    static constexpr std::size_t kRecordsPerRead = 32;
    struct Removal {
        RecordChange* change;
        bool twice;
        std::optional<StoredRecord> stored;  // as the file holds it; none when it holds none
        int row;
        std::vector<StepConflict> conflicts;
    };
    std::vector<Removal> waiting_;
    std::optional<Statement> readList_;
    std::optional<Statement> readRun_;
    std::optional<Statement> deleteRun_;
    std::optional<RowReader> shown_;
    QStringList storedNames_;
    std::vector<CellValue> gridCells_;
};

// Whether two cells hold the same value the same way: then they show the same text.
bool sameCell(const CellValue& a, const CellValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case CellValue::Type::Text:
            return a.text == b.text;
        case CellValue::Type::Integer:
            return a.integer == b.integer;
        case CellValue::Type::Real:
            return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
    }
    return false;
}

void StepRun::cells(const RecordChange& change) {
    settle();
    if (failed()) return;
    const RecordKey& key = change.key;
    const PendingRecord* pending = grid_.pending.find(key);
    std::map<int, DbValue> assignments;
    std::vector<const CellChange*> written;
    std::optional<QStringList> shown;
    for (const CellChange& cell : change.cells) {
        focus(key, cell.column);
        const bool inMemory = pending && (cell.content ? pending->changesContent(cell.column)
                                                       : pending->changesText(cell.column));
        if (inMemory) {
            shows.push_back([this, key, cell, undo = undo_] {
                if (!cell.content) {
                    // A record gone meanwhile has no row to show it in.
                    if (!setCellByUser(grid_, key, cell.column, undo ? cell.before : cell.after))
                        return;
                    return;
                }
                const std::optional<ContentBuffer>& to =
                    undo ? cell.contentBefore : cell.contentAfter;
                const GridColumn& column = grid_.schema().column(cell.column);
                if (const int row = rowOfKey(grid_, key); row >= 0)
                    grid_.model->setCell(
                        row, cell.column,
                        to ? QString::fromLatin1(contentLabel(column.kind)) : QString());
                if (grid_.contentKey == key) grid_.content(cell.column) = to;
                grid_.pending.setContent(key, cell.column, to, std::nullopt);
            });
            continue;
        }
        if (!db_) return fail({0, {}, QStringLiteral("keine Datenbank")});
        const GridColumn& column = grid_.schema().column(cell.column);
        if (cell.content) {
            const ContentRead held = readStoredContent(*db_, grid_.schema(), key, cell.column);
            if (held.error) return fail(*held.error);
            if (!held.found) return fail(recordGone(grid_, key), true);
            const std::optional<ContentBuffer>& from =
                undo_ ? cell.contentAfter : cell.contentBefore;
            if (held.content != from)
                result.conflicts.push_back({cellLabel(grid_, key, cell.column),
                                            contentText(column, from),
                                            contentText(column, held.content)});
            const std::optional<ContentBuffer>& to = undo_ ? cell.contentBefore : cell.contentAfter;
            assignments[cell.column] = to ? DbValue::fromBytes(*to) : DbValue::null();
        } else {
            if (!shown) {
                ShownRead held = readShownTexts(*db_, grid_.schema(), key);
                if (held.error) return fail(*held.error);
                if (!held.texts) return fail(recordGone(grid_, key), true);
                shown = std::move(held.texts);
            }
            const QString& from = undo_ ? cell.after : cell.before;
            const QString& found = shown->at(cell.column);
            if (!sameCellValue(column, from, found))
                result.conflicts.push_back({cellLabel(grid_, key, cell.column), from, found});
            assignments[cell.column] = cellValue(column, undo_ ? cell.before : cell.after);
        }
        written.push_back(&cell);
    }
    if (written.empty()) return;
    if (!result.conflicts.empty() && !overwrite_) return;
    if (auto error = updateRecord(*db_, grid_, key, assignments)) return fail(*error);
    shows.push_back([this, key, written, undo = undo_] {
        const int row = many_ ? -1 : rowOfKey(grid_, key);
        for (const CellChange* cell : written) {
            const GridColumn& column = grid_.schema().column(cell->column);
            grid_.pending.settleColumn(key, cell->column);
            if (!cell->content) {
                if (row >= 0)
                    grid_.model->setCell(row, cell->column, undo ? cell->before : cell->after);
                continue;
            }
            const std::optional<ContentBuffer>& to =
                undo ? cell->contentBefore : cell->contentAfter;
            if (row >= 0)
                grid_.model->setCell(
                    row, cell->column,
                    to ? QString::fromLatin1(contentLabel(column.kind)) : QString());
            if (grid_.contentKey == key) grid_.content(cell->column) = to;
        }
    });
}

void StepRun::removeMany(RecordChange& change) {
    waiting_.push_back({&change, false, {}, {}, {}});
    if (waiting_.size() == kRecordsPerRead) settle();
}

namespace {

// The keys of the records as a run of whole numbers without a gap, when they are one.
std::optional<std::pair<qint64, qint64>> keyRun(const std::vector<RecordKey>& keys) {
    std::vector<qint64> values;
    for (const RecordKey& key : keys) {
        if (key.type != RecordKey::Type::Integer) return std::nullopt;
        values.push_back(key.integer);
    }
    std::sort(values.begin(), values.end());
    for (std::size_t n = 1; n < values.size(); ++n) {
        if (values[n] != values[n - 1] + 1) return std::nullopt;
    }
    return std::make_pair(values.front(), values.back());
}

}  // namespace

Statement& StepRun::prepared(std::optional<Statement>& statement, const QString& head,
                             const QString& condition) {
    if (statement && *statement) {
        statement->reset();
    } else {
        statement.emplace(*db_, head + grid_.schema().quotedTable() + QStringLiteral(" WHERE ") +
                                    grid_.schema().keyList() + condition);
    }
    return *statement;
}

void StepRun::settle() {
    std::vector<Removal> removals = std::move(waiting_);
    waiting_.clear();
    if (removals.empty() || failed()) return;
    std::vector<RecordKey> keys;
    std::vector<std::string> encoded;
    for (const Removal& removal : removals) {
        keys.push_back(removal.change->key);
        keys.back().encode(encoded.emplace_back());
    }
    if (!shown_) shown_.emplace(grid_.schema(), false);
    const QString head = QStringLiteral("SELECT ") + grid_.schema().keySelectList() +
                         QLatin1Char(',') + grid_.schema().storedList() + QStringLiteral(" FROM ");
    // A run of keys is read, and deleted, as a range: the file does that at a fraction of the
    // cost of a list. A list is filled up with the last key: a key twice in it gives one record.
    const std::optional<std::pair<qint64, qint64>> run = keyRun(keys);
    Statement& read =
        run ? prepared(readRun_, head, QStringLiteral(" BETWEEN ? AND ?"))
            : prepared(readList_, head,
                       QStringLiteral(" IN (") +
                           QStringList(kRecordsPerRead, QStringLiteral("?")).join(u',') +
                           QLatin1Char(')'));
    bool bound = static_cast<bool>(read);
    if (run) {
        bound = bound && read.bind(0, DbValue::fromInteger(run->first)) &&
                read.bind(1, DbValue::fromInteger(run->second));
    } else {
        for (std::size_t n = 0; n < kRecordsPerRead && bound; ++n)
            bound = read.bind(static_cast<int>(n), keys[std::min(n, keys.size() - 1)].value());
    }
    if (!bound) return fail(read.error());
    // Whether the range holds only records that are to go.
    bool onlyThese = true;
    int records = 0;
    Statement::Step step;
    while ((step = read.step()) == Statement::Step::Row) {
        shown_->read(read);
        ++records;
        const auto found = std::find(encoded.begin(), encoded.end(), shown_->key());
        if (found == encoded.end()) {
            onlyThese = false;
            continue;
        }
        Removal& removal = removals[static_cast<std::size_t>(found - encoded.begin())];
        // A key of more than one record is no key to delete by.
        removal.twice = removal.twice || removal.stored.has_value();
        const RecordKey& key = removal.change->key;
        // The record must still be what the grid shows of it: another program's change is asked
        // about, not deleted unseen.
        removal.row = rowBeforeShows(key);
        if (removal.row >= 0) {
            grid_.model->cells().rowCells(removal.row, gridCells_);
            const PendingRecord* pending = grid_.pending.find(key);
            for (int k = 0; k < grid_.schema().colCount; ++k) {
                if (pending && pending->changesText(k)) continue;
                const auto at = static_cast<std::size_t>(k);
                if (sameCell(gridCells_[at], shown_->cells()[at])) continue;
                const QString shownText = grid_.model->cellText(removal.row, k);
                const QString fileText = shown_->shownText(k);
                if (!sameCellValue(grid_.schema().column(k), shownText, fileText))
                    removal.conflicts.push_back({cellLabel(grid_, key, k), shownText, fileText});
            }
        }
        removal.stored = storedRecordOf(read, grid_.schema().keySelectCount(), storedNames_);
    }
    if (step == Statement::Step::Error) return fail(read.error());
    read.reset();
    const bool asRange = run && onlyThese;
    for (Removal& removal : removals) {
        const RecordKey& key = removal.change->key;
        if (removal.twice) return fail(recordGone(grid_, key), true);
        for (StepConflict& conflict : removal.conflicts)
            result.conflicts.push_back(std::move(conflict));
        if (!result.conflicts.empty() && !overwrite_) continue;
        if (removal.stored) {
            if (!asRange && !deleteByKey(key)) return;
            // A redo brings back what the file held at the last moment, where it stood.
            removal.change->stored = std::move(*removal.stored);
            removal.change->row = removal.row;
        }
        removed.push_back(key);
    }
    if (!asRange || records == 0 || (!result.conflicts.empty() && !overwrite_)) return;
    Statement& remove =
        prepared(deleteRun_, QStringLiteral("DELETE FROM "), QStringLiteral(" BETWEEN ? AND ?"));
    if (!remove || !remove.bind(0, DbValue::fromInteger(run->first)) ||
        !remove.bind(1, DbValue::fromInteger(run->second)) || !remove.run())
        return fail(remove.error());
    if (db_->changes() != records) fail(recordGone(grid_, keys.front()), true);
}

bool StepRun::deleteByKey(const RecordKey& key) {
    if (!delete_ || !*delete_) {
        delete_.emplace(*db_, QStringLiteral("DELETE FROM ") + grid_.schema().quotedTable() +
                                  QStringLiteral(" WHERE ") + grid_.schema().keyMatch());
    } else {
        delete_->reset();
    }
    if (!*delete_ || !bindKey(*delete_, 0, key) || !delete_->run()) {
        fail(delete_->error());
        return false;
    }
    if (db_->changes() != 1) {
        fail(recordGone(grid_, key), true);
        return false;
    }
    return true;
}

void StepRun::remove(RecordChange& change) {
    if (failed()) return;
    if (!db_) return fail({0, {}, QStringLiteral("keine Datenbank")});
    // Many records of a key of one column go in lists and runs of keys.
    if (many_ && db_->hasRowids() && grid_.schema().keyPartCount() == 1) return removeMany(change);
    const RecordKey key = change.key;
    // The reads and the delete of many records go through statements prepared once.
    if (!reads_) reads_.emplace(*db_, grid_.schema());
    StoredRead held = reads_->record(key);
    if (held.error) return fail(*held.error);
    if (held.record) {
        // The record must still be what the grid shows of it: another program's change is asked
        // about, not deleted unseen.
        const ShownRead texts = reads_->shown(key);
        if (texts.error) return fail(*texts.error);
        const int row = rowBeforeShows(key);
        const PendingRecord* pending = grid_.pending.find(key);
        for (int k = 0; texts.texts && row >= 0 && k < grid_.schema().colCount; ++k) {
            if (pending && pending->changesText(k)) continue;
            const QString shownText = grid_.model->cellText(row, k);
            if (!sameCellValue(grid_.schema().column(k), shownText, texts.texts->at(k)))
                result.conflicts.push_back(
                    {cellLabel(grid_, key, k), shownText, texts.texts->at(k)});
        }
        if (!result.conflicts.empty() && !overwrite_) return;
        if (!deleteByKey(key)) return;
        // A redo brings back what the file held at the last moment, where it stood.
        change.stored = std::move(*held.record);
        change.row = rowBeforeShows(key);
    }
    removed.push_back(key);
}

void StepRun::restore(const RecordChange& change) {
    settle();
    if (failed()) return;
    if (!db_) return fail({0, {}, QStringLiteral("keine Datenbank")});
    const RecordKey key = change.key;
    const StoredRead held = readStoredRecord(*db_, grid_.schema(), key);
    if (held.error) return fail(*held.error);
    if (held.record)
        return fail({kDbConstraint,
                     {},
                     QStringLiteral("Es gibt schon einen Datensatz ") + recordLabel(grid_, key) +
                         QStringLiteral("; er bleibt, wie er ist.")},
                    true);
    // A record an import made is read for a redo only when an undo takes it away; one that was
    // gone by then has nothing to come back with.
    if (change.stored.names.isEmpty()) return fail(recordGone(grid_, key), true);
    if (auto error = insertStoredRecord(*db_, grid_.schema(), change.stored)) return fail(*error);
    focus(key, -1);
    const int position = change.kind == RecordChange::Kind::Deleted ? change.row : -1;
    restores.emplace_back(position, [this, key, position] {
        if (many_) return;
        int row = rowOfKey(grid_, key);
        if (row < 0) row = showNewRow(grid_, key, position);
        if (auto error = loadGridRow(db_, grid_, key, row)) result.error = std::move(error);
    });
}

}  // namespace

StepResult applyStep(Database* db, TableSession& grid, ChangeStep& step, StepDirection direction,
                     bool overwrite) {
    ChangeHistory::Paused quiet(grid.history);
    StepRun run(db, grid, direction, overwrite, step.records.size() > kManyRecords);
    const bool undo = direction == StepDirection::Undo;
    std::optional<Transaction> transaction;
    if (db) {
        transaction.emplace(*db);
        if (!transaction->begun()) {
            run.result.outcome = StepResult::Outcome::Failed;
            run.result.error = transaction->error();
            return run.result;
        }
    }
    std::vector<RecordChange*> order;
    for (RecordChange& change : step.records)
        order.push_back(&change);
    if (undo) std::reverse(order.begin(), order.end());
    for (RecordChange* change : order) {
        switch (change->kind) {
            case RecordChange::Kind::Cells:
                run.cells(*change);
                break;
            case RecordChange::Kind::Inserted:
                undo ? run.remove(*change) : run.restore(*change);
                break;
            case RecordChange::Kind::Deleted:
                undo ? run.restore(*change) : run.remove(*change);
                break;
        }
    }
    run.settle();
    if (run.result.error) {
        run.result.outcome = StepResult::Outcome::Failed;
        return run.result;
    }
    if (!run.result.conflicts.empty() && !overwrite) {
        run.result.outcome = StepResult::Outcome::Conflict;
        return run.result;
    }
    if (transaction && !transaction->commit()) {
        run.result.outcome = StepResult::Outcome::Failed;
        run.result.error = transaction->error();
        return run.result;
    }
    for (const auto& show : run.shows)
        show();
    for (const RecordKey& key : run.removed) {
        grid.pending.forget(key);
        if (grid.contentKey == key) releaseContent(grid);
    }
    if (!run.removed.empty() && step.records.size() <= kManyRecords)
        grid.model->removeRowsAt(rowsOfKeys(grid, run.removed));
    std::stable_sort(run.restores.begin(), run.restores.end(), [](const auto& a, const auto& b) {
        return (a.first < 0 ? INT_MAX : a.first) < (b.first < 0 ? INT_MAX : b.first);
    });
    for (const auto& [position, restore] : run.restores)
        restore();
    // A row read again after the commit may still fail to show; the file holds the step.
    run.result.outcome = StepResult::Outcome::Applied;
    run.result.readAgain = step.records.size() > kManyRecords;
    return run.result;
}

bool discardChanges(TableSession& grid, const RecordKey& key) {
    const PendingRecord* pending = grid.pending.find(key);
    if (!pending || !pending->hasChanges()) return false;
    const int row = rowOfKey(grid, key);
    if (row < 0) return false;
    // Copies: the changes below rewrite the record's entries.
    const PendingRecord record = *pending;
    ChangeHistory::Group step(grid.history,
                              QStringLiteral("Verwerfen von ") + recordLabel(grid, key));
    for (const int column : record.changedTexts()) {
        if (!setCellByUser(grid, key, column, record.original.at(column), row)) return false;
    }
    for (const auto& [column, loaded] : record.loadedContents) {
        const GridColumn& target = grid.schema().column(column);
        const std::optional<ContentBuffer> now =
            record.contents.contains(column) ? record.contents.at(column) : loaded;
        grid.model->setCell(row, column,
                            loaded ? QString::fromLatin1(contentLabel(target.kind)) : QString());
        if (grid.contentKey == key) grid.content(column) = loaded;
        grid.pending.setContent(key, column, loaded, loaded);
        grid.history.recordCell(key, {column, true, {}, {}, now, loaded}, {});
    }
    return true;
}
