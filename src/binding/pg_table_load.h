#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "binding/database.h"

struct GridTable;
class PgConnection;
class PgRowReader;
class PgResult;

// A full load from a table on a PostgreSQL server in slices, as TableLoad reads a file: the first
// rows show at once, the rest arrive while the window answers the user, and the rows replace the
// grid's when the first batch is read; a query that fails leaves the grid as it was.
//
// The rows come through a cursor in batches, in the server's binary form; the next batch is asked
// for before the last one is stored, so that the server reads while the grid stores. The cursor
// lives in a transaction of its own on the connection, which runs nothing else until reading has
// ended.
class PgTableLoad {
  public:
    PgTableLoad(PgConnection& connection, GridTable& grid);
    ~PgTableLoad();
    PgTableLoad(const PgTableLoad&) = delete;
    PgTableLoad& operator=(const PgTableLoad&) = delete;

    // Starts reading and reads the first rows; the error when the query cannot run.
    std::optional<DbError> start();
    // Reads rows for about the given time and shows them; false once reading has ended (all rows
    // read, or reading failed: see error()).
    bool readFor(std::chrono::milliseconds budget);
    void readAll();
    // After reading: pending changes over the rows, then the grid's order. Once only.
    void arrange();
    void finish();

    bool reading() const { return reading_; }
    bool arranged() const { return arranged_; }
    // Why reading stopped before the last row; the rows read so far stay.
    const std::optional<DbError>& error() const { return error_; }
    qint64 rowsRead() const;
    // The server's estimate of the table's records; 0 if it has none.
    qint64 estimatedTotal() const { return estimatedTotal_; }

  private:
    static constexpr int kFirstRows = 256;
    static constexpr int kBatchRows = 4096;
    static constexpr qint64 kPublishEveryMs = 250;

    bool fetch(int rows);
    // Takes the batch asked for and asks for the next; false once reading has ended.
    bool readBatch();
    void estimateTotal();
    void endReading(std::optional<DbError> error);

    PgConnection& connection_;
    GridTable& grid_;
    QString sql_;
    std::unique_ptr<PgRowReader> reader_;
    bool ownTransaction_ = false;
    bool fetching_ = false;  // a FETCH is sent and its result not taken
    int asked_ = 0;          // the rows it asked for
    bool reading_ = false;
    bool started_ = false;
    bool arranged_ = false;
    std::optional<DbError> error_;
    qint64 estimatedTotal_ = 0;
    QElapsedTimer published_;
};

// Replaces all grid rows by the server table's records at once, as DB_to_GRID does for a file.
std::optional<DbError> loadAllFromServer(PgConnection& connection, GridTable& grid);
