#include "database/sqlite/sqlite_table_load.h"

#include <QStringList>
#include <algorithm>

#include "database/load_helper.h"
#include "database/row_reader.h"
#include "database/sqlite/sqlite_database.h"
#include "database/table_schema.h"
#include "platform/grid/grid_model.h"

bool idIsRowid(Database* db, const TableSchema& schema) {
    if (!db || !schema.hasIdColumn() || !db->hasRowids()) return false;
    // SQLite names the column behind a table's rowid: the ID column itself when it is the rowid's
    // alias. A table without a rowid has none to name.
    const Statement probe(*db, QStringLiteral("SELECT rowid FROM ") + schema.quotedTable() +
                                   QStringLiteral(" LIMIT 0"));
    return probe && probe.origin(0) == schema.column(schema.idColumn()).ColName;
}

QString fullLoadQuery(const TableSchema& schema) {
    QStringList columns;
    for (int k = 0; k < schema.colCount; ++k) {
        columns << (schema.column(k).isBLOB
                        ? QStringLiteral("length(") + schema.quotedColumn(k) + QLatin1Char(')')
                        : schema.quotedColumn(k));
    }
    // A table with a rowid is read along it, the rowid after the grid's columns: in the order the
    // file keeps the records, in chunks (prepareChunks), whatever its primary key.
    const bool alongRowid = !schema.rowidName.isEmpty();
    if (alongRowid) columns << schema.rowidName;
    QString sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(" FROM ") + schema.quotedTable();
    // The file gives the rows by their key; any other order is made in memory (sortRows), the
    // same German order whether the rows were just read or were already there.
    if (!schema.columns.empty() && schema.hasRecordKey())
        sql += QStringLiteral(" ORDER BY ") + (alongRowid ? schema.rowidName : schema.keyList());
    return sql;
}

SqliteTableLoad::SqliteTableLoad(Database* db, LoadTarget target, qint64 helpFromRows)
    : db_(db), target_(std::move(target)), helpFromRows_(helpFromRows) {}

SqliteTableLoad::~SqliteTableLoad() {
    helper_.reset();
    if (target_.rows.streaming()) target_.rows.endStreaming();
}

// With the ID as the rowid's alias the rows come in chunks along the key, each its own statement:
// between two slices no statement runs, so the file is not held locked and other programs can
// write while the table loads.
bool SqliteTableLoad::prepareChunks() {
    const TableSchema& schema = target_.schema;
    const bool alongRowid = !schema.rowidName.isEmpty();
    if (schema.columns.empty() || !schema.hasRecordKey() || !(alongRowid || idIsRowid(db_, schema)))
        return false;
    keyResult_ = alongRowid ? schema.colCount : schema.idColumn();
    const QString limit = QStringLiteral(" LIMIT ") + QString::number(kChunkRows);
    QString next = sql_;
    next.insert(next.indexOf(QStringLiteral(" ORDER BY ")),
                QStringLiteral(" WHERE ") + (alongRowid ? schema.rowidName : schema.keyList()) +
                    QStringLiteral(">?"));
    chunkSql_ = next + limit;
    next_ = Statement(*db_, chunkSql_);
    first_ = Statement(*db_, sql_ + limit);
    return next_ && first_;
}

void SqliteTableLoad::startHelper() {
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
        std::move(reader), chunkSql_, kChunkRows, splitKey_, keyResult_,
        std::make_unique<RowReader>(target_.schema, true), target_.rows.cells().emptyCopy());
}

bool SqliteTableLoad::joinHelper(std::chrono::nanoseconds wait) {
    if (!helper_->waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(wait))) return true;
    // Rows read for other columns than the grid has now are of no use.
    if (helper_->succeeded() &&
        helper_->rows().columnCount() == target_.rows.cells().columnCount()) {
        target_.rows.appendStore(std::move(helper_->rows()));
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

std::optional<DbError> SqliteTableLoad::start() {
    if (!db_) return DbError{kDbNoDatabase, {}, QStringLiteral("keine Datenbank geöffnet")};
    sql_ = fullLoadQuery(target_.schema);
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
std::optional<DbError> SqliteTableLoad::stepFirst() {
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
    reader_ = std::make_unique<RowReader>(target_.schema, true);
    target_.rows.beginStreaming();
    started_ = true;
    if (first == Statement::Step::Done) {
        endReading(std::nullopt);
    } else {
        append();
    }
    return std::nullopt;
}

void SqliteTableLoad::append() {
    ++chunkRows_;
    reader_->read(active_->get());
    if (chunked_) {
        // The key of a chunked table is its rowid, an integer the reader has read already when
        // it is a grid column.
        const auto column = static_cast<std::size_t>(keyResult_);
        const bool shown = column < reader_->cells().size() &&
                           reader_->cells()[column].type == CellValue::Type::Integer;
        lastKey_ = shown ? reader_->cells()[column].integer : active_->int64(keyResult_);
        if (helper_ && lastKey_ >= splitKey_) {
            // The helper reads the records from here on.
            active_->reset();
            active_ = nullptr;
            firstPartRead_ = true;
            return;
        }
    }
    target_.rows.appendRow(reader_->cells(), reader_->key());
}

bool SqliteTableLoad::readRow() {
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

bool SqliteTableLoad::readFor(std::chrono::milliseconds budget) {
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
        target_.rows.publishAppended();
        published_.start();
    }
    return true;
}

void SqliteTableLoad::readAll() {
    // Whoever needs all rows at once waits for a lock as every statement does, and fails after
    // that wait.
    retriesLocks_ = false;
    while (readFor(std::chrono::milliseconds(1000))) {
    }
    retriesLocks_ = true;
}

qint64 SqliteTableLoad::rowsRead() const {
    if (!started_) return 0;
    return target_.rows.storedRows() + (helper_ ? helper_->rowsRead() : 0);
}

void SqliteTableLoad::estimateTotal() {
    // A table with a rowid tells its range at once; counting would read the whole table.
    // (Each of min and max on its own is one look into the b-tree; together in one query they
    // would scan the table.)
    const QString rowid =
        target_.schema.rowidName.isEmpty() ? QStringLiteral("rowid") : target_.schema.rowidName;
    Statement range(*db_, QStringLiteral("SELECT (SELECT min(%2) FROM %1), "
                                         "(SELECT max(%2) FROM %1)")
                              .arg(target_.schema.quotedTable(), rowid));
    if (!range || range.step() != Statement::Step::Row || range.type(0) != DbType::Integer) return;
    firstKey_ = range.int64(0);
    lastTableKey_ = range.int64(1);
    estimatedTotal_ = lastTableKey_ - firstKey_ + 1;
}

void SqliteTableLoad::endReading(std::optional<DbError> error) {
    helper_.reset();
    active_ = nullptr;
    first_ = {};
    next_ = {};
    reading_ = false;
    waitingForLock_ = false;
    error_ = std::move(error);
    if (started_) target_.rows.endStreaming();
}

void SqliteTableLoad::arrange() {
    if (reading_ || arranged_) return;
    arranged_ = true;
    if (target_.arrange) target_.arrange();
}
