#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/grid/cell_store.h"

class Database;
class RowReader;

// The later part of a full load, read on a thread and a read-only connection of its own while the
// load reads the part before it: a large table loads in about half the time on two cores. It
// reads in chunks along the ID (the table's rowid), each its own statement, as the load does,
// into a store of its own that the load takes over at once when both parts are read.
//
// It meets no lock: a chunk that finds the file locked, or any other failure, ends it, and the
// load reads the part itself, waiting for locks as it always does.
class LoadHelper {
  public:
    // Reads the records whose ID is firstKey or more with chunkSql (the load's query with
    // "WHERE ID > ?" and a LIMIT of chunkRows), each as `reader` reads it, into `rows`.
    LoadHelper(std::unique_ptr<Database> db, const QString& chunkSql, int chunkRows,
               qint64 firstKey, int idColumn, std::unique_ptr<RowReader> reader, CellStore rows);
    // Stops reading and waits for the thread.
    ~LoadHelper();
    LoadHelper(const LoadHelper&) = delete;
    LoadHelper& operator=(const LoadHelper&) = delete;

    // Waits up to `wait` for the part to be read; true once reading has ended.
    bool waitFor(std::chrono::milliseconds wait);
    // After reading has ended: whether every record of the part is in rows().
    bool succeeded() const { return succeeded_; }
    CellStore& rows() { return rows_; }
    // Records read so far (any thread).
    qint64 rowsRead() const { return read_.load(std::memory_order_relaxed); }

  private:
    bool readAll();

    std::unique_ptr<Database> db_;
    QString sql_;
    int chunkRows_;
    qint64 firstKey_;
    int idColumn_;
    std::unique_ptr<RowReader> reader_;
    CellStore rows_;

    std::atomic<bool> stop_{false};
    std::atomic<qint64> read_{0};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool succeeded_ = false;
    std::thread thread_;
};
