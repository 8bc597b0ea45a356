#include "database/postgres/pg_table_load.h"

#include <libpq-fe.h>

#include <algorithm>
#include <limits>

#include "database/postgres/pg_connection.h"
#include "database/postgres/pg_copy_parser.h"
#include "database/postgres/pg_row_reader.h"
#include "database/table_schema.h"
#include "platform/grid/grid_model.h"

namespace {

// The types of the columns a query gives, by asking for none of its rows; none when it fails.
std::optional<PgColumnTypes> resultTypes(PgConnection& connection, const QString& query) {
    const PgResult shape = connection.exec(query + QStringLiteral(" LIMIT 0"), {}, true);
    if (!shape.ok()) return std::nullopt;
    PgColumnTypes types;
    for (int k = 0; k < shape.columns(); ++k)
        types.push_back(PQftype(shape.get(), k));
    return types;
}

}  // namespace

PgTableLoad::PgTableLoad(PgConnection& connection, LoadTarget target)
    : connection_(connection), target_(std::move(target)) {}

PgTableLoad::~PgTableLoad() {
    if (reading_) endReading(std::nullopt);
}

std::optional<DbError> PgTableLoad::start() {
    // The columns' types on the server decide how each is read.
    const auto tableTypes =
        resultTypes(connection_, QStringLiteral("SELECT ") + target_.schema.colList +
                                     QStringLiteral(" FROM ") + target_.schema.quotedTable());
    if (!tableTypes) return connection_.lastError();
    sql_ = pgFullLoadQuery(target_.schema, *tableTypes);
    const auto loadTypes = resultTypes(connection_, sql_);
    if (!loadTypes) return connection_.lastError();
    estimateTotal();
    if (!connection_.startCopyOut(QStringLiteral("COPY (") + sql_ +
                                  QStringLiteral(") TO STDOUT (FORMAT binary)"))) {
        DbError failed = connection_.lastError();
        failed.statement = sql_;
        return failed;
    }
    reader_ = std::make_unique<PgRowReader>(target_.schema, *loadTypes);
    parser_ = std::make_unique<PgCopyParser>(target_.schema.colCount);
    reading_ = true;
    // The first rows show at once; a query that fails before its first row leaves the grid.
    if (!readRecords(kFirstRows, std::chrono::milliseconds(500))) {
        if (!started_ && error_) {
            DbError failed = *error_;
            error_.reset();
            return failed;
        }
        return std::nullopt;
    }
    if (started_) {
        target_.rows.publishAppended();
        published_.start();
    }
    return std::nullopt;
}

bool PgTableLoad::readRecords(qint64 rows, std::chrono::milliseconds budget) {
    QElapsedTimer clock;
    clock.start();
    qint64 read = 0;
    for (;;) {
        switch (parser_->next()) {
            case PgCopyParser::Next::Record:
                if (!started_) {
                    // The grid's rows are replaced only now that the query gives rows.
                    target_.rows.beginStreaming();
                    started_ = true;
                }
                reader_->read(parser_->fields());
                target_.rows.appendRow(reader_->cells(), reader_->key());
                if (++read >= rows) return true;
                if (read % kRowsBetweenClockReads == 0 && clock.elapsed() >= budget.count())
                    return true;
                continue;
            case PgCopyParser::Next::Malformed:
                endReading(DbError{kDbMalformedAnswer, sql_,
                                   QStringLiteral("Der Server hat unerwartete Daten geschickt.")});
                return false;
            case PgCopyParser::Next::NeedMore:
            case PgCopyParser::Next::End:
                break;
        }
        const char* piece = nullptr;
        const int length = connection_.readCopy(&piece);
        if (length > 0) {
            parser_->feed({piece, static_cast<std::size_t>(length)});
            continue;
        }
        if (length == 0) {
            // Nothing has arrived yet: wait for it, as long as the slice lasts.
            const qint64 left = budget.count() - clock.elapsed();
            if (left <= 0) return true;
            connection_.waitForInput(std::chrono::milliseconds(left));
            continue;
        }
        if (!started_ && length == -1) {
            // A table without records: the grid is emptied all the same.
            target_.rows.beginStreaming();
            started_ = true;
        }
        std::optional<DbError> failed;
        if (length == -2) {
            failed = connection_.lastError();
            failed->statement = sql_;
        }
        endReading(std::move(failed));
        return false;
    }
}

bool PgTableLoad::readFor(std::chrono::milliseconds budget) {
    if (!reading_) return false;
    if (!readRecords(std::numeric_limits<qint64>::max(), budget)) return false;
    // The view hears of new rows now and then: each announcement costs it a layout.
    if (started_ && (!published_.isValid() || published_.elapsed() >= kPublishEveryMs)) {
        target_.rows.publishAppended();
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
    if (target_.arrange) target_.arrange();
}

qint64 PgTableLoad::rowsRead() const { return started_ ? target_.rows.storedRows() : 0; }

void PgTableLoad::estimateTotal() {
    // The planner's count, kept by ANALYZE and VACUUM; counting would read the whole table.
    const PgResult estimate =
        connection_.exec(QStringLiteral("SELECT reltuples::bigint FROM pg_class WHERE oid = "
                                        "$1::regclass"),
                         {DbValue::fromText(target_.schema.quotedTable())});
    if (!estimate.ok() || estimate.rows() != 1 || estimate.isNull(0, 0)) return;
    const std::string_view count = estimate.value(0, 0);
    estimatedTotal_ = std::max<qint64>(
        0, QByteArray(count.data(), static_cast<qsizetype>(count.size())).toLongLong());
}

void PgTableLoad::endReading(std::optional<DbError> error) {
    // A load left before its end stops the server sending.
    if (connection_.copying()) connection_.cancelCopy();
    reader_.reset();
    parser_.reset();
    reading_ = false;
    error_ = std::move(error);
    if (started_) target_.rows.endStreaming();
}

std::optional<DbError> loadAllFromServer(PgConnection& connection, LoadTarget target) {
    PgTableLoad load(connection, std::move(target));
    if (auto failed = load.start()) return failed;
    load.finish();
    return load.error();
}
