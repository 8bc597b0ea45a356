#include "binding/row_loading.h"

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "binding/database.h"
#include "binding/dates.h"
#include "binding/grid_table.h"
#include "binding/row_order.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_model.h"

namespace {

// Shows the busy cursor for as long as a load runs.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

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

enum class CellSource { Text, Date, ContentLength, Content };

// Turns one result row into the cell texts of a grid row and its key, the same way for the full
// load and the single-row load. The texts stay valid until the next step of the statement.
class RowReader {
  public:
    RowReader(const GridTable& grid, bool contentsAsLength) {
        const auto count = static_cast<std::size_t>(grid.colCount);
        sources_.resize(count);
        labels_.resize(count);
        cells_.resize(count);
        dates_.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const GridColumn& column = grid.column(static_cast<int>(k));
            sources_[k] = column.isBLOB
                              ? (contentsAsLength ? CellSource::ContentLength : CellSource::Content)
                          : column.kind == GridKind::Date ? CellSource::Date
                                                          : CellSource::Text;
            labels_[k] = contentLabel(column.kind);
        }
        idColumn_ = grid.idColumn();
    }

    void read(sqlite3_stmt* row) {
        // The key first: its storage class is only known before the text is read.
        if (idColumn_ >= 0) RecordKey::encodeColumn(row, idColumn_, key_);
        for (std::size_t k = 0; k < sources_.size(); ++k) {
            const int column = static_cast<int>(k);
            switch (sources_[k]) {
                case CellSource::Text:
                    cells_[k] = text(row, column);
                    break;
                case CellSource::Date:
                    cells_[k] = dateCell(row, column, dates_[k]);
                    break;
                case CellSource::ContentLength:
                    cells_[k] =
                        sqlite3_column_int64(row, column) > 0 ? labels_[k] : std::string_view();
                    break;
                case CellSource::Content:
                    cells_[k] =
                        sqlite3_column_bytes(row, column) > 0 ? labels_[k] : std::string_view();
                    break;
            }
        }
    }

    std::span<const std::string_view> cells() const { return cells_; }
    std::string_view key() const { return key_; }

  private:
    // Dates are whole seconds; NULL and -1 are no date. A value of another kind (a text another
    // program wrote) is shown as it is stored.
    static std::string_view text(sqlite3_stmt* row, int column) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
        if (!bytes) return {};
        return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(row, column))};
    }

    static std::string_view dateCell(sqlite3_stmt* row, int column,
                                     std::array<char, kDateCharsCapacity>& buffer) {
        switch (sqlite3_column_type(row, column)) {
            case SQLITE_INTEGER:
                return {buffer.data(), static_cast<std::size_t>(dateToChars(
                                           sqlite3_column_int64(row, column), buffer.data()))};
            case SQLITE_NULL:
                return {};
            default:
                return text(row, column);
        }
    }

    std::vector<CellSource> sources_;
    std::vector<std::string_view> labels_;
    std::vector<std::string_view> cells_;
    std::vector<std::array<char, kDateCharsCapacity>> dates_;
    std::string key_;
    int idColumn_ = -1;
};

bool idIsRowid(Database* db, const GridTable& grid) {
    if (!db || !grid.hasIdColumn()) return false;
    // SQLite names the column behind a table's rowid: the ID column itself when it is the rowid's
    // alias. A table without a rowid has none to name.
    const Statement probe = dbPrepareOwned(
        *db, QStringLiteral("SELECT rowid FROM ") + grid.table + QStringLiteral(" LIMIT 0"));
    if (!probe) return false;
    const char* origin = sqlite3_column_origin_name(probe.get(), 0);
    return origin && QString::fromUtf8(origin) == grid.column(grid.idColumn()).ColName;
}

RecordKey recordKeyOfRow(const GridTable& grid, int row) {
    return RecordKey::decode(grid.model->rowKey(row));
}

int rowOfKey(const GridTable& grid, const RecordKey& key) {
    std::string wanted;
    key.encode(wanted);
    for (int row = 0; row < grid.model->rowCount(); ++row) {
        if (grid.model->rowKey(row) == wanted) return row;
    }
    return -1;
}

QString fullLoadQuery(const GridTable& grid) {
    QStringList columns;
    for (const GridColumn& column : grid.columns) {
        columns << (column.isBLOB ? QStringLiteral("length(") + column.ColName + QLatin1Char(')')
                                  : column.ColName);
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(" FROM ") + grid.table;
    // The file gives the rows by their key; any other order is made in memory (sortRows), the
    // same German order whether the rows were just read or were already there.
    if (!grid.orderBy.isEmpty() && grid.hasIdColumn())
        sql += QStringLiteral(" ORDER BY ") + grid.column(grid.idColumn()).ColName;
    return sql;
}

TableLoad::TableLoad(Database* db, GridTable& grid) : db_(db), grid_(grid) {}

TableLoad::~TableLoad() {
    if (grid_.model->streaming()) grid_.model->endStreaming();
}

bool TableLoad::start() {
    if (!db_) return false;
    sql_ = fullLoadQuery(grid_);
    // With the ID as the rowid's alias the rows come in chunks along the key, each its own
    // statement: between two slices no statement runs, so the file is not held locked and other
    // programs can write while the table loads.
    chunked_ = !grid_.orderBy.isEmpty() && idIsRowid(db_, grid_);
    if (chunked_) {
        const QString limit = QStringLiteral(" LIMIT ") + QString::number(kChunkRows);
        QString next = sql_;
        next.insert(next.indexOf(QStringLiteral(" ORDER BY ")),
                    QStringLiteral(" WHERE ") + grid_.column(grid_.idColumn()).ColName +
                        QStringLiteral(">?"));
        next_ = dbPrepareOwned(*db_, next + limit);
        first_ = dbPrepareOwned(*db_, sql_ + limit);
        chunked_ = next_ && first_;
    }
    if (!chunked_) first_ = dbPrepareOwned(*db_, sql_);
    if (!first_) {
        showMessage(QStringLiteral("Fehler Query"), sql_ + QLatin1Char('\n') + dbErrorText(*db_));
        return false;
    }
    // The first step can still fail (a schema changed by another program, a locked or damaged
    // file); the grid then keeps its rows.
    active_ = first_.get();
    const int first = sqlite3_step(active_);
    if (first != SQLITE_ROW && first != SQLITE_DONE) {
        showMessage(QStringLiteral("Fehler Query"),
                    sql_ + QLatin1Char('\n') + QString::fromUtf8(sqlite3_errmsg(db_->handle())));
        active_ = nullptr;
        first_.finalize();
        next_.finalize();
        return false;
    }
    estimateTotal();
    reader_ = std::make_unique<RowReader>(grid_, true);
    grid_.model->beginStreaming();
    running_ = true;
    if (first == SQLITE_DONE) {
        complete(QString());
    } else {
        append();
    }
    return true;
}

void TableLoad::append() {
    if (chunked_) lastKey_ = sqlite3_column_int64(active_, grid_.idColumn());
    ++chunkRows_;
    reader_->read(active_);
    grid_.model->appendRow(reader_->cells(), reader_->key());
}

bool TableLoad::readFor(std::chrono::milliseconds budget) {
    if (!running_) return false;
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = budget.count() * 1000000;
    for (;;) {
        if (!active_) {
            // The next chunk starts after the last key read.
            sqlite3_reset(next_.get());
            if (const int rc = sqlite3_bind_int64(next_.get(), 1, lastKey_); rc != SQLITE_OK) {
                complete(QString::fromUtf8(sqlite3_errstr(rc)));
                return false;
            }
            active_ = next_.get();
            chunkRows_ = 0;
        }
        // Reads in small steps between looks at the clock, which costs more than a row.
        for (int n = 0; n < kRowsBetweenClockReads; ++n) {
            const int rc = sqlite3_step(active_);
            if (rc == SQLITE_ROW) {
                append();
                continue;
            }
            if (rc != SQLITE_DONE) {
                complete(QString::fromUtf8(sqlite3_errmsg(db_->handle())));
                return false;
            }
            sqlite3_reset(active_);
            active_ = nullptr;
            if (!chunked_ || chunkRows_ < kChunkRows) {
                complete(QString());
                return false;
            }
            break;
        }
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

void TableLoad::finish() {
    while (readFor(std::chrono::milliseconds(1000))) {
    }
}

qint64 TableLoad::rowsRead() const { return grid_.model->storedRows(); }

void TableLoad::estimateTotal() {
    // A table with a rowid tells its range at once; counting would read the whole table.
    // (Each of min and max on its own is one look into the b-tree; together in one query they
    // would scan the table.)
    const Statement range =
        dbPrepareOwned(*db_, QStringLiteral("SELECT (SELECT max(rowid) FROM %1) - "
                                            "(SELECT min(rowid) FROM %1) + 1")
                                 .arg(grid_.table));
    if (range && sqlite3_step(range.get()) == SQLITE_ROW)
        estimatedTotal_ = sqlite3_column_int64(range.get(), 0);
}

void TableLoad::complete(const QString& stepError) {
    active_ = nullptr;
    first_.finalize();
    next_.finalize();
    running_ = false;
    grid_.model->endStreaming();
    showPendingChanges(grid_);
    // Any order but the key's is made in memory, once all rows are there.
    const auto order =
        std::find_if(grid_.columns.begin(), grid_.columns.end(),
                     [&](const GridColumn& c) { return c.ColName == grid_.orderBy; });
    if (order != grid_.columns.end() && (order->ColNr - 1 != grid_.idColumn() ||
                                         grid_.sortDescending || order->kind != GridKind::Integer))
        sortRows(grid_, order->ColNr - 1, grid_.sortDescending);
    // A failure part-way keeps the rows read so far, but is not passed off as the whole table.
    if (!stepError.isEmpty())
        showMessage(QStringLiteral("Fehler Query"), sql_ + QLatin1Char('\n') + stepError);
}

void DB_to_GRID(Database* db, GridTable& grid) {
    if (!db) return;
    const BusyCursor busy;
    TableLoad load(db, grid);
    if (load.start()) load.finish();
}

void showPendingChanges(GridTable& grid) {
    for (const RecordKey& key : grid.pending.changedKeys()) {
        const int row = rowOfKey(grid, key);
        if (row >= 0) showPendingRecord(grid, row, *grid.pending.find(key), false);
    }
}

void releaseContent(GridTable& grid) {
    if (grid.actRow == -1) return;
    for (GridColumn& column : grid.columns) {
        if (column.isBLOB) column.blobMem.reset();
    }
    grid.contentKey.reset();
}

void loadGridRow(Database* db, GridTable& grid, int row) {
    releaseContent(grid);
    if (!db || !grid.hasIdColumn() || row < 0 || row >= grid.model->rowCount()) return;
    const RecordKey key = recordKeyOfRow(grid, row);
    const QString sql = QStringLiteral("SELECT ") + grid.colList + QStringLiteral(" FROM ") +
                        grid.table + QStringLiteral(" WHERE ") +
                        grid.column(grid.idColumn()).ColName + QStringLiteral("=?");
    dbBind(*db, 0, key.value());
    if (!dbPrepare(*db, sql)) {
        showMessage(QStringLiteral("loadGridRow"), dbErrorText(*db));
        return;
    }
    if (dbStep(*db)) {
        RowReader reader(grid, false);
        reader.read(db->current());
        for (int k = 0; k < grid.colCount; ++k) {
            GridColumn& column = grid.column(k);
            if (!column.isBLOB) continue;
            const qint64 size = dbSize(*db, k);
            column.blobMem.reset();
            if (size <= 0) continue;
            ContentBuffer buffer(size, Qt::Uninitialized);
            if (dbBytes(*db, k, buffer.data(), size)) column.blobMem = std::move(buffer);
        }
        // The row keeps the key it was found by; the record's cells replace the row's at once.
        std::string stored;
        key.encode(stored);
        grid.model->setRow(row, reader.cells(), stored);
        // Every content buffer now belongs to this record.
        grid.contentKey = key;
        if (const PendingRecord* pending = grid.pending.find(key))
            showPendingRecord(grid, row, *pending, true);
    }
    const QString stepError = dbStepError(*db);
    dbFinish(*db);
    if (!stepError.isEmpty()) showMessage(QStringLiteral("loadGridRow"), stepError);
}
