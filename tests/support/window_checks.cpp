/*
 * Compares what SQL window queries return with what the grid computes from its rows in memory,
 * record by record through their displayed keys. One side builds key lists from the grid by
 * sorting or testing its rows; the other runs the SQL on the database, whole or three records at a
 * time. The expect functions feed both sides the same order, filter or search text and require
 * equal lists. The grid must be loaded from the same records beforehand, and checks that sort by a
 * column leave its rows in the new order.
 */
#include "support/window_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "database/database.h"
#include "database/record_key.h"
#include "database/table_schema.h"
#include "platform/grid/grid_model.h"
#include "table/row_filter.h"
#include "table/row_loading.h"
#include "table/row_order.h"
#include "table/table_session.h"
#include "text/search_text.h"

namespace {

// Sorts by the key itself before making text, so that both sides come out in one order whatever
// order the rows were read in.
QStringList shownKeys(std::vector<RecordKey> keys) {
    std::sort(keys.begin(), keys.end());
    QStringList shown;
    for (const RecordKey& key : keys)
        shown << key.display();
    return shown;
}

// Brackets keep an OR inside one condition from reaching into the other: x OR y joined with z
// gives (x OR y) AND (z). With one side empty the other is returned as it is, and two empty sides
// give an empty text, for which the caller leaves out WHERE.
QString joined(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return QLatin1Char('(') + a + QStringLiteral(") AND (") + b + QLatin1Char(')');
}

// The key parts must be the first columns of the result, which is why both queries select
// schema.keyList() first.
RecordKey keyOfResult(const Statement& statement, int parts) {
    std::vector<RecordKey> key;
    for (int p = 0; p < parts; ++p)
        key.push_back(RecordKey::fromColumn(statement, p));
    return RecordKey::fromParts(key);
}

int columnNamed(const TableSchema& schema, const char* name) {
    for (int k = 0; k < schema.colCount; ++k) {
        if (schema.column(k).ColName == QString::fromUtf8(name)) return k;
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
}

}  // namespace

QStringList sortedInMemory(TableSession& grid, const WindowOrder& order) {
    // The key's own order needs no sort of the grid: with every row kept, keptInMemory gives the
    // keys sorted.
    if (order.column < 0) return keptInMemory(grid, [](int) { return true; });
    // Reorders the grid's rows in place, so row numbers taken earlier no longer hold.
    sortRows(grid, order.column, order.descending);
    QStringList keys;
    for (int row = 0; row < grid.model->rowCount(); ++row)
        keys << recordKeyOfRow(grid, row).display();
    return keys;
}

QStringList keptInMemory(TableSession& grid, const std::function<bool(int row)>& keeps) {
    std::vector<RecordKey> keys;
    for (int row = 0; row < grid.model->rowCount(); ++row) {
        if (keeps(row)) keys.push_back(recordKeyOfRow(grid, row));
    }
    return shownKeys(std::move(keys));
}

QStringList pagedKeys(Database& db, const TableSchema& schema, SqlDialect dialect,
                      const WindowOrder& order, bool fromEnd, const SqlPart& filter) {
    // The sort value, when the order has one, follows the key columns in the SELECT, so its result
    // index is keyParts: with a key of two parts it is column 2.
    const QString sortValue = windowSortValue(schema, dialect, order);
    const int keyParts = schema.keyPartCount();
    const QString select = QStringLiteral("SELECT ") + schema.keyList() +
                           (sortValue.isEmpty() ? QString() : QLatin1Char(',') + sortValue) +
                           QStringLiteral(" FROM ") + schema.quotedTable();
    const QString orderBy = windowOrderBy(schema, dialect, order, fromEnd);
    QStringList keys;
    // The first window reads from the start; each later one goes on part by part.
    std::vector<SqlPart> parts = {SqlPart{}};
    for (;;) {
        // Counts across all parts of one window. If the first part gives 1 record, the next is
        // asked with LIMIT 2; a total below 3 means that no part has more, which ends the paging.
        // With 6 records, two full windows are followed by an empty one.
        int rows = 0;
        DbValue lastSort;
        RecordKey lastKey;
        for (const SqlPart& after : parts) {
            if (rows == 3) break;
            const QString where = joined(filter.sql, after.sql);
            Statement statement(db, select + (where.isEmpty() ? QString() : " WHERE " + where) +
                                        orderBy + QStringLiteral(" LIMIT %1").arg(3 - rows));
            EXPECT_TRUE(statement) << statement.error().text().toStdString();
            // The filter's values come first because its text stands first in the joined WHERE.
            std::vector<DbValue> values = filter.values;
            values.insert(values.end(), after.values.begin(), after.values.end());
            EXPECT_TRUE(statement.bindAll(values)) << statement.error().text().toStdString();
            Statement::Step step = statement.step();
            for (; step == Statement::Step::Row; step = statement.step()) {
                ++rows;
                lastKey = keyOfResult(statement, keyParts);
                keys << lastKey.display();
                if (!sortValue.isEmpty()) lastSort = windowValueOf(statement, keyParts);
            }
            // Done tells the end of the rows from a failed step, which would otherwise pass for a
            // short window.
            EXPECT_EQ(step, Statement::Step::Done) << statement.error().text().toStdString();
        }
        // A window that does not go on would give its records again and again.
        if (rows < 3 || keys.size() > 10000) break;
        // Only a full window gets here, so lastKey belongs to its last record, and so does
        // lastSort where there is a sort value.
        parts = windowAfterParts(schema, dialect, order, lastSort, lastKey.values(), fromEnd);
    }
    // Backward paging collects the last record first; reversed, it can be compared with the same
    // expected list as forward paging.
    if (fromEnd) std::reverse(keys.begin(), keys.end());
    return keys;
}

QStringList keptBySql(Database& db, const TableSchema& schema, const SqlPart& condition) {
    Statement statement(db, QStringLiteral("SELECT ") + schema.keyList() +
                                QStringLiteral(" FROM ") + schema.quotedTable() +
                                (condition.sql.isEmpty() ? QString() : " WHERE " + condition.sql));
    EXPECT_TRUE(statement) << statement.error().text().toStdString();
    EXPECT_TRUE(statement.bindAll(condition.values)) << statement.error().text().toStdString();
    std::vector<RecordKey> keys;
    Statement::Step step = statement.step();
    for (; step == Statement::Step::Row; step = statement.step())
        keys.push_back(keyOfResult(statement, schema.keyPartCount()));
    EXPECT_EQ(step, Statement::Step::Done) << statement.error().text().toStdString() << "\n"
                                           << condition.sql.toStdString();
    return shownKeys(std::move(keys));
}

void expectWindowsInMemoryOrder(Database& db, TableSession& grid, SqlDialect dialect,
                                const std::vector<int>& columns) {
    const TableSchema& schema = grid.schema();
    for (const int column : columns) {
        for (const bool descending : {false, true}) {
            const WindowOrder order{column, descending};
            const QString what =
                (column < 0 ? QStringLiteral("key") : schema.column(column).ColName) +
                (descending ? QStringLiteral(" descending") : QString());
            const QStringList expected = sortedInMemory(grid, order);
            EXPECT_EQ(pagedKeys(db, schema, dialect, order, false), expected)
                << what.toStdString() << " forwards";
            EXPECT_EQ(pagedKeys(db, schema, dialect, order, true), expected)
                << what.toStdString() << " backwards";
        }
    }
}

void expectWindowsInMemoryOrder(Database& db, TableSession& grid, SqlDialect dialect) {
    std::vector<int> columns;
    for (int column = -1; column < grid.schema().colCount; ++column)
        columns.push_back(column);
    expectWindowsInMemoryOrder(db, grid, dialect, columns);
}

void expectFiltersKeepAsInMemory(Database& db, TableSession& grid, SqlDialect dialect,
                                 const std::vector<std::vector<FilterCase>>& cases) {
    const TableSchema& schema = grid.schema();
    const CellStore& cells = grid.model->cells();
    for (const std::vector<FilterCase>& entries : cases) {
        RowFilter filter;
        QString what;
        for (const FilterCase& entry : entries) {
            const int column = columnNamed(schema, entry.column);
            FilterEntry read =
                readFilterEntry(schema.column(column), QString::fromUtf8(entry.entry));
            EXPECT_TRUE(read.active()) << entry.column << ": " << entry.entry;
            filter.set(column, std::move(read));
            what += QStringLiteral("%1 „%2“ ")
                        .arg(QString::fromUtf8(entry.column), QString::fromUtf8(entry.entry));
        }
        const SqlPart condition = windowFilter(schema, dialect, filter.entries());
        // Reads the cells at the time of the call, so it still fits the row numbers after the sort
        // further down.
        const auto keeps = [&](int row) { return filter.matches(cells, row); };
        EXPECT_EQ(keptBySql(db, schema, condition), keptInMemory(grid, keeps))
            << what.toStdString();
        // The same records window by window, in the order of the first entry's column.
        const WindowOrder order{columnNamed(schema, entries.front().column), true};
        // Called for its sorting of the grid; the list it returns is not used, since the loop
        // below has to drop the rows the filter rejects.
        sortedInMemory(grid, order);
        QStringList inOrder;
        for (int row = 0; row < grid.model->rowCount(); ++row) {
            if (keeps(row)) inOrder << recordKeyOfRow(grid, row).display();
        }
        EXPECT_EQ(pagedKeys(db, schema, dialect, order, false, condition), inOrder)
            << what.toStdString() << " in windows";
    }
}

void expectFindAsInMemory(Database& db, TableSession& grid, SqlDialect dialect,
                          const std::vector<const char*>& texts, const std::vector<int>& columns) {
    const TableSchema& schema = grid.schema();
    const CellStore& cells = grid.model->cells();
    for (const char* text : texts) {
        const SearchText search(text);
        for (const int column : columns) {
            const QStringList expected = keptInMemory(grid, [&](int row) {
                for (int k = 0; k < schema.colCount; ++k) {
                    CellChars room;
                    // One hit is enough, so a record with the text in several columns is listed
                    // once.
                    if ((column < 0 || k == column) && search.foundIn(cells.utf8(row, k, room)))
                        return true;
                }
                return false;
            });
            EXPECT_EQ(keptBySql(db, schema,
                                windowContains(schema, dialect, column, QString::fromUtf8(text))),
                      expected)
                << text << " in column " << column;
        }
    }
}
