#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <memory>

#include "binding/database.h"

struct GridTable;
struct RecordKey;
class RowReader;

// The query of the full load: every configured column, content columns only by their length, so
// that the load never reads their bytes.
QString fullLoadQuery(const GridTable& grid);

// A full load that reads the table in slices: the first rows show at once and the rest arrive
// while the window answers the user. The rows replace the grid's when the first one is read; a
// query that fails leaves the grid as it was. Once all rows are in, changes not yet written show
// over them and the grid's sort order is made in memory.
class TableLoad {
  public:
    TableLoad(Database* db, GridTable& grid);
    ~TableLoad();
    TableLoad(const TableLoad&) = delete;
    TableLoad& operator=(const TableLoad&) = delete;

    // Starts reading; false, with the user told why, when the query cannot run.
    bool start();
    // Reads rows for about the given time and shows them; false once the load has ended (all rows
    // read, or reading failed and the user was told).
    bool readFor(std::chrono::milliseconds budget);
    // Reads the rest at once.
    void finish();

    bool running() const { return running_; }
    qint64 rowsRead() const;
    // How many records the table holds, as far as can be told without reading it; 0 if unknown.
    qint64 estimatedTotal() const { return estimatedTotal_; }

  private:
    static constexpr int kRowsBetweenClockReads = 64;
    static constexpr int kChunkRows = 2048;
    static constexpr qint64 kPublishEveryMs = 250;

    void append();
    void estimateTotal();
    void complete(const QString& stepError);

    Database* db_;
    GridTable& grid_;
    QString sql_;
    Statement first_;
    Statement next_;  // the chunks after the first, from the last key on
    sqlite3_stmt* active_ = nullptr;
    bool chunked_ = false;
    int chunkRows_ = 0;
    qint64 lastKey_ = 0;
    std::unique_ptr<RowReader> reader_;
    bool running_ = false;
    qint64 estimatedTotal_ = 0;
    QElapsedTimer published_;
};

// Replaces all grid rows by the table's records in the grid's sort order. Content columns show
// their label when they hold content; the content itself is not read. Every row keeps its
// record's key as read, and changes not yet written show over what was read.
void DB_to_GRID(Database* db, GridTable& grid);

// Reads one grid row again from its record, and the record's contents into the column buffers;
// changes not yet written show over what was read.
void loadGridRow(Database* db, GridTable& grid, int row);

// Releases the content buffers before another row's contents are loaded.
void releaseContent(GridTable& grid);

// Puts the changes not yet written back over the rows of their records (after a reload).
void showPendingChanges(GridTable& grid);

// True when the grid's ID column is the table's rowid (INTEGER PRIMARY KEY): SQLite then gives a
// new record its key, and rows can be found by it at once.
bool idIsRowid(Database* db, const GridTable& grid);

// The key of the record a grid row shows (a Null key for a row without one), and the row that
// shows a record, or -1.
RecordKey recordKeyOfRow(const GridTable& grid, int row);
int rowOfKey(const GridTable& grid, const RecordKey& key);
