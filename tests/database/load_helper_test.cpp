// A large table read in two parts at once gives the rows one part would, in the same order, also
// when the part read beside the load cannot be read and the load reads it itself.

#include "database/load_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "database/sqlite/sqlite_table_load.h"
#include "support/grid_fixture.h"
#include "table/row_loading.h"

namespace {

using namespace std::chrono_literals;

// Records with gaps in their IDs, negative ones too, and values of every kind.
QString recordsWithGaps(int count) {
    QString sql = QString::fromLatin1(kLagerSchema) + QStringLiteral("BEGIN;");
    for (int k = 0; k < count; ++k) {
        sql += QStringLiteral(
                   "INSERT INTO Lager (ID, ausgemustert, Artikel, Bemerkung, ArtikelNr, Kaufdatum, "
                   "Zustand, Bestand, Einzelpreis) VALUES (%1, '%2', 'Artikel %3', %4, %5, %6, "
                   "'%7', %8, %9);")
                   .arg(k * 3 - 5000)
                   .arg(k % 10 ? QStringLiteral("NEIN") : QStringLiteral("JA"))
                   .arg(k)
                   .arg(k % 7 ? QStringLiteral("NULL") : QStringLiteral("x'41'"))
                   .arg(k % 13 ? QString::number(100000 + k) : QStringLiteral("'A-%1'").arg(k))
                   .arg(static_cast<qint64>(k) * 86400 - 86400000)
                   .arg(k % 3 ? QStringLiteral("neu") : QStringLiteral("gebraucht"))
                   .arg(k % 500)
                   .arg(k / 8.0);
    }
    return sql + QStringLiteral("COMMIT;");
}

// Every row as it shows, with its record's key.
std::vector<QStringList> shownRows(const GridFixture& app) {
    std::vector<QStringList> rows;
    for (int row = 0; row < app.model.storedRows(); ++row) {
        QStringList texts{app.key(row).display()};
        for (int k = 0; k < app.grid.schema().colCount; ++k)
            texts << app.cell(row, k);
        rows.push_back(texts);
    }
    return rows;
}

// The load in short slices, as the window runs it.
bool loadInSlices(GridFixture& app, qint64 helpFromRows) {
    SqliteTableLoad load(app.db(), loadTarget(app.grid), helpFromRows);
    EXPECT_FALSE(load.start());
    while (load.readFor(2ms)) {
    }
    load.arrange();
    EXPECT_FALSE(load.error());
    return load.helped();
}

TEST(LoadHelper, TwoPartsGiveTheRowsOfOne) {
    GridFixture app(recordsWithGaps(12000));
    const std::vector<QStringList> whole = shownRows(app);
    ASSERT_EQ(whole.size(), 12000U);
    EXPECT_TRUE(loadInSlices(app, 1000));
    EXPECT_EQ(shownRows(app), whole);
}

TEST(LoadHelper, APartItCannotReadIsReadByTheLoad) {
    GridFixture app(recordsWithGaps(12000));
    const std::vector<QStringList> whole = shownRows(app);
    // The load's connection keeps the file locked after a write: no other connection reads it.
    ASSERT_FALSE(dbExecute(*app.db(), QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
    ASSERT_FALSE(dbExecute(*app.db(), QStringLiteral("UPDATE Lager SET Bestand=Bestand")));
    EXPECT_FALSE(loadInSlices(app, 1000));
    EXPECT_EQ(shownRows(app), whole);
}

TEST(LoadHelper, EndingTheLoadEndsItsHelper) {
    GridFixture app(recordsWithGaps(12000));
    for (const auto budget : {0ms, 1ms, 5ms}) {
        SqliteTableLoad load(app.db(), loadTarget(app.grid), 1000);
        ASSERT_FALSE(load.start());
        load.readFor(budget);
    }
    EXPECT_LE(app.model.storedRows(), 12000);
}

}  // namespace
