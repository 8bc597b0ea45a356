#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "database/database.h"
#include "orders_table.h"
#include "platform/grid/grid_control.h"
#include "table/table_session.h"

// What the benchmarks on a loaded grid share: the grid bound as start-up binds it, and the bare
// SQLite scan every figure is measured against.

// How the load reads a column: as text, a date as a number, a content column by its length.
enum class Read { Text, Date, Length };
std::vector<Read> readsOf(const TableSession& grid);

// The scan the load cannot beat: the same statement on the same connection, each column read the
// way the load reads it, nothing kept. Gives its time in seconds.
double bareScan(Database& database, const std::vector<Read>& reads, const QString& sql,
                std::size_t& checksum);

// A grid as start-up binds it, without the main window: the configured columns on a grid view.
struct BoundGrid {
    DBInfo info;
    TableSession grid;
    std::unique_ptr<GridControl> view = std::make_unique<GridControl>();
    explicit BoundGrid(const QString& path);
    // Any table of the file, its columns from the catalogue as the program binds a table that is
    // not the inventory.
    BoundGrid(const QString& path, const QString& table);
};

// Writes a generated inventory of `rows` records with the demo tool; false when it failed.
bool writeDemoDatabase(const QString& path, int rows);

// A generated inventory of `rows` records written into the folder, bound and loaded whole; none
// (with the reason on standard error) when the demo tool failed.
std::unique_ptr<BoundGrid> loadDemoGrid(const QString& folder, const char* name, int rows);
