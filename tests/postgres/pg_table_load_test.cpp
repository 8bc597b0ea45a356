// The load from the server against the load from the file: the same records give the same store,
// cell for cell and key for key.

#include "database/postgres/pg_table_load.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <limits>

#include "lager_schema.h"
#include "platform/grid/grid_model.h"
#include "postgres/server_tables.h"
#include "support/grid_fixture.h"
#include "table/row_loading.h"

namespace {

std::string describe(const CellValue& cell) {
    switch (cell.type) {
        case CellValue::Type::Integer:
            return std::string("integer ").append(std::to_string(cell.integer));
        case CellValue::Type::Real:
            return std::string("real ").append(std::to_string(cell.real));
        case CellValue::Type::Text:
            break;
    }
    return std::string("text \"").append(cell.text).append("\"");
}

bool sameCell(const CellValue& a, const CellValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case CellValue::Type::Integer:
            return a.integer == b.integer;
        case CellValue::Type::Real:
            return std::bit_cast<quint64>(a.real) == std::bit_cast<quint64>(b.real);
        case CellValue::Type::Text:
            break;
    }
    return a.text == b.text;
}

void expectSameStore(const CellStore& fromFile, const CellStore& fromServer) {
    ASSERT_EQ(fromServer.columnCount(), fromFile.columnCount());
    ASSERT_EQ(fromServer.rowCount(), fromFile.rowCount());
    int differences = 0;
    for (int row = 0; row < fromFile.rowCount() && differences < 10; ++row) {
        if (fromServer.key(row) != fromFile.key(row)) {
            ADD_FAILURE() << "row " << row << ": another key";
            ++differences;
        }
        for (int column = 0; column < fromFile.columnCount(); ++column) {
            const CellValue file = fromFile.cell(row, column);
            const CellValue server = fromServer.cell(row, column);
            if (sameCell(file, server)) continue;
            ADD_FAILURE() << "row " << row << ", column " << column << ": the file gives "
                          << describe(file) << ", the server " << describe(server);
            ++differences;
        }
    }
}

// The file's load and the server's load of the same table, side by side.
struct BothLoads {
    DBInfo fileInfo;
    GridModel fileModel;
    TableSession fileGrid;
    GridModel serverModel;
    TableSession serverGrid;

    explicit BothLoads(const QString& file) {
        bindInventoryGrid(file, fileInfo, fileModel, fileGrid);
        bindServerGrid(serverModel, serverGrid);
    }
};

TEST(PgTableLoad, GivesTheSameCellsAsTheFileForTheDemoTables) {
    // The demo records with their pictures, and generated tables of as many records as the first
    // rows the load waits for, of a few more, of many and of none.
    struct Case {
        const char* what;
        QStringList options;
    };
    const auto rows = [](const char* count) {
        return QStringList{QStringLiteral("--rows"), QString::fromLatin1(count)};
    };
    const Case cases[] = {
        {"the demo records", {}},
        {"as many records as the first rows", rows("256")},
        {"a few more than the first rows", rows("4352")},
        {"many records", rows("20000")},
        {"an empty table", rows("0")},
    };
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("DemoDB4.sqlite3"));
        ASSERT_TRUE(writeDemoToFileAndServer(file, c.options));
        BothLoads loads(file);
        ASSERT_FALSE(DB_to_GRID(loads.fileInfo.db.get(), loads.fileGrid));
        const auto failed = loadAllFromServer(*server, loadTarget(loads.serverGrid));
        ASSERT_FALSE(failed) << failed->text().toStdString();
        expectSameStore(loads.fileModel.cells(), loads.serverModel.cells());
    }
}

// Values at the edges, written the same into both: NULL in every column, empty contents and texts,
// the extremes of the integers, infinities, a price that is no short decimal, a key past the
// doubles' exact integers.
TEST(PgTableLoad, GivesTheSameCellsAsTheFileForValuesAtTheEdges) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const DbValue null = DbValue::null();
    const auto i = DbValue::fromInteger;
    const auto r = DbValue::fromReal;
    const auto t = [](const char* text) { return DbValue::fromUtf8(QByteArray(text)); };
    const auto b = [](const QByteArray& bytes) { return DbValue::fromBytes(bytes); };
    const QByteArray empty("");
    const std::vector<std::vector<DbValue>> records = {
        {i(1), null, null, null, null, null, null, null, null, null, null, null},
        {i(2), b(empty), t(""), t(""), b(empty), i(0), i(0), t(""), i(0), r(0.0), t(""), t("")},
        {i(3), b("\x89PNG"), t("JA"), t("Gießkanne ½\nzweite Zeile"), b(QByteArray("x\0y", 3)),
         i(kMax), i(-86400LL * 365 * 300), t("wertlos"), i(kMin), r(kInf), t("NEIN"),
         t("https://example.org/ä")},
        {i(4), null, t("NEIN"), t("Preis"), null, i(-1), i(253402214400LL), t("neu"), i(7),
         r(-kInf), t("JA"), t("")},
        {i(5), null, null, t("Preis"), null, null, null, null, null, r(0.1 + 0.2), null, null},
        {i(9007199254740993LL), null, null, t("Schlüssel"), null, null, null, null, null, r(1e300),
         null, null},
    };
    const TempDatabase file(QString::fromLatin1(kLagerSchema));
    BothLoads loads(file.path());
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    ASSERT_FALSE(server->execute(
        QStringLiteral("DROP TABLE IF EXISTS \"Lager\" CASCADE; DROP FUNCTION IF EXISTS "
                       "lager_notify();") +
        QString::fromLatin1(kLagerSchemaPostgres)));
    QStringList marks, numbered;
    for (int n = 1; n <= 12; ++n) {
        marks << QStringLiteral("?");
        numbered << QStringLiteral("$%1").arg(n);
    }
    const QString insert = QStringLiteral("INSERT INTO \"Lager\" (") + lagerColumns() +
                           QStringLiteral(") VALUES (%1)");
    for (const auto& values : records) {
        const ExecuteResult written =
            dbExecute(*loads.fileInfo.db, insert.arg(marks.join(QLatin1Char(','))), values);
        ASSERT_FALSE(written.error) << written.error->text().toStdString();
        ASSERT_TRUE(server->exec(insert.arg(numbered.join(QLatin1Char(','))), values).ok())
            << server->lastError().message.toStdString();
    }
    ASSERT_FALSE(DB_to_GRID(loads.fileInfo.db.get(), loads.fileGrid));
    const auto failed = loadAllFromServer(*server, loadTarget(loads.serverGrid));
    ASSERT_FALSE(failed) << failed->text().toStdString();
    EXPECT_EQ(loads.serverModel.rowCount(), static_cast<int>(records.size()));
    expectSameStore(loads.fileModel.cells(), loads.serverModel.cells());
}

// The first rows are there when the load has started, the rest come in slices, and the connection
// serves other statements again once the load has ended.
TEST(PgTableLoad, ShowsTheFirstRowsAtOnceAndTheRestInSlices) {
    ASSERT_EQ(runDemoTool({QStringLiteral("--postgres"), testServerUri(), QStringLiteral("--rows"),
                           QStringLiteral("30000")}),
              0);
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    GridModel model;
    TableSession grid;
    bindServerGrid(model, grid);
    PgTableLoad load(*server, loadTarget(grid));
    ASSERT_FALSE(load.start());
    EXPECT_GT(model.rowCount(), 0);
    EXPECT_LT(load.rowsRead(), 30000);
    EXPECT_EQ(load.estimatedTotal(), 30000);
    int slices = 0;
    while (load.readFor(std::chrono::milliseconds(1)))
        ++slices;
    EXPECT_GT(slices, 1);
    EXPECT_FALSE(load.error());
    load.arrange();
    EXPECT_EQ(model.rowCount(), 30000);
    EXPECT_EQ(model.cellText(29999, 0), QStringLiteral("30000"));
    const PgResult after = server->exec(QStringLiteral("SELECT 1"));
    EXPECT_TRUE(after.ok()) << server->lastError().message.toStdString();
}

// A query that cannot run leaves the grid's rows as they were; a connection lost in the middle
// ends the load with a message, keeps the rows read, and the next use reconnects. (Enough records
// that the server cannot have sent them all before it ends the session.)
TEST(PgTableLoad, AFailedQueryKeepsTheRowsAndALostConnectionIsSaid) {
    ASSERT_EQ(runDemoTool({QStringLiteral("--postgres"), testServerUri(), QStringLiteral("--rows"),
                           QStringLiteral("200000")}),
              0);
    const auto server = openTestServer();
    const auto other = openTestServer();
    ASSERT_TRUE(server && other);
    GridModel model;
    TableSession grid;
    bindServerGrid(model, grid);
    ASSERT_FALSE(loadAllFromServer(*server, loadTarget(grid)));

    const auto lager = std::make_shared<const TableSchema>(grid.schema());
    auto missing = std::make_shared<TableSchema>(grid.schema());
    missing->table = QStringLiteral("gibt_es_nicht");
    grid.bindSchema(std::move(missing));
    EXPECT_TRUE(loadAllFromServer(*server, loadTarget(grid)));
    EXPECT_EQ(model.rowCount(), 200000);
    grid.bindSchema(lager);

    PgTableLoad load(*server, loadTarget(grid));
    ASSERT_FALSE(load.start());
    // The server ends the session and waits until it has gone.
    ASSERT_TRUE(other
                    ->exec(QStringLiteral("SELECT pg_terminate_backend($1::integer, 5000)"),
                           {DbValue::fromInteger(server->backendPid())})
                    .ok());
    load.readAll();
    ASSERT_TRUE(load.error());
    EXPECT_TRUE(load.error()->message.contains(QLatin1String("abgebrochen")))
        << load.error()->message.toStdString();
    EXPECT_GT(model.rowCount(), 0);
    EXPECT_LT(model.rowCount(), 200000);
    EXPECT_TRUE(server->exec(QStringLiteral("SELECT 1")).ok())
        << server->lastError().message.toStdString();
}

}  // namespace
