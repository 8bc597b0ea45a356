// The inventory on a server read in windows, against the same table loaded whole: scrolling both
// ways, a sort and a filter give the same records in the same order; an edit, a conflict, a
// delete and its undo go by the key; another desk's change shows; a server that goes away while
// the user scrolls loses nothing.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "database/database.h"
#include "platform/grid/grid_model.h"
#include "postgres/server_tables.h"
#include "support/grid_fixture.h"
#include "table/change_undo.h"
#include "table/row_filter.h"
#include "table/row_loading.h"
#include "table/row_order.h"
#include "table/row_writing.h"
#include "table/table_session.h"
#include "table/windowed_rows.h"

namespace {

// Compares two views of one server table: one grid loads it whole, the other reads it through
// WindowedRows over a connection of its own. ServerBothWays sets up both and turns each into a
// list of IDs in shown order, inMemory() from the whole grid and scrolled() by paging through the
// windows, so that order, gaps and doubles show in one comparison. The later tests change records
// through the windowed grid and ask the server for the result. A shown row must be covered by the
// window before its key can be read.
constexpr int kRecords = 20000;

// Compares names exactly, capitals included, and gives -1 if no column has the name.
int columnNamed(const TableSession& grid, const char* name) {
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (grid.schema().column(k).ColName == QLatin1String(name)) return k;
    }
    return -1;
}

// The two grids share the server's table but no state in memory, so a sort or filter has to be
// given to both before they are compared.
struct ServerBothWays {
    ServerBothWays() {
        // The folder and the SQLite file in it are removed when the constructor ends; only the
        // server's table is used later.
        QTemporaryDir folder;
        EXPECT_TRUE(
            writeDemoToFileAndServer(folder.filePath(QStringLiteral("demo.sqlite3")),
                                     {QStringLiteral("--rows"), QString::number(kRecords)}));
        EXPECT_EQ(openDB(testServerUri(), wholeInfo).outcome, OpenOutcome::Opened);
        bindServerGrid(wholeModel, whole);
        const std::optional<DbError> loaded = DB_to_GRID(wholeInfo.db.get(), whole);
        EXPECT_FALSE(loaded) << loaded->text().toStdString();
        // Bound as the program binds it: the columns' types from the server's catalogue.
        EXPECT_EQ(openDB(testServerUri(), info).outcome, OpenOutcome::Opened);
        // This grid is put together step by step: the model first, then the columns, and then the
        // window, which is built from the connection and the grid.
        grid.model = &model;
        model.insertColumnAt(0, QStringLiteral("Datenfenster"));
        defineInventoryColumns(grid, info);
        grid.window = std::make_unique<WindowedRows>(*info.db, grid, windowDialectOf(*info.db));
        // Opening starts from an estimate of the number of records. finishCount() settles it, and
        // the tests that expect an exact rowCount() rely on that.
        const std::optional<DbError> opened =
            grid.window->open(info.db->estimateRecords(grid.schema()));
        EXPECT_FALSE(opened) << opened->text().toStdString();
        grid.window->finishCount();
    }

    std::vector<qint64> inMemory() const {
        std::vector<qint64> keys;
        // Goes by shown rows and maps each to its stored row, so the list follows the sort and the
        // filter now set.
        for (int shown = 0; shown < wholeModel.rowCount(); ++shown)
            keys.push_back(recordKeyOfRow(whole, wholeModel.storedRow(shown)).integer);
        return keys;
    }

    // Pages through the table 50 rows at a time and returns the IDs from top to bottom in either
    // direction, so both results can be held against the same list.
    std::vector<qint64> scrolled(bool down) {
        std::vector<qint64> keys;
        if (!down) {
            EXPECT_FALSE(grid.window->showEnd());
        }
        const int rows = model.rowCount();
        for (int n = 0; n < rows; n += 50) {
            // With 120 rows, going down covers 0 to 49, 50 to 99 and 100 to 119; going up covers
            // 70 to 119, 20 to 69 and 0 to 19. The min and max cut the last screen to the rows
            // that are left.
            const int top = down ? n : std::max(0, rows - n - 50);
            const int bottom = down ? std::min(rows, n + 50) - 1 : rows - n - 1;
            const std::optional<DbError> failed = grid.window->cover(top, bottom);
            EXPECT_FALSE(failed) << failed->text().toStdString();
            std::vector<qint64> screen;
            for (int shown = top; shown <= bottom; ++shown) {
                const int row = model.storedRow(shown);
                // A row the window does not hold despite cover() enters as -1, so it shows up as a
                // difference instead of being left out.
                screen.push_back(row < 0 ? -1 : recordKeyOfRow(grid, row).integer);
            }
            // Going up, each screen is put before those already read, which keeps the list in top
            // to bottom order.
            keys.insert(down ? keys.end() : keys.begin(), screen.begin(), screen.end());
        }
        return keys;
    }

    // Members are destroyed from the last to the first: each grid goes before its model and its
    // connection, and the windowed grid takes its window along.
    DBInfo wholeInfo;
    GridModel wholeModel;
    TableSession whole;
    DBInfo info;
    GridModel model;
    TableSession grid;
};

TEST(ServerWindows, ScrollSortAndFilterGiveTheRecordsOfTheTableInMemory) {
    ServerBothWays table;
    EXPECT_EQ(table.model.rowCount(), kRecords);
    EXPECT_EQ(table.scrolled(true), table.inMemory());
    // Upwards is a case of its own: it starts at the end of the table and reads on from later
    // records to earlier ones.
    EXPECT_EQ(table.scrolled(false), table.inMemory());

    struct Sort {
        const char* column;
        bool descending;
    };
    for (const Sort& sort : {Sort{"Artikel", false}, Sort{"Artikel", true},
                             Sort{"Einzelpreis", false}, Sort{"Kaufdatum", true}}) {
        SCOPED_TRACE(std::string(sort.column) + (sort.descending ? " descending" : ""));
        // The index is looked up in the windowed grid and used for the whole one too, so both must
        // have their columns in the same order.
        const int column = columnNamed(table.grid, sort.column);
        sortRows(table.whole, column, sort.descending);
        ASSERT_FALSE(table.grid.window->setOrder({column, sort.descending}));
        const std::vector<qint64> windows = table.scrolled(true);
        const std::vector<qint64> whole = table.inMemory();
        // Finds the first place where the lists part, so that a failure names one row and its two
        // IDs instead of printing 20000 keys. In the message -1 stands for a list that has ended
        // there.
        const auto differs =
            std::mismatch(windows.begin(), windows.end(), whole.begin(), whole.end());
        EXPECT_TRUE(differs.first == windows.end())
            << "from row " << differs.first - windows.begin() << ": ID "
            << (differs.first == windows.end() ? -1 : *differs.first) << " against ID "
            << (differs.second == whole.end() ? -1 : *differs.second);
    }

    // The loop's last sort, Kaufdatum descending, is not reset, so the filter is tried together
    // with an order.
    const int artikel = columnNamed(table.grid, "Artikel");
    RowFilter filter;
    filter.set(artikel,
               readFilterEntry(table.grid.schema().column(artikel), QStringLiteral("bohr")));
    applyRowFilter(table.whole, filter);
    // The same entries go to both sides: the whole grid applies them in memory, the window gets
    // them as a condition in the server's dialect.
    ASSERT_FALSE(table.grid.window->setFilter(
        windowFilter(table.grid.schema(), table.grid.window->dialect(), filter.entries())));
    // The filter changes how many records there are, so the count must be finished again before it
    // is compared.
    table.grid.window->finishCount();
    // Without this, two empty lists would pass as equal.
    EXPECT_GT(table.model.rowCount(), 0);
    EXPECT_EQ(table.model.rowCount(), table.wholeModel.rowCount());
    EXPECT_EQ(table.scrolled(true), table.inMemory());
}

// Uses three different records, 15010, 15020 and 15030, so that one stage does not disturb the
// next.
TEST(ServerWindows, EditsConflictsDeletesAndUndoGoByTheKey) {
    ServerBothWays table;
    Database* db = table.info.db.get();
    const int artikel = columnNamed(table.grid, "Artikel");
    // Far from the start, so the window has to be moved there before storedRow() can give rows for
    // these places.
    ASSERT_FALSE(table.grid.window->cover(15000, 15040));
    const RecordKey edited = recordKeyOfRow(table.grid, table.model.storedRow(15010));
    ASSERT_TRUE(setCellByUser(table.grid, edited, artikel, QStringLiteral("Am Fenster geändert")));
    EXPECT_FALSE(saveGridRow(db, table.grid, edited));
    EXPECT_EQ(serverValue(QStringLiteral("SELECT \"Artikel\" FROM \"Lager\" WHERE \"ID\" = %1")
                              .arg(edited.integer)),
              QStringLiteral("Am Fenster geändert"));

    // Another desk changes the same cell meanwhile: the write does not overwrite it.
    ASSERT_TRUE(setCellByUser(table.grid, edited, artikel, QStringLiteral("Meins")));
    // A connection of its own plays the other desk; the windowed grid learns nothing of the change
    // until it writes or reads.
    ASSERT_FALSE(openTestServer()->execute(
        QStringLiteral("UPDATE \"Lager\" SET \"Artikel\" = 'Von der anderen' WHERE \"ID\" = %1")
            .arg(edited.integer)));
    const std::optional<DbError> conflict = saveGridRow(db, table.grid, edited);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->code, kChangedByOthers);
    EXPECT_EQ(serverValue(QStringLiteral("SELECT \"Artikel\" FROM \"Lager\" WHERE \"ID\" = %1")
                              .arg(edited.integer)),
              QStringLiteral("Von der anderen"));
    // The refused text is dropped, so the next stages start without a pending change.
    table.grid.pending.forget(edited);

    // Another desk's change of a record in the window shows when the window is read again.
    const RecordKey other = recordKeyOfRow(table.grid, table.model.storedRow(15020));
    ASSERT_FALSE(openTestServer()->execute(
        QStringLiteral("UPDATE \"Lager\" SET \"Artikel\" = 'Neu von außen' WHERE \"ID\" = %1")
            .arg(other.integer)));
    ASSERT_FALSE(table.grid.window->refresh());
    // Looks the row up by its key again, because reading the window anew may place the record in
    // another stored row.
    EXPECT_EQ(table.model.cellText(rowOfKey(table.grid, other), artikel),
              QStringLiteral("Neu von außen"));

    // A delete and its undo bring the record back with its values.
    const RecordKey deleted = recordKeyOfRow(table.grid, table.model.storedRow(15030));
    // Kept before the delete, as the grid can no longer be asked for it afterwards.
    const QString name = table.model.cellText(rowOfKey(table.grid, deleted), artikel);
    ASSERT_FALSE(deleteDBRow(db, table.grid, deleted));
    EXPECT_EQ(serverValue(QStringLiteral("SELECT count(*) FROM \"Lager\" WHERE \"ID\" = %1")
                              .arg(deleted.integer)),
              QStringLiteral("0"));
    // The latest step is the delete; the edit saved earlier is not what is undone.
    ChangeStep step = table.grid.history.takeUndo();
    const StepResult undone = applyStep(db, table.grid, step, StepDirection::Undo, false);
    EXPECT_EQ(undone.outcome, StepResult::Outcome::Applied);
    EXPECT_EQ(serverValue(QStringLiteral("SELECT \"Artikel\" FROM \"Lager\" WHERE \"ID\" = %1")
                              .arg(deleted.integer)),
              name);
}

TEST(ServerWindows, AServerThatGoesAwayWhileTheUserScrollsLosesNothing) {
    ServerBothWays table;
    Database* db = table.info.db.get();
    const int artikel = columnNamed(table.grid, "Artikel");
    const RecordKey edited = recordKeyOfRow(table.grid, table.model.storedRow(5));
    // Set but not saved, so the text exists only in this grid when the server stops.
    ASSERT_TRUE(setCellByUser(table.grid, edited, artikel, QStringLiteral("Nicht verloren")));
    ASSERT_TRUE(controlTestServer(QStringLiteral("stop")));
    // Rows this far from the start are not in the window yet, so covering them needs the server.
    const std::optional<DbError> failed = table.grid.window->cover(12000, 12040);
    // Started again before the result is checked: a failed ASSERT leaves the test at once, and the
    // server would stay down for the tests that follow.
    ASSERT_TRUE(controlTestServer(QStringLiteral("start")));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isConnectionLost()) << failed->text().toStdString();
    // The failed read must leave the pending edit alone.
    EXPECT_TRUE(table.grid.pending.hasChanges(edited));
    // The next read connects again, and the change is written.
    ASSERT_FALSE(table.grid.window->cover(12000, 12040));
    EXPECT_GE(table.model.storedRow(12000), 0);
    // Asking the server afterwards shows that the text arrived there, which the grid alone could
    // not prove.
    EXPECT_TRUE(writePendingChanges(db, table.grid).empty());
    EXPECT_EQ(serverValue(QStringLiteral("SELECT \"Artikel\" FROM \"Lager\" WHERE \"ID\" = %1")
                              .arg(edited.integer)),
              QStringLiteral("Nicht verloren"));
}

}  // namespace
