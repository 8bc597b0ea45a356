// Another table than the inventory on a server: its columns and key from the server's catalogue,
// typed edits written back in each column's own type, a record deleted by its key.

#include <gtest/gtest.h>

#include "database/catalogue_schema.h"
#include "database/database.h"
#include "platform/grid/grid_model.h"
#include "postgres/server_tables.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

TEST(PgCatalogueTable, KindsKeyAndEditsFromTheServersCatalogue) {
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    ASSERT_FALSE(server->execute(QStringLiteral(R"sql(
        DROP TABLE IF EXISTS "Kunden Liste";
        CREATE TABLE "Kunden Liste" ("Nr" text PRIMARY KEY, "order" integer,
            "Größe" double precision, aktiv boolean, seit date, bild bytea, notiz varchar(20));
        INSERT INTO "Kunden Liste" VALUES ('K-1', 7, 1.5, true, '2024-03-14', '\x00ff', 'x'),
                                          ('K-2', NULL, NULL, false, NULL, NULL, NULL);
        DROP TABLE IF EXISTS ohne_schluessel;
        CREATE TABLE ohne_schluessel (a text);)sql")));
    DBInfo info;
    const OpenResult opened = openDB(testServerUri(), info);
    ASSERT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();

    EXPECT_EQ(readCatalogueSchema(info, QStringLiteral("ohne_schluessel")).read.schema.readOnly,
              QStringLiteral("Nur lesen: Tabelle ohne Schlüssel"));

    CatalogueSchemaRead read = readCatalogueSchema(info, QStringLiteral("Kunden Liste"));
    ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    QStringList kinds;
    for (const GridColumn& column : read.read.schema.columns)
        kinds << column.GridType + QLatin1Char(' ') + column.kindReason;
    EXPECT_EQ(kinds.join(QStringLiteral(", ")).toStdString(),
              "STRING Text, INTEGER ganze Zahl, FLOAT Dezimalzahl, STRING BOOLEAN, STRING Datum, "
              "BLOB Binärinhalt, STRING Text");
    EXPECT_EQ(read.read.schema.idColumn(), 0);

    GridModel model;
    TableSession grid;
    grid.model = &model;
    model.insertColumnAt(0, QStringLiteral("Datenfenster"));
    grid.bindSchema(std::make_shared<const TableSchema>(std::move(read.read.schema)));
    const auto loaded = DB_to_GRID(info.db.get(), grid);
    ASSERT_FALSE(loaded) << loaded->text().toStdString();
    ASSERT_EQ(model.rowCount(), 2);
    const int row = rowOfKey(grid, RecordKey::fromText("K-2"));
    ASSERT_GE(row, 0);
    for (const auto& [column, text] :
         {std::pair{1, "12"}, std::pair{2, "2,5"}, std::pair{3, "1"}, std::pair{4, "2024-12-24"}})
        ASSERT_TRUE(setCellByUser(grid, RecordKey::fromText("K-2"), column,
                                  QString::fromLatin1(text), row));
    const auto saved = saveGridRow(info.db.get(), grid, RecordKey::fromText("K-2"));
    ASSERT_FALSE(saved) << saved->text().toStdString();
    EXPECT_EQ(serverValue(QStringLiteral(
                  "SELECT concat_ws('|', \"order\", \"Größe\", aktiv, seit, bild IS NULL) "
                  "FROM \"Kunden Liste\" WHERE \"Nr\" = 'K-2'")),
              QStringLiteral("12|2.5|t|2024-12-24|t"));
    EXPECT_EQ(serverValue(QStringLiteral(
                  "SELECT concat_ws('|', \"order\", \"Größe\", aktiv, seit, encode(bild, 'hex'), "
                  "notiz) FROM \"Kunden Liste\" WHERE \"Nr\" = 'K-1'")),
              QStringLiteral("7|1.5|t|2024-03-14|00ff|x"))
        << "the other record is untouched";

    EXPECT_FALSE(deleteDBRow(info.db.get(), grid, RecordKey::fromText("K-1")));
    EXPECT_EQ(serverValue(QStringLiteral("SELECT string_agg(\"Nr\", ',') FROM \"Kunden Liste\"")),
              QStringLiteral("K-2"));
}

}  // namespace
