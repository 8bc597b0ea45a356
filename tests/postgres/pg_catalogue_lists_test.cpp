// The lists of values a server's table allows: an enum type and a CHECK list, each a drop-down of
// exactly its values, written back as the server takes them.

#include <gtest/gtest.h>

#include "database/catalogue_schema.h"
#include "database/database.h"
#include "platform/grid/grid_model.h"
#include "postgres/server_tables.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

// Builds a table on the server, has readCatalogueSchema turn its catalogue entry into grid
// columns, loads it through bindAndLoad and edits three cells. setCellByUser takes the edits,
// saveGridRow writes the record, and a query to the server shows what arrived. The schema is moved
// away on loading, so the column kinds are compared before that.
TEST(PgCatalogueLists, AnEnumTypeAndACheckListGiveTheirValues) {
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    // The table goes first, since its column z depends on the type and DROP TYPE would refuse
    // while it exists.
    ASSERT_FALSE(server->execute(QStringLiteral(R"sql(
        DROP TABLE IF EXISTS geraet;
        DROP TYPE IF EXISTS zustand;
        CREATE TYPE zustand AS ENUM ('neu', 'gebraucht', 'defekt');
        CREATE TABLE geraet (nr integer PRIMARY KEY, z zustand,
            stufe text CHECK (stufe IN ('A', 'B', 'C')), aktiv integer CHECK (aktiv IN (0, 1)));
        INSERT INTO geraet VALUES (1, 'neu', 'A', 1);)sql")));
    DBInfo info;
    const OpenResult opened = openDB(testServerUri(), info);
    ASSERT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();
    CatalogueSchemaRead read = readCatalogueSchema(info, QStringLiteral("geraet"));
    ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    QStringList kinds;
    // A kind without a TypeParam leaves two spaces, as after INTEGER in the expected text.
    for (const GridColumn& column : read.read.schema.columns)
        kinds << column.GridType + QLatin1Char(' ') + column.TypeParam + QLatin1Char(' ') +
                     column.kindReason;
    EXPECT_EQ(kinds.join(QStringLiteral(", ")).toStdString(),
              "INTEGER  ganze Zahl, ENUM neu,gebraucht,defekt Aufzählungstyp, "
              "ENUM A,B,C CHECK-Liste, ENUM 0,1 CHECK-Liste (0, 1)");

    GridModel model;
    TableSession grid;
    const auto loaded = bindAndLoad(info, std::move(read.read.schema), model, grid);
    ASSERT_FALSE(loaded) << loaded->text().toStdString();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.cellText(0, 1), QStringLiteral("neu"));
    const RecordKey key = RecordKey::fromInteger(1);
    // Each text is one of its column's listed values but not the one now stored; column 3 is an
    // integer on the server, so "0" must be accepted there as a number.
    for (const auto& [column, text] :
         {std::pair{1, "defekt"}, std::pair{2, "C"}, std::pair{3, "0"}})
        ASSERT_TRUE(setCellByUser(grid, key, column, QString::fromLatin1(text), 0));
    const auto saved = saveGridRow(info.db.get(), grid, key);
    ASSERT_FALSE(saved) << saved->text().toStdString();
    EXPECT_EQ(serverValue(QStringLiteral("SELECT concat_ws('|', z, stufe, aktiv) FROM geraet")),
              QStringLiteral("defekt|C|0"));
}

}  // namespace
