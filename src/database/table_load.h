#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "database/database.h"

class GridModel;
struct TableSchema;

// Where a load puts the rows it reads, and what makes them the table's rows once the last one is
// in (the session's changes shown over them, its order made).
struct LoadTarget {
    const TableSchema& schema;
    GridModel& rows;
    std::function<void()> arrange;
};

// A full load of the grid's table in slices: the first rows show at once and the rest arrive
// while the window answers the user. The rows replace the grid's when the first one is read; a
// query that fails leaves the grid as it was.
//
// Reading only ever appends rows, so that a row the user works with stays where it is. What moves
// rows comes after the last row, in arrange(): changes not yet written show over the rows read and
// the grid's sort order is made in memory. The owner calls it when nothing holds a row.
class TableLoad {
  public:
    virtual ~TableLoad() = default;

    // Starts reading; the error when the query cannot run (the grid then keeps its rows).
    virtual std::optional<DbError> start() = 0;
    // Reads rows for about the given time and shows them; false once reading has ended (all rows
    // read, or reading failed: see error()).
    virtual bool readFor(std::chrono::milliseconds budget) = 0;
    // Reads the rest at once.
    virtual void readAll() = 0;
    // After reading: the target's arrange. Once only.
    virtual void arrange() = 0;
    // Reads the rest and arranges the rows.
    void finish() {
        readAll();
        arrange();
    }

    virtual bool reading() const = 0;
    // Reading waits for another program's lock.
    virtual bool waitingForLock() const { return false; }
    virtual bool arranged() const = 0;
    // Why reading stopped before the last row; the rows read so far stay.
    virtual const std::optional<DbError>& error() const = 0;
    virtual qint64 rowsRead() const = 0;
    // How many records the table holds, as far as can be told without reading it; 0 if unknown.
    virtual qint64 estimatedTotal() const = 0;
};

// A load that cannot begin (no connection to read on): start() gives the reason.
class FailedLoad final : public TableLoad {
  public:
    explicit FailedLoad(DbError why) : why_(std::move(why)) {}

    std::optional<DbError> start() override { return why_; }
    bool readFor(std::chrono::milliseconds) override { return false; }
    void readAll() override {}
    void arrange() override {}
    bool reading() const override { return false; }
    bool arranged() const override { return true; }
    const std::optional<DbError>& error() const override { return none_; }
    qint64 rowsRead() const override { return 0; }
    qint64 estimatedTotal() const override { return 0; }

  private:
    DbError why_;
    std::optional<DbError> none_;
};
