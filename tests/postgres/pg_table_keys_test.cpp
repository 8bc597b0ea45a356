// Records of a server's table found by every part of a key of several columns, and a view that
// has no key shown read-only.

#include <gtest/gtest.h>

#include "database/catalogue_schema.h"
#include "database/database.h"
#include "platform/grid/grid_model.h"
#include "postgres/server_tables.h"
#include "table/change_undo.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

// Runs a server table through its whole life in the grid: bind() reads the schema from the
// catalogue and loads the records, then the tests edit, save, delete and undo by RecordKey and ask
// the server over a second connection what it now holds. The grid and the server are thus checked
// apart, and a change that stays in the grid alone would show. The tables are made anew by each
// test, since the database outlives a run. A grid refers to its model, so the model is declared
// first and goes last.
struct BoundTable {
    GridModel model;
    TableSession grid;
};

// Returns void because the ASSERT macros need it. A failed one leaves only this function, and the
// calling test goes on with an unbound table. The schema is moved out of the read, so nothing may
// use it afterwards.
void bind(BoundTable& table, DBInfo& info, const QString& name) {
    CatalogueSchemaRead read = readCatalogueSchema(info, name);
    ASSERT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    const auto loaded = bindAndLoad(info, std::move(read.read.schema), table.model, table.grid);
    ASSERT_FALSE(loaded) << loaded->text().toStdString();
}

// The ORDER BY inside string_agg fixes the order, so one string can stand for the whole table, at
// the start "A|1|5 / A|2|6 / B|1|7". concat_ws leaves out NULLs: a record without menge would give
// two parts, not three.
QString rows() {
    return serverValue(QStringLiteral(
        "SELECT string_agg(concat_ws('|', kunde, nr, menge), ' / ' ORDER BY kunde, nr) "
        "FROM bestellung"));
}

TEST(PgTableKeys, ACompositeKeyFindsEditsDeletesAndRestoresItsRecord) {
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    // The view goes first: it depends on the table, and DROP TABLE without CASCADE would be
    // refused. Customer A has two records and number 1 occurs twice, so a statement that used only
    // kunde would hit A|1 along with A|2.
    ASSERT_FALSE(server->execute(QStringLiteral(R"sql(
        DROP VIEW IF EXISTS mengen;
        DROP TABLE IF EXISTS bestellung;
        CREATE TABLE bestellung (kunde text, nr integer, menge integer, PRIMARY KEY (kunde, nr));
        INSERT INTO bestellung VALUES ('A', 1, 5), ('A', 2, 6), ('B', 1, 7);
        CREATE VIEW mengen AS SELECT kunde, sum(menge) AS summe FROM bestellung GROUP BY kunde;)sql")));
    // Declared before the grids, so the connection is still there when they are destroyed.
    DBInfo info;
    const OpenResult opened = openDB(testServerUri(), info);
    ASSERT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();

    BoundTable table;
    bind(table, info, QStringLiteral("bestellung"));
    TableSession& grid = table.grid;
    EXPECT_EQ(grid.schema().keyName(), QStringLiteral("kunde, nr"));
    // The parts stand in the order of the key's columns, kunde and then nr, each with its column's
    // type.
    const RecordKey a2 =
        RecordKey::fromParts({RecordKey::fromText("A"), RecordKey::fromInteger(2)});
    int row = rowOfKey(grid, a2);
    ASSERT_GE(row, 0);
    // Column 2 is menge, counted from 0.
    ASSERT_TRUE(setCellByUser(grid, a2, 2, QStringLiteral("60"), row));
    const auto saved = saveGridRow(info.db.get(), grid, a2);
    ASSERT_FALSE(saved) << saved->text().toStdString();
    EXPECT_EQ(rows(), QStringLiteral("A|1|5 / A|2|60 / B|1|7"));

    ASSERT_FALSE(deleteDBRow(info.db.get(), grid, a2));
    EXPECT_EQ(rows(), QStringLiteral("A|1|5 / B|1|7"));
    // The latest step is the delete, not the edit before it: the record comes back with 60, the
    // value it had when deleted, and not with the 6 it was created with.
    ChangeStep step = grid.history.takeUndo();
    const StepResult undone = applyStep(info.db.get(), grid, step, StepDirection::Undo, false);
    ASSERT_EQ(undone.outcome, StepResult::Outcome::Applied)
        << (undone.error ? undone.error->text().toStdString() : "");
    EXPECT_EQ(rows(), QStringLiteral("A|1|5 / A|2|60 / B|1|7"));
    // The undo must bring the record back into the grid too, not just onto the server.
    EXPECT_GE(rowOfKey(grid, a2), 0);

    // The view has no key: shown, never written.
    BoundTable view;
    bind(view, info, QStringLiteral("mengen"));
    EXPECT_EQ(view.grid.schema().readOnly, QStringLiteral("Nur lesen: Tabelle ohne Schlüssel"));
    // Three records of two customers make two groups.
    EXPECT_EQ(view.model.rowCount(), 2);
    for (const GridColumn& column : view.grid.schema().columns)
        EXPECT_FALSE(column.changeable);
    EXPECT_EQ(newRecordObstacle(info.db.get(), view.grid), view.grid.schema().readOnly);
}

// A table of another schema is named schema.table; one of the same name in the current schema
// keeps its own key and records.
TEST(PgTableKeys, ATableOfAnotherSchemaIsNamedWithItsSchema) {
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    // The two tables differ in their key's name and type, so a mix-up shows in keyName() at once.
    // CASCADE takes the tables inside the old schema along.
    ASSERT_FALSE(server->execute(QStringLiteral(R"sql(
        DROP SCHEMA IF EXISTS "Alt Bestand" CASCADE;
        DROP TABLE IF EXISTS kunde;
        CREATE SCHEMA "Alt Bestand";
        CREATE TABLE kunde (nr integer PRIMARY KEY, name text);
        CREATE TABLE "Alt Bestand".kunde (kennung text PRIMARY KEY, name text,
            stufe text CHECK (stufe IN ('A', 'B')));
        INSERT INTO kunde VALUES (1, 'hier');
        INSERT INTO "Alt Bestand".kunde VALUES ('K-1', 'dort', 'A'), ('K-2', 'auch', 'B');)sql")));
    DBInfo info;
    const OpenResult opened = openDB(testServerUri(), info);
    ASSERT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();

    BoundTable other;
    // Given without SQL quotes, although the schema's name has a space and capitals.
    bind(other, info, QStringLiteral("Alt Bestand.kunde"));
    TableSession& grid = other.grid;
    EXPECT_EQ(grid.schema().keyName(), QStringLiteral("kennung"));
    // stufe is plain text on the server; its CHECK with a list of values is what makes it an ENUM
    // here.
    EXPECT_EQ(grid.schema().column(2).GridType, QStringLiteral("ENUM"));
    ASSERT_EQ(other.model.rowCount(), 2);
    const RecordKey k2 = RecordKey::fromText("K-2");
    ASSERT_TRUE(setCellByUser(grid, k2, 1, QStringLiteral("neu"), rowOfKey(grid, k2)));
    const auto saved = saveGridRow(info.db.get(), grid, k2);
    ASSERT_FALSE(saved) << saved->text().toStdString();
    ASSERT_FALSE(deleteDBRow(info.db.get(), grid, RecordKey::fromText("K-1")));
    // No ORDER BY is needed, as one record is left.
    EXPECT_EQ(serverValue(QStringLiteral(
                  "SELECT string_agg(kennung || '|' || name, ' / ') FROM \"Alt Bestand\".kunde")),
              QStringLiteral("K-2|neu"));

    BoundTable here;
    bind(here, info, QStringLiteral("kunde"));
    EXPECT_EQ(here.grid.schema().keyName(), QStringLiteral("nr"));
    ASSERT_EQ(here.model.rowCount(), 1);
    EXPECT_EQ(here.model.cellText(0, 1), QStringLiteral("hier"));
    ASSERT_FALSE(server->execute(QStringLiteral("DROP SCHEMA \"Alt Bestand\" CASCADE;")));
}

}  // namespace
