// A table on a server read in windows: the order, going on from a record, the filter row and find
// as the server runs them, against the grid's own in memory, for the types the server orders by
// value and texts in German.

#include <gtest/gtest.h>

#include "database/catalogue_schema.h"
#include "database/database.h"
#include "platform/grid/grid_model.h"
#include "postgres/server_tables.h"
#include "support/window_checks.h"
#include "table/table_session.h"
#include "table/window_queries.h"

namespace {

// Builds a server table of awkward values, binds it to a grid that holds it whole, and lets the
// tests compare what the server answers in windows with what the grid works out in memory. The
// constructor makes the table, opens the database, loads the records and asks for the dialect, in
// that order; the tests pass connection, grid and dialect on to shared checks. Those lists hold
// questions and no expected answers, since the grid's own result is the measure. The last test has
// its own table with a key of two columns.
struct ServerWindowTable {
    // A constructor cannot use the ASSERT macros, which return from their function, so it reports
    // with EXPECT and goes on. The tests therefore ask for the 15 rows before anything else and
    // stop there if the setup failed.
    ServerWindowTable() {
        const auto server = openTestServer();
        EXPECT_TRUE(server);
        if (!server) return;
        // Each column has ties, NULLs or limits. 'Apfel' stands in records 2 and 10, so only the
        // key can order them; -0.0 meets 0, and 12.50 meets 12.5. Zahl has both ends of the 64-bit
        // range, Betrag a number beyond it. Record 3 is NULL but for its key, while record 4 has
        // an empty text, which must stay apart from NULL. Key -5 sorts before 1, and 9000000000
        // does not fit 32 bits.
        const auto made = server->execute(QStringLiteral(R"sql(
            DROP TABLE IF EXISTS "Fenster";
            CREATE TABLE "Fenster" ("ID" bigint PRIMARY KEY, "Name" text, "Zahl" bigint,
                "Preis" double precision, "Betrag" numeric, "Tag" date, "Zeit" timestamp,
                aktiv boolean, "Bild" bytea, "Notiz" varchar(20));
            INSERT INTO "Fenster" VALUES
             (1, 'apfel', 12, 1.5, 12.50, '2024-03-14', '2024-03-14 09:30:00', true, '\x00', 'x'),
             (2, 'Apfel', -3, -0.0, -3, '1999-12-31', '2024-03-14 08:00:00', false, NULL, ''),
             (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
             (4, '', 9223372036854775807, 1e300, 0, '0001-01-01', '2023-01-01 00:00:00', true,
              '\x', 'y'),
             (5, 'Äpfel', -9223372036854775808, 2.5, 100000000000000000000, '9999-12-31', NULL,
              NULL, '\xff', NULL),
             (6, 'Apfelbaum', 12, 1.5, 12.5, '2024-03-14', '2024-03-14 09:30:00', false, '\x01',
              'X'),
             (7, 'Straße', 0, -2.25, -0.5, '2024-03-14', '2023-01-01 00:00:00', true, NULL, 'x'),
             (8, 'Strasse', 12, 3, 3, '1999-12-31', '2024-03-15 00:00:00', NULL, '\x02', '50%'),
             (9, 'STRASSE', -3, 0, NULL, NULL, '2024-03-14 09:30:00', false, '\x', 'a_b'),
             (10, 'Apfel', NULL, 1.5, 12.5, '2024-03-14', NULL, true, '\x03', 'ä'),
             (11, '10', 5, NULL, 1, '2000-01-01', '2024-03-14 08:00:00', true, NULL, 'Ä'),
             (12, '9', 5, 2.5, 1, '2024-03-13', '2023-01-01 00:00:00', false, '\x04', 'x'),
             (13, ' leer', 12, -0.5, 2, '2024-03-14', '2024-03-14 09:30:00', NULL, NULL, ''),
             (-5, 'zebra', -1, 1.5, 12.5, '1999-12-31', '2024-03-14 23:59:59', true, '\x05', 'X'),
             (9000000000, 'Zoo', 12, 3, 0, '2024-03-14', '2024-03-14 09:30:00', false, NULL,
              'x');)sql"));
        EXPECT_FALSE(made) << made->text().toStdString();
        const OpenResult opened = openDB(testServerUri(), info);
        EXPECT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();
        CatalogueSchemaRead read = readCatalogueSchema(info, QStringLiteral("Fenster"));
        EXPECT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
        // Loads the table whole: these rows are the side in memory that the windows are measured
        // against.
        const auto loaded = bindAndLoad(info, std::move(read.read.schema), model, grid);
        EXPECT_FALSE(loaded) << loaded->text().toStdString();
        EXPECT_TRUE(prepareWindowQueries(*info.db));
        dialect = windowDialectOf(*info.db);
    }

    // Dereferences the pointer, so it may be called only once openDB() has succeeded.
    Database& db() const { return *info.db; }

    // The connection comes first and is destroyed last, after the grid and the model that were
    // filled through it.
    DBInfo info;
    GridModel model;
    TableSession grid;
    // A start value that holds until the constructor has asked the connection.
    SqlDialect dialect = SqlDialect::ServerDefaultCollation;
};

TEST(PgWindowQueries, WindowsGoInTheGridsOrder) {
    ServerWindowTable table;
    // Thirteen records with the keys 1 to 13, and the two with -5 and 9000000000.
    ASSERT_EQ(table.model.rowCount(), 15);
    // Debian's server is built with ICU: texts order in German as the grid orders them.
    ASSERT_EQ(table.dialect, SqlDialect::Server);
    expectWindowsInMemoryOrder(table.db(), table.grid, table.dialect);
}

TEST(PgWindowQueries, FilterEntriesKeepTheRecordsTheGridKeeps) {
    ServerWindowTable table;
    ASSERT_EQ(table.model.rowCount(), 15);
    // Each inner list is one setting of the filter row, and the last fills three columns at once.
    // "%" and "_" are wildcards in LIKE: left unescaped, "%" would keep each Notiz that is not
    // NULL and "_" each one that is not empty, instead of '50%' and 'a_b'. Numbers and dates are
    // typed the German way, "1,5" for 1.5 and "14.03.2024" for 2024-03-14. "STRASSE" and "straße"
    // try the ß against its spelling as ss.
    expectFiltersKeepAsInMemory(table.db(), table.grid, table.dialect,
                                {
                                    {{"Name", "apfel"}},
                                    {{"Name", "ä"}},
                                    {{"Name", "STRASSE"}},
                                    {{"Name", "straße"}},
                                    {{"Name", "10"}},
                                    {{"Notiz", "%"}},
                                    {{"Notiz", "_"}},
                                    {{"Notiz", "a"}},
                                    {{"Zahl", "12"}},
                                    {{"Zahl", ">0"}},
                                    {{"Zahl", "<=-3"}},
                                    {{"Zahl", "<>12"}},
                                    {{"Zahl", "leer"}},
                                    {{"Zahl", "nicht leer"}},
                                    {{"Zahl", "9223372036854775807"}},
                                    {{"Zahl", "-1..5"}},
                                    {{"Preis", "1,5"}},
                                    {{"Preis", ">1"}},
                                    {{"Preis", "<0"}},
                                    {{"Preis", "0"}},
                                    {{"Preis", "..3"}},
                                    {{"Preis", "leer"}},
                                    {{"Betrag", "12,5"}},
                                    {{"Betrag", ">=1"}},
                                    {{"Tag", "2024"}},
                                    {{"Tag", "14.03.2024"}},
                                    {{"Tag", ">1.1.2000"}},
                                    {{"Tag", "<=31.12.1999"}},
                                    {{"Tag", "<>14.03.2024"}},
                                    {{"Tag", "leer"}},
                                    {{"Zeit", "14.03.2024"}},
                                    {{"Zeit", ">14.03.2024"}},
                                    {{"Zeit", "<=14.03.2024"}},
                                    {{"Zeit", "2023..2024"}},
                                    {{"aktiv", "1"}},
                                    {{"Bild", "blob"}},
                                    {{"Name", "a"}, {"Zahl", ">0"}, {"Tag", "2024"}},
                                });
}

TEST(PgWindowQueries, FindMatchesTheShownText) {
    ServerWindowTable table;
    ASSERT_EQ(table.model.rowCount(), 15);
    std::vector<int> columns;
    // Starts at -1, which is no column's index, so the check gets one case more than there are
    // columns.
    for (int column = -1; column < table.grid.schema().colCount; ++column)
        columns.push_back(column);
    // The terms are written as a user reads them and not as SQL writes the values: "1,5" for 1.5,
    // "09:30" for a part of a timestamp. "%" and "_" must again be found as plain characters.
    expectFindAsInMemory(table.db(), table.grid, table.dialect,
                         {"apfel", "STRASSE", "12", "1,5", "14.03.2024", "09:30", "2024", "-",
                          "blob", "ä", "%", "_"},
                         columns);
}

// A key of a text and a number: its texts by their bytes ("B" before "a"), whatever the
// database's collation, and ties of a descending order by the key ascending.
TEST(PgWindowQueries, CompositeKeysBreakTiesInKeyOrder) {
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    // Wert is 5 or NULL, so an order by it is nearly all ties and the key decides. By bytes the
    // keys run 10, 9, A, B, Z, a, b, ä, with the three records of 'a' as -4, 1, 2; a German order
    // would put ä beside a and B after b. The negative numbers show that Nr is compared as a
    // number and not as text.
    const auto made = server->execute(QStringLiteral(R"sql(
        DROP TABLE IF EXISTS "Paare";
        CREATE TABLE "Paare" ("Kunde" text, "Nr" integer, "Wert" integer, "Notiz" text,
                              PRIMARY KEY ("Kunde", "Nr"));
        INSERT INTO "Paare" VALUES ('a', 1, 5, 'x'), ('B', 1, 5, 'x'), ('b', 2, 5, 'X'),
            ('A', 2, NULL, 'x'), ('a', 2, 5, ''), ('ä', 1, 5, 'x'), ('10', -1, 5, 'x'),
            ('9', 3, 5, NULL), ('a', -4, 5, 'x'), ('Z', 7, NULL, 'y');)sql"));
    ASSERT_FALSE(made) << made->text().toStdString();
    DBInfo info;
    const OpenResult opened = openDB(testServerUri(), info);
    ASSERT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();
    CatalogueSchemaRead read = readCatalogueSchema(info, QStringLiteral("Paare"));
    ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    // Makes sure that both columns were read as the key; with one alone, records such as the three
    // of 'a' could not be told apart.
    ASSERT_EQ(read.read.schema.compositeKey.size(), 2u);
    GridModel model;
    TableSession grid;
    const auto loaded = bindAndLoad(info, std::move(read.read.schema), model, grid);
    ASSERT_FALSE(loaded) << loaded->text().toStdString();
    // The dialect is taken as it comes, without asking for a certain one, because the key's order
    // must not depend on the collation.
    expectWindowsInMemoryOrder(*info.db, grid, windowDialectOf(*info.db));
}

}  // namespace
