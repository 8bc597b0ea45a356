#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "database/database.h"
#include "database/table_load.h"

class PgConnection;
class PgCopyParser;
class PgRowReader;

// A full load from a table on a PostgreSQL server in slices, as TableLoad reads a file: the first
// rows show at once, the rest arrive while the window answers the user, and the rows replace the
// grid's when the first one is read; a query that fails leaves the grid as it was.
//
// The rows come through `COPY (query) TO STDOUT` in the server's binary form: the server sends
// them without being asked again, so it reads the table while the grid stores what came. The
// connection runs nothing else until reading has ended.
class PgTableLoad final : public TableLoad {
  public:
    PgTableLoad(PgConnection& connection, LoadTarget target);
    ~PgTableLoad() override;
    PgTableLoad(const PgTableLoad&) = delete;
    PgTableLoad& operator=(const PgTableLoad&) = delete;

    // Starts reading and reads the first rows; the error when the query cannot run.
    std::optional<DbError> start() override;
    // Reads rows for about the given time and shows them; false once reading has ended (all rows
    // read, or reading failed: see error()).
    bool readFor(std::chrono::milliseconds budget) override;
    void readAll() override;
    // After reading: pending changes over the rows, then the grid's order. Once only.
    void arrange() override;

    bool reading() const override { return reading_; }
    bool arranged() const override { return arranged_; }
    // Why reading stopped before the last row; the rows read so far stay.
    const std::optional<DbError>& error() const override { return error_; }
    qint64 rowsRead() const override;
    // The server's estimate of the table's records; 0 if it has none.
    qint64 estimatedTotal() const override { return estimatedTotal_; }

  private:
    static constexpr int kFirstRows = 256;
    static constexpr int kRowsBetweenClockReads = 64;
    static constexpr qint64 kPublishEveryMs = 250;

    // Reads until `rows` records are in or the budget is spent; false once reading has ended.
    bool readRecords(qint64 rows, std::chrono::milliseconds budget);
    void estimateTotal();
    void endReading(std::optional<DbError> error);

    PgConnection& connection_;
    LoadTarget target_;
    QString sql_;
    std::unique_ptr<PgRowReader> reader_;
    std::unique_ptr<PgCopyParser> parser_;
    bool reading_ = false;
    bool started_ = false;
    bool arranged_ = false;
    std::optional<DbError> error_;
    qint64 estimatedTotal_ = 0;
    QElapsedTimer published_;
};

// Replaces all grid rows by the server table's records at once, as DB_to_GRID does for a file.
std::optional<DbError> loadAllFromServer(PgConnection& connection, LoadTarget target);
