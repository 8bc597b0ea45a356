/*
 * Streams a server table into the grid through a cursor, one batch at a time. start learns the
 * column types, opens a transaction if none is open, declares the cursor and stores the first
 * rows; readFor then takes batch after batch until its time is up. After a full batch the next
 * FETCH is already under way while the rows are stored, so the connection can run nothing else
 * until that result is taken. endReading takes what is outstanding and ends the cursor, and only
 * then does arrange do its work.
 */
#include "binding/pg_table_load.h"

#include <libpq-fe.h>

#include "binding/grid_table.h"
#include "binding/pg_connection.h"
#include "binding/pg_row_reader.h"
#include "binding/row_loading.h"
#include "platform/grid/grid_model.h"

namespace {

const QString kCursor = QStringLiteral("gridedit_load");

}  // namespace

PgTableLoad::PgTableLoad(PgConnection& connection, GridTable& grid)
    : connection_(connection), grid_(grid) {}

// An abandoned load still has to take its outstanding result and end its transaction, or the
// connection would stay busy.
PgTableLoad::~PgTableLoad() {
    if (reading_) endReading(std::nullopt);
}

std::optional<DbError> PgTableLoad::start() {
    // The columns' types on the server decide how each is read.
    const PgResult shape =
        connection_.exec(QStringLiteral("SELECT ") + grid_.colList + QStringLiteral(" FROM ") +
                             grid_.quotedTable() + QStringLiteral(" LIMIT 0"),
                         {}, true);
    if (!shape.ok()) return connection_.lastError();
    PgColumnTypes types;
    for (int k = 0; k < shape.columns(); ++k)
        types.push_back(PQftype(shape.get(), k));
    sql_ = pgFullLoadQuery(grid_, types);

    // A cursor lives in a transaction; inside the caller's one it lives in that.
    ownTransaction_ = PQtransactionStatus(connection_.handle()) == PQTRANS_IDLE;
    // Ending a transaction the caller opened would commit the caller's work too, so this flag
    // decides in endReading between COMMIT and CLOSE.
    if (ownTransaction_) {
        if (auto failed = connection_.execute(QStringLiteral("BEGIN READ ONLY"))) {
            ownTransaction_ = false;
            return failed;
        }
    }
    reading_ = true;
    // The estimate is asked for before the first FETCH is sent, while the connection is still free
    // to run a query.
    estimateTotal();
    if (auto failed = connection_.execute(
            QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR ").arg(kCursor) + sql_)) {
        failed->statement = sql_;
        endReading(std::nullopt);
        return failed;
    }
    if (!fetch(kFirstRows)) {
        DbError failed = connection_.lastError();
        endReading(std::nullopt);
        return failed;
    }
    const PgResult first = connection_.receive();
    fetching_ = false;
    if (!first.ok()) {
        DbError failed = connection_.lastError();
        failed.statement = sql_;
        endReading(std::nullopt);
        return failed;
    }
    // The grid's rows are replaced only now that the query has given its first rows.
    reader_ = std::make_unique<PgRowReader>(grid_, first);
    grid_.model->beginStreaming();
    started_ = true;
    const bool more = first.rows() == asked_ && fetch(kBatchRows);
    for (int row = 0; row < first.rows(); ++row) {
        reader_->read(first, row);
        grid_.model->appendRow(reader_->cells(), reader_->key());
    }
    if (!more) {
        endReading(first.rows() == asked_ ? std::make_optional(connection_.lastError())
                                          : std::nullopt);
        // A table with fewer than 256 rows is complete here: reading_ is already false and the
        // next readFor returns at once.
        return std::nullopt;
    }
    // The first rows show at once.
    grid_.model->publishAppended();
    published_.start();
    return std::nullopt;
}

bool PgTableLoad::fetch(int rows) {
    asked_ = rows;
    fetching_ =
        connection_.send(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(rows).arg(kCursor), true);
    return fetching_;
}

bool PgTableLoad::readBatch() {
    const PgResult batch = connection_.receive();
    fetching_ = false;
    if (!batch.ok()) {
        DbError failed = connection_.lastError();
        failed.statement = sql_;
        endReading(std::move(failed));
        return false;
    }
    // A full batch may have more behind it: the server reads them while these are stored.
    const bool full = batch.rows() == asked_;
    // A batch of 4096 rows sends another FETCH; if the table ended exactly there, that one comes
    // back with 0 rows and ends the reading. A batch of 4000 rows ends it now.
    const bool more = full && fetch(kBatchRows);
    for (int row = 0; row < batch.rows(); ++row) {
        reader_->read(batch, row);
        grid_.model->appendRow(reader_->cells(), reader_->key());
    }
    if (!more) {
        // A full batch without a next one means that the FETCH could not be sent, which is an
        // error; a short batch is the normal end.
        endReading(full ? std::make_optional(connection_.lastError()) : std::nullopt);
        return false;
    }
    return true;
}

bool PgTableLoad::readFor(std::chrono::milliseconds budget) {
    if (!reading_) return false;
    QElapsedTimer clock;
    clock.start();
    // At least one batch is read whatever the budget, and the clock is looked at only between
    // batches, so a call can run over by one batch.
    do {
        if (!readBatch()) return false;
    } while (clock.elapsed() < budget.count());
    // The view hears of new rows now and then: each announcement costs it a layout.
    if (published_.elapsed() >= kPublishEveryMs) {
        grid_.model->publishAppended();
        published_.start();
    }
    return true;
}

void PgTableLoad::readAll() {
    while (readFor(std::chrono::milliseconds(1000))) {
    }
}

void PgTableLoad::arrange() {
    if (reading_ || arranged_) return;
    arranged_ = true;
    arrangeLoadedRows(grid_);
}

void PgTableLoad::finish() {
    readAll();
    arrange();
}

// Until the first batch has come the model still holds the old rows, which must not be counted.
qint64 PgTableLoad::rowsRead() const { return started_ ? grid_.model->storedRows() : 0; }

void PgTableLoad::estimateTotal() {
    // The planner's count, kept by ANALYZE and VACUUM; counting would read the whole table.
    const PgResult estimate =
        connection_.exec(QStringLiteral("SELECT reltuples::bigint FROM pg_class WHERE oid = "
                                        "$1::regclass"),
                         {DbValue::fromText(grid_.quotedTable())});
    // A table never analyzed can report -1, which becomes 0, the mark for no estimate.
    if (estimate.ok() && estimate.rows() == 1 && !estimate.isNull(0, 0))
        estimatedTotal_ =
            std::max<qint64>(0, QByteArray(estimate.value(0, 0).data(),
                                           static_cast<qsizetype>(estimate.value(0, 0).size()))
                                    .toLongLong());
}

void PgTableLoad::endReading(std::optional<DbError> error) {
    if (fetching_) {
        connection_.receive();
        fetching_ = false;
    }
    // A broken connection has no transaction left to end; the next use opens it anew.
    if (connection_.connected()) {
        if (ownTransaction_) {
            connection_.execute(QStringLiteral("COMMIT"));
        } else {
            connection_.execute(QStringLiteral("CLOSE ") + kCursor);
        }
    }
    ownTransaction_ = false;
    reader_.reset();
    reading_ = false;
    error_ = std::move(error);
    // A load that failed before beginStreaming has not touched the model's rows and has no
    // streaming to end.
    if (started_) grid_.model->endStreaming();
}

// A failure in start leaves the old rows; a later one is returned by error() with the rows read so
// far kept and arranged.
std::optional<DbError> loadAllFromServer(PgConnection& connection, GridTable& grid) {
    PgTableLoad load(connection, grid);
    if (auto failed = load.start()) return failed;
    load.finish();
    return load.error();
}
