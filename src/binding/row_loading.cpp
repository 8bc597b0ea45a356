#include "binding/row_loading.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binding/database.h"
#include "binding/dates.h"
#include "binding/german_numbers.h"
#include "binding/grid_table.h"
#include "binding/load_helper.h"
#include "binding/row_order.h"
#include "binding/row_reader.h"
#include "platform/grid/grid_model.h"

namespace {

// Shows what the user changed in a record over what was just read for it.
void showPendingRecord(GridTable& grid, int row, const PendingRecord& record, bool contents) {
    for (const auto& [column, text] : record.text)
        grid.model->setCell(row, column, text);
    for (const auto& [column, content] : record.contents) {
        GridColumn& target = grid.column(column);
        grid.model->setCell(row, column,
                            content ? QString::fromLatin1(contentLabel(target.kind)) : QString());
        if (contents) target.blobMem = content;
    }
}

}  // namespace

bool idIsRowid(Database* db, const GridTable& grid) {
    if (!db || !grid.hasIdColumn()) return false;
    // SQLite names the column behind a table's rowid: the ID column itself when it is the rowid's
    // alias. A table without a rowid has none to name.
    const Statement probe(*db, QStringLiteral("SELECT rowid FROM ") + grid.quotedTable() +
                                   QStringLiteral(" LIMIT 0"));
    return probe && probe.origin(0) == grid.column(grid.idColumn()).ColName;
}

RecordKey recordKeyOfRow(const GridTable& grid, int row) {
    return RecordKey::decode(grid.model->rowKey(row));
}

int rowOfKey(const GridTable& grid, const RecordKey& key, int hint) {
    std::string wanted;
    key.encode(wanted);
    return rowOfStoredKey(grid, wanted, hint);
}

int rowOfStoredKey(const GridTable& grid, std::string_view wanted, int hint) {
    const int rows = grid.model->publishedRows();
    if (hint >= 0 && hint < rows && grid.model->rowKey(hint) == wanted) return hint;
    for (int row = 0; row < rows; ++row) {
        if (grid.model->rowKey(row) == wanted) return row;
    }
    return -1;
}

std::vector<int> rowsOfKeys(const GridTable& grid, const std::vector<RecordKey>& keys) {
    std::vector<int> rows(keys.size(), -1);
    // A key asked for twice gets its row twice.
    std::unordered_map<std::string, std::vector<std::size_t>> wanted;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        std::string encoded;
        keys[n].encode(encoded);
        wanted[std::move(encoded)].push_back(n);
    }
    const int count = grid.model->publishedRows();
    for (int row = 0; row < count && !wanted.empty(); ++row) {
        const auto found = wanted.find(std::string(grid.model->rowKey(row)));
        if (found == wanted.end()) continue;
        for (const std::size_t n : found->second)
            rows[n] = row;
        wanted.erase(found);
    }
    return rows;
}

QString fullLoadQuery(const GridTable& grid) {
    QStringList columns;
    for (int k = 0; k < grid.colCount; ++k) {
        columns << (grid.column(k).isBLOB
                        ? QStringLiteral("length(") + grid.quotedColumn(k) + QLatin1Char(')')
                        : grid.quotedColumn(k));
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(" FROM ") + grid.quotedTable();
    // The file gives the rows by their key; any other order is made in memory (sortRows), the
    // same German order whether the rows were just read or were already there.
    if (!grid.orderBy.isEmpty() && grid.hasIdColumn())
        sql += QStringLiteral(" ORDER BY ") + grid.quotedColumn(grid.idColumn());
    return sql;
}

TableLoad::TableLoad(Database* db, GridTable& grid, qint64 helpFromRows)
    : db_(db), grid_(grid), helpFromRows_(helpFromRows) {}

TableLoad::~TableLoad() {
    helper_.reset();
    if (grid_.model->streaming()) grid_.model->endStreaming();
}

// With the ID as the rowid's alias the rows come in chunks along the key, each its own statement:
// between two slices no statement runs, so the file is not held locked and other programs can
// write while the table loads.
bool TableLoad::prepareChunks() {
    if (grid_.orderBy.isEmpty() || !idIsRowid(db_, grid_)) return false;
    const QString limit = QStringLiteral(" LIMIT ") + QString::number(kChunkRows);
    QString next = sql_;
    next.insert(
        next.indexOf(QStringLiteral(" ORDER BY ")),
        QStringLiteral(" WHERE ") + grid_.quotedColumn(grid_.idColumn()) + QStringLiteral(">?"));
    chunkSql_ = next + limit;
    next_ = Statement(*db_, chunkSql_);
    first_ = Statement(*db_, sql_ + limit);
    return next_ && first_;
}

void TableLoad::startHelper() {
    // Once only, after the first screen of rows, which it would slow down.
    if (helperConsidered_ || !chunked_ || !reading_) return;
    helperConsidered_ = true;
    if (estimatedTotal_ < helpFromRows_ || lastTableKey_ <= firstKey_) return;
    // The middle of the ID range, computed without overflow.
    splitKey_ = firstKey_ + static_cast<qint64>((static_cast<quint64>(lastTableKey_) -
                                                 static_cast<quint64>(firstKey_) + 1) /
                                                2);
    if (lastKey_ >= splitKey_) return;
    std::unique_ptr<Database> reader = dbOpenReader(*db_);
    if (!reader) return;
    helper_ = std::make_unique<LoadHelper>(
        std::move(reader), chunkSql_, kChunkRows, splitKey_, grid_.idColumn(),
        std::make_unique<RowReader>(grid_, true), grid_.model->cells().emptyCopy());
}

bool TableLoad::joinHelper(std::chrono::nanoseconds wait) {
    if (!helper_->waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(wait))) return true;
    // Rows read for other columns than the grid has now are of no use.
    if (helper_->succeeded() &&
        helper_->rows().columnCount() == grid_.model->cells().columnCount()) {
        grid_.model->appendStore(std::move(helper_->rows()));
        helper_.reset();
        helped_ = true;
        endReading(std::nullopt);
        return false;
    }
    // Its part is read here, from where it began, waiting for locks as every statement here does.
    helper_.reset();
    firstPartRead_ = false;
    lastKey_ = splitKey_ - 1;
    return true;
}

std::optional<DbError> TableLoad::start() {
    if (!db_) return DbError{0, {}, QStringLiteral("keine Datenbank geöffnet")};
    sql_ = fullLoadQuery(grid_);
    chunked_ = prepareChunks();
    if (!chunked_) first_ = Statement(*db_, sql_);
    if (!first_) return first_.error();
    active_ = &first_;
    reading_ = true;
    const ShortLockWait brief(*db_, kLockLook);
    if (auto failed = stepFirst()) {
        reading_ = false;
        active_ = nullptr;
        first_ = {};
        next_ = {};
        return failed;
    }
    return std::nullopt;
}

// The first step can still fail (a schema changed by another program, a locked or damaged file);
// the grid then keeps its rows. A lock is waited out: the rows come once it goes.
std::optional<DbError> TableLoad::stepFirst() {
    const Statement::Step first = first_.step();
    if (first == Statement::Step::Error) {
        DbError failed = first_.error();
        failed.statement = sql_;
        first_.reset();
        if (failed.isLocked() && retriesLocks_) {
            waitingForLock_ = true;
            return std::nullopt;
        }
        return failed;
    }
    waitingForLock_ = false;
    estimateTotal();
    reader_ = std::make_unique<RowReader>(grid_, true);
    grid_.model->beginStreaming();
    started_ = true;
    if (first == Statement::Step::Done) {
        endReading(std::nullopt);
    } else {
        append();
    }
    return std::nullopt;
}

void TableLoad::append() {
    ++chunkRows_;
    reader_->read(active_->get());
    if (chunked_) {
        // The ID of a chunked table is its rowid, an integer the reader has read already.
        const CellValue& id = reader_->cells()[static_cast<std::size_t>(grid_.idColumn())];
        lastKey_ =
            id.type == CellValue::Type::Integer ? id.integer : active_->int64(grid_.idColumn());
        if (helper_ && lastKey_ >= splitKey_) {
            // The helper reads the records from here on.
            active_->reset();
            active_ = nullptr;
            firstPartRead_ = true;
            return;
        }
    }
    grid_.model->appendRow(reader_->cells(), reader_->key());
}

bool TableLoad::readRow() {
    if (!active_) {
        // The next chunk starts after the last key read.
        next_.reset();
        if (!next_.bind(0, DbValue::fromInteger(lastKey_))) {
            endReading(next_.error());
            return false;
        }
        active_ = &next_;
        chunkRows_ = 0;
    }
    switch (active_->step()) {
        case Statement::Step::Row:
            waitingForLock_ = false;
            append();
            return true;
        case Statement::Step::Error: {
            DbError failed = active_->error();
            failed.statement = sql_;
            // A chunk that could not start for another program's lock starts again later.
            if (failed.isLocked() && retriesLocks_ && chunked_ && chunkRows_ == 0) {
                active_->reset();
                active_ = nullptr;
                waitingForLock_ = true;
                return true;
            }
            endReading(std::move(failed));
            return false;
        }
        case Statement::Step::Done:
            break;
    }
    active_->reset();
    active_ = nullptr;
    if (!chunked_ || chunkRows_ < kChunkRows) {
        if (helper_) {
            // The end of the table before the helper's first record: its part may still hold
            // records written since.
            firstPartRead_ = true;
            return true;
        }
        endReading(std::nullopt);
        return false;
    }
    return true;
}

bool TableLoad::readFor(std::chrono::milliseconds budget) {
    if (!reading_) return false;
    // Another program's lock keeps this slice short; the next one looks again.
    const std::optional<ShortLockWait> brief =
        retriesLocks_ ? std::make_optional<ShortLockWait>(*db_, kLockLook) : std::nullopt;
    if (!started_) {
        if (auto failed = stepFirst()) {
            endReading(std::move(failed));
            return false;
        }
        if (!started_ || !reading_) return reading_;
    }
    // The helper starts after the first screen of rows, which it would slow down; at once for a
    // load that must have every row now.
    if (published_.isValid() || !retriesLocks_) startHelper();
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = budget.count() * 1000000;
    for (;;) {
        if (firstPartRead_) {
            // The rest comes from the helper; while it reads, the slice waits for it.
            if (!joinHelper(
                    std::chrono::nanoseconds(std::max<qint64>(0, limit - clock.nsecsElapsed()))))
                return false;
            if (firstPartRead_) break;
            continue;
        }
        // Reads in small steps between looks at the clock, which costs more than a row.
        for (int n = 0; n < kRowsBetweenClockReads; ++n) {
            if (!readRow()) return false;
            if (!active_) break;
        }
        if (waitingForLock_) return true;
        // A chunk is read to its end before the slice ends, so that no lock outlasts it.
        if (clock.nsecsElapsed() >= limit && (!active_ || !chunked_)) break;
    }
    // The first rows show at once; after that the view hears of new rows now and then, not after
    // every slice: each announcement costs the view a layout, and the user needs only the rows
    // on the screen and a scroll bar that grows.
    if (!published_.isValid() || published_.elapsed() >= kPublishEveryMs) {
        grid_.model->publishAppended();
        published_.start();
    }
    return true;
}

void TableLoad::readAll() {
    // Whoever needs all rows at once waits for a lock as every statement does, and fails after
    // that wait.
    retriesLocks_ = false;
    while (readFor(std::chrono::milliseconds(1000))) {
    }
    retriesLocks_ = true;
}

void TableLoad::finish() {
    readAll();
    arrange();
}

qint64 TableLoad::rowsRead() const {
    if (!started_) return 0;
    return grid_.model->storedRows() + (helper_ ? helper_->rowsRead() : 0);
}

void TableLoad::estimateTotal() {
    // A table with a rowid tells its range at once; counting would read the whole table.
    // (Each of min and max on its own is one look into the b-tree; together in one query they
    // would scan the table.)
    Statement range(*db_, QStringLiteral("SELECT (SELECT min(rowid) FROM %1), "
                                         "(SELECT max(rowid) FROM %1)")
                              .arg(grid_.quotedTable()));
    if (!range || range.step() != Statement::Step::Row || range.type(0) != DbType::Integer) return;
    firstKey_ = range.int64(0);
    lastTableKey_ = range.int64(1);
    estimatedTotal_ = lastTableKey_ - firstKey_ + 1;
}

void TableLoad::endReading(std::optional<DbError> error) {
    helper_.reset();
    active_ = nullptr;
    first_ = {};
    next_ = {};
    reading_ = false;
    waitingForLock_ = false;
    error_ = std::move(error);
    if (started_) grid_.model->endStreaming();
}

void TableLoad::arrange() {
    if (reading_ || arranged_) return;
    arranged_ = true;
    arrangeLoadedRows(grid_);
}

void arrangeLoadedRows(GridTable& grid) {
    showPendingChanges(grid);
    // Any order but the key's is made in memory, once all rows are there.
    const auto order = std::find_if(grid.columns.begin(), grid.columns.end(),
                                    [&](const GridColumn& c) { return c.ColName == grid.orderBy; });
    if (order != grid.columns.end() && (order->ColNr - 1 != grid.idColumn() ||
                                        grid.sortDescending || order->kind != GridKind::Integer))
        sortRows(grid, order->ColNr - 1, grid.sortDescending);
}

std::optional<DbError> DB_to_GRID(Database* db, GridTable& grid) {
    if (!db) return std::nullopt;
    TableLoad load(db, grid);
    if (auto failed = load.start()) return failed;
    load.finish();
    return load.error();
}

void showPendingChanges(GridTable& grid) {
    for (const RecordKey& key : grid.pending.changedKeys()) {
        const int row = rowOfKey(grid, key);
        if (row >= 0) showPendingRecord(grid, row, *grid.pending.find(key), false);
    }
}

void releaseContent(GridTable& grid) {
    for (GridColumn& column : grid.columns) {
        if (column.isBLOB) column.blobMem.reset();
    }
    grid.contentKey.reset();
}

std::optional<DbError> loadGridRow(Database* db, GridTable& grid, const RecordKey& key,
                                   int rowHint) {
    releaseContent(grid);
    if (!db || !grid.hasIdColumn()) return std::nullopt;
    Statement record(*db, QStringLiteral("SELECT ") + grid.colList + QStringLiteral(" FROM ") +
                              grid.quotedTable() + QStringLiteral(" WHERE ") +
                              grid.quotedColumn(grid.idColumn()) + QStringLiteral("=?"));
    if (!record.bind(0, key.value())) return record.error();
    const Statement::Step step = record.step();
    if (step == Statement::Step::Error) return record.error();
    if (step == Statement::Step::Done) return std::nullopt;
    RowReader reader(grid, false);
    reader.read(record.get());
    for (int k = 0; k < grid.colCount; ++k) {
        GridColumn& column = grid.column(k);
        if (!column.isBLOB) continue;
        QByteArray bytes = record.bytes(k);
        column.blobMem.reset();
        if (!bytes.isEmpty()) column.blobMem = std::move(bytes);
    }
    // Every content buffer now belongs to this record.
    grid.contentKey = key;
    // The row keeps the key it was found by; the record's cells replace the row's at once.
    const int row = rowOfKey(grid, key, rowHint);
    if (row < 0) return std::nullopt;
    std::string stored;
    key.encode(stored);
    grid.model->setRow(row, reader.cells(), stored);
    if (const PendingRecord* pending = grid.pending.find(key))
        showPendingRecord(grid, row, *pending, true);
    return std::nullopt;
}
