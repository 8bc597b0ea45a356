/*
 * Checks that a table read from the database in windows shows the same records in the same order
 * as the table held whole in memory. BothWays opens one generated file twice, once through
 * GridFixture and once through a grid with WindowedRows. A test applies the same sort or filter to
 * both, then scrolls through the windowed table and compares the lists of keys. Row counts are
 * compared after finishCount. The file is the shared state, so SQL run through whole.database
 * reaches the windowed grid as a change made by someone else.
 */
#include "table/windowed_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/grid_fixture.h"
#include "table/row_filter.h"
#include "table/row_loading.h"
#include "table/row_order.h"
#include "table/row_writing.h"

namespace {

// Records of many shapes: texts with umlauts, case pairs and equal texts under different keys,
// empty and NULL cells, prices and dates out of order.
QString variedRecords(int count) {
    // All values are computed from i, so each run gets the same table. For i = 8: 8 % 7 = 1 gives
    // 'apfel 8', Bestand is 296 % 101 = 94, Einzelpreis 3352 / 100.0 = 33.52 and Zustand 'defekt'.
    // The brackets around the modulo after || are needed, because || binds tighter in SQLite.
    return QString::fromLatin1(kLagerSchema) +
           QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO Lager (ID, Artikel, Bestand, Einzelpreis, Kaufdatum, Zustand) "
               "SELECT i, CASE i % 7 WHEN 0 THEN 'Äpfel ' || (i % 13) WHEN 1 THEN 'apfel ' || "
               "(i % 17) WHEN 2 THEN 'Apfel ' || (i % 11) WHEN 3 THEN 'Straße ' || (i % 5) WHEN 4 "
               "THEN 'strasse' WHEN 5 THEN '' ELSE NULL END, (i * 37) % 101, "
               "CASE WHEN i % 9 = 0 THEN NULL ELSE ((i * 7919) % 10000) / 100.0 END, "
               "CASE WHEN i % 11 = 0 THEN NULL ELSE 946684800 + ((i * 104729) % 700000) * 3600 "
               "END, CASE i % 3 WHEN 0 THEN 'neu' WHEN 1 THEN 'gebraucht' ELSE 'defekt' END "
               "FROM n;")
               .arg(count);
}

// Returns -1 when no column has the name, without recording a failure.
int columnNamed(const TableSession& grid, const char* name) {
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (grid.schema().column(k).ColName == QLatin1String(name)) return k;
    }
    return -1;
}

// The same records, once loaded whole and once read in windows.
struct BothWays {
    // The whole table is created and loaded first, since the second grid is bound to the same
    // file. open gets half the real number of records, so a correct row count later cannot simply
    // be this number handed back.
    explicit BothWays(int count) : whole(variedRecords(count)) {
        bindInventoryGrid(whole.database.path(), info, model, grid);
        grid.window = std::make_unique<WindowedRows>(*info.db, grid, SqlDialect::File);
        const std::optional<DbError> opened = grid.window->open(count / 2);
        EXPECT_FALSE(opened) << opened->text().toStdString();
    }

    // The keys of the rows the table shows in memory, in their order.
    std::vector<qint64> inMemory() const {
        // Follows the sort and filter of the model at the time of the call, so it has to be called
        // again after either changes.
        std::vector<qint64> keys;
        for (int shown = 0; shown < whole.model.rowCount(); ++shown)
            keys.push_back(recordKeyOfRow(whole.grid, whole.model.storedRow(shown)).integer);
        return keys;
    }

    // The key of a shown row of the windowed table, the window moved to it as the grid moves it.
    qint64 shownKey(int shown) {
        // A negative stored row means that the window does not hold this shown row at present.
        // Moving the window changes which stored row belongs to a shown one, so the index is
        // looked up again afterwards. The keys here start at 1, so -1 cannot pass for a record.
        if (model.storedRow(shown) < 0) {
            const std::optional<DbError> failed = grid.window->cover(shown, shown + 40);
            EXPECT_FALSE(failed) << failed->text().toStdString();
        }
        const int row = model.storedRow(shown);
        return row < 0 ? -1 : recordKeyOfRow(grid, row).integer;
    }

    // Every row from the first to the last as a user scrolls screen by screen.
    std::vector<qint64> scrolledDown() {
        std::vector<qint64> keys;
        // With 95 rows the screens start at 0, 40 and 80; the last one asks for 80 to 119 and
        // reads 80 to 94. The row count is read anew for each screen.
        for (int top = 0; top < model.rowCount(); top += 40) {
            const std::optional<DbError> failed = grid.window->cover(top, top + 39);
            EXPECT_FALSE(failed) << failed->text().toStdString();
            for (int shown = top; shown < std::min(top + 40, model.rowCount()); ++shown)
                keys.push_back(shownKey(shown));
        }
        return keys;
    }

    // From the last row up to the first (Strg+Ende, then up), in the table's order.
    std::vector<qint64> scrolledUp() {
        EXPECT_FALSE(grid.window->showEnd());
        std::vector<qint64> keys;
        // With 95 rows the screens are 94 to 55, 54 to 15 and 14 to 0. The keys are collected
        // backwards and reversed at the end, so that the result compares directly with inMemory.
        for (int bottom = model.rowCount() - 1; bottom >= 0; bottom -= 40) {
            const int top = std::max(0, bottom - 39);
            const std::optional<DbError> failed = grid.window->cover(top, bottom);
            EXPECT_FALSE(failed) << failed->text().toStdString();
            for (int shown = bottom; shown >= top; --shown)
                keys.push_back(shownKey(shown));
        }
        std::reverse(keys.begin(), keys.end());
        return keys;
    }

    // Destruction runs from the last member to the first: the grid with its window goes before the
    // model and the connection they use, and the file goes last.
    GridFixture whole;
    DBInfo info;
    GridModel model;
    TableSession grid;
};

TEST(WindowedRows, ScrollingGivesEveryRecordInTheOrderOfTheTableInMemory) {
    BothWays table(100000);
    ASSERT_TRUE(table.grid.window->finishCount());
    EXPECT_EQ(table.model.rowCount(), 100000);
    EXPECT_TRUE(table.grid.window->totalExact());
    const std::vector<qint64> expected = table.inMemory();
    EXPECT_EQ(table.scrolledDown(), expected);
    EXPECT_EQ(table.scrolledUp(), expected);
    // The window never holds more than its bound.
    EXPECT_LE(table.model.storedRows(), WindowedRows::kWindowRows);
}

TEST(WindowedRows, EachSortGivesTheOrderOfTheSortInMemory) {
    // Without an index the file sorts the whole table for every window it reads.
    BothWays table(6000);
    ASSERT_TRUE(table.grid.window->finishCount());
    struct Case {
        const char* column;
        bool descending;
    };
    // Zustand has three values for 6000 records, 2000 each, so its order rests mostly on how ties
    // are broken. Einzelpreis and Kaufdatum also place NULL cells, in both directions.
    for (const Case& sort :
         {Case{"Artikel", false}, Case{"Artikel", true}, Case{"Einzelpreis", false},
          Case{"Einzelpreis", true}, Case{"Kaufdatum", false}, Case{"Kaufdatum", true},
          Case{"Zustand", false}, Case{"Bestand", true}}) {
        SCOPED_TRACE(std::string(sort.column) + (sort.descending ? " descending" : ""));
        const int column = columnNamed(table.grid, sort.column);
        sortRows(table.whole.grid, column, sort.descending);
        ASSERT_FALSE(table.grid.window->setOrder({column, sort.descending}));
        EXPECT_EQ(table.scrolledDown(), table.inMemory());
        EXPECT_EQ(table.scrolledUp(), table.inMemory());
    }
}

TEST(WindowedRows, AJumpToTheMiddleShowsARunOfTheTableNearItsPlace) {
    BothWays table(100000);
    ASSERT_TRUE(table.grid.window->finishCount());
    const int artikel = columnNamed(table.grid, "Artikel");
    sortRows(table.whole.grid, artikel, false);
    ASSERT_FALSE(table.grid.window->setOrder({artikel, false}));
    const std::vector<qint64> expected = table.inMemory();
    for (const int place : {30000, 50000, 77777}) {
        SCOPED_TRACE(place);
        ASSERT_FALSE(table.grid.window->cover(place, place + 39));
        const qint64 first = table.shownKey(place);
        const auto at = std::find(expected.begin(), expected.end(), first);
        // The place of a jump is approximate: the first row may lie up to 3000 records from where
        // it is asked for. The rows after it must still follow one another without a gap or a
        // repeat, which the loop below checks.
        ASSERT_NE(at, expected.end());
        // Where the sample puts it, within a few hundredths of the table.
        EXPECT_NEAR(static_cast<double>(at - expected.begin()), place, 100000 * 0.03);
        for (int n = 1; n < 40 && at + n < expected.end(); ++n)
            EXPECT_EQ(table.shownKey(place + n), *(at + n)) << "row " << place + n;
    }
}

TEST(WindowedRows, AFilterKeepsTheRecordsTheFilterInMemoryKeeps) {
    BothWays table(30000);
    struct Case {
        const char* column;
        const char* entry;
    };
    for (const Case& filter :
         {Case{"Artikel", "apf"}, Case{"Artikel", "strasse"}, Case{"Einzelpreis", "10..20"},
          Case{"Einzelpreis", "leer"}, Case{"Bestand", ">90"}, Case{"Kaufdatum", "2000"}}) {
        SCOPED_TRACE(std::string(filter.column) + " " + filter.entry);
        const int column = columnNamed(table.grid, filter.column);
        RowFilter rows;
        rows.set(column, readFilterEntry(table.grid.schema().column(column),
                                         QString::fromUtf8(filter.entry)));
        // An entry that was not understood would leave both tables unfiltered, and they would
        // agree without testing anything.
        ASSERT_TRUE(rows.active());
        applyRowFilter(table.whole.grid, rows);
        ASSERT_FALSE(table.grid.window->setFilter(
            windowFilter(table.grid.schema(), SqlDialect::File, rows.entries())));
        // The filter changes how many rows there are, so they are counted again before the counts
        // are compared.
        ASSERT_TRUE(table.grid.window->finishCount());
        EXPECT_EQ(table.model.rowCount(), table.whole.model.rowCount());
        EXPECT_EQ(table.scrolledDown(), table.inMemory());
    }
}

TEST(WindowedRows, EditsDeletesAndOthersChangesGoByTheKey) {
    BothWays table(5000);
    ASSERT_TRUE(table.grid.window->finishCount());
    const int artikel = columnNamed(table.grid, "Artikel");
    // A record far down: the window goes there, the user changes it, the window moves away and
    // back, and the change is still shown; the write goes to that record only.
    ASSERT_FALSE(table.grid.window->cover(4000, 4039));
    // The record is remembered by its key, because its stored row is valid only while the window
    // stays where it is.
    const RecordKey key = recordKeyOfRow(table.grid, table.model.storedRow(4010));
    ASSERT_TRUE(setCellByUser(table.grid, key, artikel, QStringLiteral("Geändert")));
    ASSERT_FALSE(table.grid.window->showStart());
    // A negative row shows that the record has really left the window, so the change seen after
    // the return must come from the pending changes, which are kept by key.
    EXPECT_LT(rowOfKey(table.grid, key), 0);
    EXPECT_TRUE(table.grid.pending.hasChanges(key));
    ASSERT_FALSE(table.grid.window->cover(4000, 4039));
    const int row = rowOfKey(table.grid, key);
    ASSERT_GE(row, 0);
    EXPECT_EQ(table.model.cellText(row, artikel), QStringLiteral("Geändert"));
    EXPECT_TRUE(writePendingChanges(table.info.db.get(), table.grid).empty());
    // Read through the other connection, so this sees what was written to the file and not what
    // the grid shows.
    EXPECT_EQ(
        table.whole.database
            .scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = %1").arg(key.integer))
            .toString(),
        QStringLiteral("Geändert"));
    // Another program changes a record in the window and deletes one: a refresh shows both.
    const RecordKey other = recordKeyOfRow(table.grid, table.model.storedRow(4020));
    const RecordKey gone = recordKeyOfRow(table.grid, table.model.storedRow(4021));
    table.whole.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'Von außen' WHERE ID = "
                                             "%1; DELETE FROM Lager WHERE ID = %2;")
                                  .arg(other.integer)
                                  .arg(gone.integer));
    // The changes went past the windowed grid, so it has to read its rows again to learn of them.
    // Records are looked up by key afterwards, since the deletion moves the rows behind it up by
    // one.
    ASSERT_FALSE(table.grid.window->refresh());
    EXPECT_EQ(table.model.cellText(rowOfKey(table.grid, other), artikel),
              QStringLiteral("Von außen"));
    EXPECT_LT(rowOfKey(table.grid, gone), 0);
    // A delete by key takes the record and its row.
    const RecordKey deleted = recordKeyOfRow(table.grid, table.model.storedRow(4030));
    EXPECT_FALSE(deleteDBRow(table.info.db.get(), table.grid, deleted));
    // No refresh or cover comes between, so the deletion itself has to take the row out of the
    // window.
    EXPECT_LT(rowOfKey(table.grid, deleted), 0);
    EXPECT_EQ(
        table.whole.database
            .scalar(QStringLiteral("SELECT count(*) FROM Lager WHERE ID = %1").arg(deleted.integer))
            .toInt(),
        0);
}

TEST(WindowedRows, FindGoesThroughTheDatabaseBeyondTheWindow) {
    BothWays table(20000);
    table.whole.database.exec(QStringLiteral(
        "UPDATE Lager SET Artikel = 'Nadel im Heuhaufen' WHERE ID IN (9000, 17000)"));
    const int artikel = columnNamed(table.grid, "Artikel");
    // One result object serves all four calls, so each call has to overwrite what the one before
    // left in it.
    WindowedRows::Found found;
    ASSERT_FALSE(
        table.grid.window->findNext(QStringLiteral("NADEL"), artikel, std::nullopt, 1, found));
    ASSERT_TRUE(found.key);
    EXPECT_EQ(found.key->integer, 9000);
    // The window has not been moved by the test, so the find itself must have brought the hit into
    // it.
    EXPECT_GE(rowOfKey(table.grid, *found.key), 0);
    ASSERT_FALSE(table.grid.window->findNext(QStringLiteral("nadel"), -1, found.key, 1, found));
    ASSERT_TRUE(found.key);
    EXPECT_EQ(found.key->integer, 17000);
    EXPECT_FALSE(found.wrapped);
    // Nothing matches after 17000, so the search goes on from the start, reaches 9000 again and
    // reports that it wrapped.
    ASSERT_FALSE(table.grid.window->findNext(QStringLiteral("nadel"), -1, found.key, 1, found));
    ASSERT_TRUE(found.key);
    EXPECT_EQ(found.key->integer, 9000);
    EXPECT_TRUE(found.wrapped);
    // Searching backwards for a text that no record has is not an error: the call succeeds and
    // clears the key left from the previous hit.
    ASSERT_FALSE(
        table.grid.window->findNext(QStringLiteral("gibt es nicht"), -1, found.key, -1, found));
    EXPECT_FALSE(found.key);
}

}  // namespace
