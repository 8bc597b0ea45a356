#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "database/database.h"
#include "database/table_load.h"

struct TableSchema;
class LoadHelper;
class RowReader;

// The full load of a file's table in slices (see TableLoad).
//
// A large table read along its rowid is read in two parts at once: the load reads the first half
// in slices, a LoadHelper the second half beside it; its rows follow the first half's at once.
// The query of the full load: every configured column, content columns only by their length, so
// that the load never reads their bytes.
QString fullLoadQuery(const TableSchema& schema);
// True when the grid's ID column is the table's rowid (INTEGER PRIMARY KEY): SQLite then gives a
// new record its key, and rows can be found by it at once.
bool idIsRowid(Database* db, const TableSchema& schema);

class SqliteTableLoad final : public TableLoad {
  public:
    static constexpr qint64 kHelpFromRows = 100000;

    // helpFromRows: from how many records on the second half is read beside the first.
    SqliteTableLoad(Database* db, LoadTarget target, qint64 helpFromRows = kHelpFromRows);
    ~SqliteTableLoad() override;
    SqliteTableLoad(const SqliteTableLoad&) = delete;
    SqliteTableLoad& operator=(const SqliteTableLoad&) = delete;

    // Starts reading; the error when the query cannot run (the grid then keeps its rows).
    std::optional<DbError> start() override;
    // Reads rows for about the given time and shows them; false once reading has ended (all rows
    // read, or reading failed: see error()).
    bool readFor(std::chrono::milliseconds budget) override;
    // Reads the rest at once.
    void readAll() override;
    // After reading: pending changes over the rows, then the grid's order. Once only.
    void arrange() override;

    bool reading() const override { return reading_; }
    // Reading waits for another program's lock on the file.
    bool waitingForLock() const override { return waitingForLock_; }
    // Whether a helper read the second half.
    bool helped() const { return helped_; }
    bool arranged() const override { return arranged_; }
    // Why reading stopped before the last row; the rows read so far stay.
    const std::optional<DbError>& error() const override { return error_; }
    qint64 rowsRead() const override;
    // How many records the table holds, as far as can be told without reading it; 0 if unknown.
    qint64 estimatedTotal() const override { return estimatedTotal_; }

  private:
    static constexpr int kRowsBetweenClockReads = 64;
    static constexpr int kChunkRows = 2048;
    static constexpr qint64 kPublishEveryMs = 250;

    // How long a slice waits for another program's lock before it gives the window back.
    static constexpr std::chrono::milliseconds kLockLook{20};

    bool prepareChunks();
    std::optional<DbError> stepFirst();
    // Starts the helper for the second half of the ID range, when the table is large enough.
    void startHelper();
    // The first half is read: takes the helper's rows once it has read them all (false: reading
    // has ended), or reads its part here after it failed (true). Waits at most `wait`.
    bool joinHelper(std::chrono::nanoseconds wait);
    // The step of one row; false once reading has ended.
    bool readRow();
    void append();
    void estimateTotal();
    void endReading(std::optional<DbError> error);

    Database* db_;
    LoadTarget target_;
    QString sql_;
    Statement first_;
    Statement next_;  // the chunks after the first, from the last key on
    Statement* active_ = nullptr;
    bool chunked_ = false;
    int chunkRows_ = 0;
    qint64 lastKey_ = 0;
    int keyResult_ = 0;  // the result column of the rowid the chunks go along
    std::unique_ptr<RowReader> reader_;
    bool reading_ = false;
    bool started_ = false;  // the first row (or the end) is read: the grid's rows are replaced
    bool waitingForLock_ = false;
    bool retriesLocks_ = true;
    bool arranged_ = false;
    std::optional<DbError> error_;
    qint64 estimatedTotal_ = 0;
    qint64 helpFromRows_;
    QString chunkSql_;
    qint64 firstKey_ = 0;
    qint64 lastTableKey_ = 0;
    std::unique_ptr<LoadHelper> helper_;
    qint64 splitKey_ = 0;         // the helper reads from this ID on
    bool firstPartRead_ = false;  // every record before splitKey_ is in
    bool helperConsidered_ = false;
    bool helped_ = false;
    QElapsedTimer published_;
};
