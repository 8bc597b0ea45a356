#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "table/window_queries.h"

class Database;
struct TableSession;
struct TableSchema;

// What a table read in windows gives, next to what the grid holds in memory: records named by
// their keys (RecordKey::display()).

// The keys in the order the grid sorts them in memory (-1: the keys' own order).
QStringList sortedInMemory(TableSession& grid, const WindowOrder& order);
// The keys of the rows `keeps` keeps, in key order.
QStringList keptInMemory(TableSession& grid, const std::function<bool(int row)>& keeps);

// The keys the database gives window by window, three records at a time, from the start (or
// backwards from the end), each window going on from the last record of the one before through
// windowAfterParts; only the records the filter keeps.
QStringList pagedKeys(Database& db, const TableSchema& schema, SqlDialect dialect,
                      const WindowOrder& order, bool fromEnd, const SqlPart& filter = {});
// The keys of the records the condition keeps, in key order.
QStringList keptBySql(Database& db, const TableSchema& schema, const SqlPart& condition);

// For the given columns (-1 the key's own order), both directions, forwards and backwards: the
// windows give the records in the order of the grid's sort.
void expectWindowsInMemoryOrder(Database& db, TableSession& grid, SqlDialect dialect,
                                const std::vector<int>& columns);
// Every column and the key's order.
void expectWindowsInMemoryOrder(Database& db, TableSession& grid, SqlDialect dialect);

// One filter field's entry, by the column's name.
struct FilterCase {
    const char* column;
    const char* entry;
};
// For each set of entries: the condition keeps the records the grid's filter keeps, and so do
// the windows of the order by the first entry's column.
void expectFiltersKeepAsInMemory(Database& db, TableSession& grid, SqlDialect dialect,
                                 const std::vector<std::vector<FilterCase>>& cases);
// Find in each of the given columns (-1: any column) for each text: the condition keeps the
// records whose shown text the grid finds it in.
void expectFindAsInMemory(Database& db, TableSession& grid, SqlDialect dialect,
                          const std::vector<const char*>& texts, const std::vector<int>& columns);
