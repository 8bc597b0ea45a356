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

// Both tests take the same path: a table is made on the server, openDB and readCatalogueSchema
// describe it, bindAndLoad fills a grid, setCellByUser and saveGridRow carry edits back by record
// key, and serverValue reads the outcome. The first uses one table of mixed column types and ends
// by deleting a record; the second repeats the path for each date and time type, with a value and
// without. The schema is moved away on loading, so its columns are checked before.
TEST(PgCatalogueTable, KindsKeyAndEditsFromTheServersCatalogue) {
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    // These names need quoting in SQL built from them: a space, capitals, the keyword order, an
    // umlaut. K-2 starts out mostly NULL and takes the edits; K-1 is full and shows whether they
    // reach a record they should not.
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

    // A table without a key is still described, but its schema carries the reason it can only be
    // read.
    EXPECT_EQ(readCatalogueSchema(info, QStringLiteral("ohne_schluessel")).read.schema.readOnly,
              QStringLiteral("Nur lesen: Tabelle ohne Schlüssel"));

    CatalogueSchemaRead read = readCatalogueSchema(info, QStringLiteral("Kunden Liste"));
    ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    QStringList kinds;
    for (const GridColumn& column : read.read.schema.columns)
        kinds << column.GridType + QLatin1Char(' ') + column.kindReason;
    EXPECT_EQ(kinds.join(QStringLiteral(", ")).toStdString(),
              "STRING Text, INTEGER ganze Zahl, FLOAT Dezimalzahl, STRING BOOLEAN, DATE ISO-Datum, "
              "BLOB Binärinhalt, STRING Text");
    EXPECT_EQ(read.read.schema.idColumn(), 0);

    GridModel model;
    TableSession grid;
    const auto loaded = bindAndLoad(info, std::move(read.read.schema), model, grid);
    ASSERT_FALSE(loaded) << loaded->text().toStdString();
    ASSERT_EQ(model.rowCount(), 2);
    const int row = rowOfKey(grid, RecordKey::fromText("K-2"));
    ASSERT_GE(row, 0);
    // German input for typed columns: 2,5 must become 2.5 in the double column and 24.12.2024 the
    // date 2024-12-24, while 1 stands for true. Column 5 is not edited and must still be NULL
    // afterwards.
    for (const auto& [column, text] :
         {std::pair{1, "12"}, std::pair{2, "2,5"}, std::pair{3, "1"}, std::pair{4, "24.12.2024"}})
        ASSERT_TRUE(setCellByUser(grid, RecordKey::fromText("K-2"), column,
                                  QString::fromLatin1(text), row));
    const auto saved = saveGridRow(info.db.get(), grid, RecordKey::fromText("K-2"));
    ASSERT_FALSE(saved) << saved->text().toStdString();
    // concat_ws leaves NULLs out, so an untouched bild would vanish from the text; bild IS NULL
    // makes it a visible t.
    EXPECT_EQ(serverValue(QStringLiteral(
                  "SELECT concat_ws('|', \"order\", \"Größe\", aktiv, seit, bild IS NULL) "
                  "FROM \"Kunden Liste\" WHERE \"Nr\" = 'K-2'")),
              QStringLiteral("12|2.5|t|2024-12-24|t"));
    EXPECT_EQ(serverValue(QStringLiteral(
                  "SELECT concat_ws('|', \"order\", \"Größe\", aktiv, seit, encode(bild, 'hex'), "
                  "notiz) FROM \"Kunden Liste\" WHERE \"Nr\" = 'K-1'")),
              QStringLiteral("7|1.5|t|2024-03-14|00ff|x"))
        << "the other record is untouched";

    // Comes last because the check above still needs K-1. An empty return means success.
    EXPECT_FALSE(deleteDBRow(info.db.get(), grid, RecordKey::fromText("K-1")));
    EXPECT_EQ(serverValue(QStringLiteral("SELECT string_agg(\"Nr\", ',') FROM \"Kunden Liste\"")),
              QStringLiteral("K-2"));
}

// The server's date and time types arrive as ISO text: each column's form is read from its values
// (or from its type when it has none), its dates shown with their time where they have one, and a
// typed date goes back as the column's own text. A zone is the text the server gives; the wall
// clock time it shows is the one edited.
TEST(PgCatalogueTable, DatesOfTheServersTypesInTheirOwnForm) {
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    // Every connection of the test in a zone of winter time +01, which the values show.
    const auto zone = [&server](const char* setting) {
        return server->execute(
            QStringLiteral(
                "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I %1', current_database()); END $$;")
                .arg(QLatin1String(setting)));
    };
    ASSERT_FALSE(zone("SET TimeZone = ''Europe/Berlin''"));
    // A shared_ptr runs its deleter even for a null pointer, so the setting is reset on every
    // return from the test, a failed ASSERT included. The deleter holds zone by reference, so it
    // must be declared after it.
    const std::shared_ptr<void> resetZone(nullptr,
                                          [&zone](void*) { EXPECT_FALSE(zone("RESET TimeZone")); });
    // The value goes into the SQL as it stands, so texts bring their own quotes and NULL has none.
    const struct Case {
        const char* type;
        const char* value;  // of record 1; NULL for an empty column
        const char* kind;
        const char* shown;
        const char* typed;  // as the editor takes it
        const char* written;
    } cases[] = {
        {"date", "'2024-03-14'", "DATE ISO-Datum", "14.03.2024", "24.12.2024", "2024-12-24"},
        {"timestamp", "'2024-03-14 09:30:15'", "DATE ISO-Datum mit Zeit", "14.03.2024 09:30:15",
         "24.12.2024 18:05:30", "2024-12-24 18:05:30"},
        {"timestamptz", "'2024-03-14 09:30:00+01'", "DATE ISO-Datum mit Zeit",
         "14.03.2024 09:30:00", "24.12.2024 18:05:30", "2024-12-24 18:05:30+01"},
        {"date", "NULL", "DATE ISO-Datum", "", "24.12.2024", "2024-12-24"},
        {"timestamp", "NULL", "DATE ISO-Datum mit Zeit", "", "24.12.2024 18:05:30",
         "2024-12-24 18:05:30"},
        {"timestamptz", "NULL", "DATE ISO-Datum mit Zeit", "", "24.12.2024 18:05:30",
         "2024-12-24 18:05:30+01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        // Record 2 stays NULL, so in the NULL cases the column has no value at all and its form
        // can come only from its type.
        ASSERT_FALSE(server->execute(
            QStringLiteral("DROP TABLE IF EXISTS termine; "
                           "CREATE TABLE termine (nr integer PRIMARY KEY, wann %1); "
                           "INSERT INTO termine VALUES (1, %2), (2, NULL);")
                .arg(QLatin1String(c.type), QLatin1String(c.value))));
        DBInfo info;
        const OpenResult opened = openDB(testServerUri(), info);
        ASSERT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();
        CatalogueSchemaRead read = readCatalogueSchema(info, QStringLiteral("termine"));
        ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
        // A reference into the schema that is moved from below, so it is not to be used after
        // bindAndLoad.
        const GridColumn& column = read.read.schema.column(1);
        EXPECT_EQ((column.GridType + QLatin1Char(' ') + column.kindReason).toStdString(), c.kind);

        GridModel model;
        TableSession grid;
        const auto loaded = bindAndLoad(info, std::move(read.read.schema), model, grid);
        ASSERT_FALSE(loaded) << loaded->text().toStdString();
        const RecordKey key = RecordKey::fromInteger(1);
        const int row = rowOfKey(grid, key);
        ASSERT_GE(row, 0);
        EXPECT_EQ(model.cellText(row, 1).toStdString(), c.shown);
        ASSERT_TRUE(setCellByUser(grid, key, 1, QString::fromLatin1(c.typed), row));
        const auto saved = saveGridRow(info.db.get(), grid, key);
        ASSERT_FALSE(saved) << saved->text().toStdString();
        // The cast gives a timestamptz in the session's zone: December is winter time in Berlin,
        // so a typed 18:05:30 comes back as 18:05:30+01.
        EXPECT_EQ(serverValue(QStringLiteral("SELECT wann::text FROM termine WHERE nr = 1"))
                      .toStdString(),
                  c.written);
        EXPECT_EQ(model.cellText(row, 1).toStdString(), c.typed) << "as read back after the write";
    }
}

}  // namespace
