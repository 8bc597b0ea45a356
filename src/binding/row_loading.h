#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "binding/database.h"

struct GridTable;
struct RecordKey;
class LoadHelper;
class RowReader;

// The query of the full load: every configured column, content columns only by their length, so
// that the load never reads their bytes.
QString fullLoadQuery(const GridTable& grid);

// A full load that reads the table in slices: the first rows show at once and the rest arrive
// while the window answers the user. The rows replace the grid's when the first one is read; a
// query that fails leaves the grid as it was.
//
// Reading only ever appends rows, so that a row the user works with stays where it is. What moves
// rows comes after the last row, in arrange(): changes not yet written show over the rows read and
// the grid's sort order is made in memory. The owner calls it when nothing holds a row.
//
// A large table read along its rowid is read in two parts at once: the load reads the first half
// in slices, a LoadHelper the second half beside it; its rows follow the first half's at once.
class TableLoad {
  public:
    static constexpr qint64 kHelpFromRows = 100000;

    // helpFromRows: from how many records on the second half is read beside the first.
    TableLoad(Database* db, GridTable& grid, qint64 helpFromRows = kHelpFromRows);
    ~TableLoad();
    TableLoad(const TableLoad&) = delete;
    TableLoad& operator=(const TableLoad&) = delete;

    // Starts reading; the error when the query cannot run (the grid then keeps its rows).
    std::optional<DbError> start();
    // Reads rows for about the given time and shows them; false once reading has ended (all rows
    // read, or reading failed: see error()).
    bool readFor(std::chrono::milliseconds budget);
    // Reads the rest at once.
    void readAll();
    // After reading: pending changes over the rows, then the grid's order. Once only.
    void arrange();
    // Reads the rest and arranges the rows.
    void finish();

    bool reading() const { return reading_; }
    // Reading waits for another program's lock on the file.
    bool waitingForLock() const { return waitingForLock_; }
    // Whether a helper read the second half.
    bool helped() const { return helped_; }
    bool arranged() const { return arranged_; }
    // Why reading stopped before the last row; the rows read so far stay.
    const std::optional<DbError>& error() const { return error_; }
    qint64 rowsRead() const;
    // How many records the table holds, as far as can be told without reading it; 0 if unknown.
    qint64 estimatedTotal() const { return estimatedTotal_; }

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
    GridTable& grid_;
    QString sql_;
    Statement first_;
    Statement next_;  // the chunks after the first, from the last key on
    Statement* active_ = nullptr;
    bool chunked_ = false;
    int chunkRows_ = 0;
    qint64 lastKey_ = 0;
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

// Replaces all grid rows by the table's records in the grid's sort order, at once. Content
// columns show their label when they hold content; the content itself is not read. Every row
// keeps its record's key as read, and changes not yet written show over what was read.
std::optional<DbError> DB_to_GRID(Database* db, GridTable& grid);

// Reads a record again into its row, and its contents into the column buffers; changes not yet
// written show over what was read. The row is found by the key (rowHint is tried first). A record
// the file no longer holds leaves the row as it is and no contents loaded.
std::optional<DbError> loadGridRow(Database* db, GridTable& grid, const RecordKey& key,
                                   int rowHint = -1);

// Releases the content buffers before another record's contents are loaded.
void releaseContent(GridTable& grid);

// Puts the changes not yet written back over the rows of their records (after a reload).
void showPendingChanges(GridTable& grid);

// After a load in the key's order: the changes not yet written over the rows read, then the
// grid's order made in memory.
void arrangeLoadedRows(GridTable& grid);

// True when the grid's ID column is the table's rowid (INTEGER PRIMARY KEY): SQLite then gives a
// new record its key, and rows can be found by it at once.
bool idIsRowid(Database* db, const GridTable& grid);

// The key of the record a grid row shows (a Null key for a row without one).
RecordKey recordKeyOfRow(const GridTable& grid, int row);
// The row that shows a record now, or -1. The hint, a row the record stood in before, is looked
// at first; it is used only when its key is the record's.
int rowOfKey(const GridTable& grid, const RecordKey& key, int hint = -1);
// The same for a key in the compact form a row keeps (GridModel::rowKey).
int rowOfStoredKey(const GridTable& grid, std::string_view stored, int hint = -1);
// The rows of many records at once (-1 for a record without a row), in one pass over the rows.
std::vector<int> rowsOfKeys(const GridTable& grid, const std::vector<RecordKey>& keys);
