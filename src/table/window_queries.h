#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "database/database.h"

struct TableSchema;
struct FilterEntry;

// The statements' pieces a table read through the database in windows needs: its order, where a
// window goes on from a record, and the filter row's entries as a condition. The database gives
// the records in exactly the order the grid sorts them in memory (row_order.h) and keeps exactly
// the records the filter row keeps in memory (row_filter.h): texts in German order, numbers and
// dates by value with empty cells first, equal values by the key.
//
// Every value from outside is a bound parameter: no text the user typed or a record holds ever
// becomes part of a statement.

// The two kinds of database speak different SQL. A server orders texts in German with ICU's
// German collation where it has it (Server), else with its database's default collation, which
// is not the grid's order.
enum class SqlDialect { File, Server, ServerDefaultCollation };

// A piece of a statement and the values of its parameters, in order (each written `?`).
struct SqlPart {
    QString sql;
    std::vector<DbValue> values;
};

// What a window is ordered by: a grid column (-1 for the key's own order) and its direction. The
// key, ascending, follows as the tie-break whatever the direction.
struct WindowOrder {
    int column = -1;
    bool descending = false;
};

// The expression a window's statement reads the order's value of a record with (in the select
// list after the record's columns), so that windowAfter can go on from that record; empty for the
// key's own order.
QString windowSortValue(const TableSchema& schema, SqlDialect dialect, const WindowOrder& order);

// A result column's value as windowAfter takes it back: the sort value read with the expression
// above (a key's parts are read as RecordKey::fromColumn reads them).
DbValue windowValueOf(const Statement& row, int column);

// " ORDER BY …" for the order, or for its exact reverse (`reversed`: a window read backwards from
// a record, and the last rows of the table).
QString windowOrderBy(const TableSchema& schema, SqlDialect dialect, const WindowOrder& order,
                      bool reversed);

// The condition that keeps the records after a record in the order (before it, `before`): the
// record's value of the order (as read with windowSortValue; ignored for the key's own order) and
// its key's values (RecordKey::values()).
SqlPart windowAfter(const TableSchema& schema, SqlDialect dialect, const WindowOrder& order,
                    const DbValue& sortValue, const std::vector<DbValue>& keyValues, bool before);

// The same records as windowAfter, in parts that a window reads one after the other, each with
// the window's ORDER BY, until it has its records: together they are windowAfter's condition. A
// server's descending order (equal values still by the key ascending) is two parts, the records
// of the record's value after it and those of the values after it, so that an index on the
// value and the key descending finds each at once; a single condition would read all the records
// of the record's value before it. Every other order is one part.
std::vector<SqlPart> windowAfterParts(const TableSchema& schema, SqlDialect dialect,
                                      const WindowOrder& order, const DbValue& sortValue,
                                      const std::vector<DbValue>& keyValues, bool before);

// The filter row's active entries (by grid column) as one condition joined with AND; empty sql
// when no entry is active.
SqlPart windowFilter(const TableSchema& schema, SqlDialect dialect,
                     const std::vector<std::pair<int, FilterEntry>>& entries);

// The condition of find: the record's cell in `column` (any cell for -1) contains the text as
// find matches it in memory (search_text.h: the cell's shown text, regardless of case and accents).
SqlPart windowContains(const TableSchema& schema, SqlDialect dialect, int column,
                       const QString& text);

// The dialect of a database: a file, or a server with or without ICU's German collation.
SqlDialect windowDialectOf(Database& db);

// A file's connection gets the German collation and the text match the pieces above use; a
// server needs none. False when the file would not take them.
bool prepareWindowQueries(Database& db);
