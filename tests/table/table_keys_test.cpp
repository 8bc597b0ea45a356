#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>

#include "database/catalogue_schema.h"
#include "support/grid_fixture.h"
#include "table/change_undo.h"
#include "table/row_loading.h"
#include "table/row_writing.h"

namespace {

// Every record with its rowid where it has one, as SQLite quotes the values, in a fixed order.
QString dump(GridFixture& app, const QString& table, bool rowid) {
    QStringList columns;
    for (const GridColumn& column : app.grid.schema().columns)
        columns << quoteIdentifier(column.ColName);
    return app.database
        .scalar(QStringLiteral("SELECT group_concat(line, ' / ') FROM (SELECT ") +
                (rowid ? QStringLiteral("_rowid_ || ':' || ") : QString()) +
                QStringLiteral("quote(json_array(") + columns.join(QLatin1Char(',')) +
                QStringLiteral(")) AS line FROM ") + quoteIdentifier(table) +
                QStringLiteral(" ORDER BY 1)"))
        .toString();
}

int rowOfCell(const GridFixture& app, int column, const QString& text) {
    for (int row = 0; row < app.rows(); ++row) {
        if (app.cell(row, column) == text) return row;
    }
    return -1;
}

// A record is found by all parts of its key, or by its rowid where the table has no primary key:
// an edit changes that record only, and a delete taken back brings it back byte for byte, rowid
// and all.
TEST(CompositeAndRowidKeys, RecordsAreFoundByEveryPartOfTheirKey) {
    const struct Case {
        const char* name;
        const char* sql;
        const char* table;
        const char* keyName;
        bool rowid;  // whether the table has rowids the dump shows
        // The record edited and deleted: a cell of its row and what it holds.
        int findColumn;
        const char* findText;
        int editColumn;
        const char* typed;
        const char* before;
        const char* afterEdit;
    } cases[] = {
        {"a key of a text and a number, in another order than the columns",
         R"sql(CREATE TABLE Bestellung (Kunde TEXT, "order" INTEGER, Menge INTEGER,
                   PRIMARY KEY ("order", Kunde));
               INSERT INTO Bestellung VALUES ('A', 1, 5), ('A', 2, 6), ('B', 1, 7);)sql",
         "Bestellung", "order, Kunde", true, 2, "6", 2, "60",
         "1:'[\"A\",1,5]' / 2:'[\"A\",2,6]' / 3:'[\"B\",1,7]'",
         "1:'[\"A\",1,5]' / 2:'[\"A\",2,60]' / 3:'[\"B\",1,7]'"},
        {"a WITHOUT ROWID table with a key of two texts",
         R"sql(CREATE TABLE "Größe in cm" (a TEXT, b TEXT, c REAL, PRIMARY KEY (a, b))
                   WITHOUT ROWID;
               INSERT INTO "Größe in cm" VALUES ('x', 'y', 1.5), ('x', 'z', 2.5), ('y', 'y', 3);)sql",
         "Größe in cm", "a, b", false, 2, "2,5", 2, "4,5",
         "'[\"x\",\"y\",1.5]' / '[\"x\",\"z\",2.5]' / '[\"y\",\"y\",3.0]'",
         "'[\"x\",\"y\",1.5]' / '[\"x\",\"z\",4.5]' / '[\"y\",\"y\",3.0]'"},
        {"no primary key: two records alike are told apart by their rowids",
         R"sql(CREATE TABLE ohne (a TEXT, b INTEGER);
               INSERT INTO ohne VALUES ('x', 1), ('x', 1), ('y', 2);)sql",
         "ohne", "rowid", true, 0, "y", 1, "3", "1:'[\"x\",1]' / 2:'[\"x\",1]' / 3:'[\"y\",2]'",
         "1:'[\"x\",1]' / 2:'[\"x\",1]' / 3:'[\"y\",3]'"},
        {"a column named rowid: the rowid is read by another name",
         R"sql(CREATE TABLE r (rowid TEXT, b INTEGER);
               INSERT INTO r VALUES ('a', 1), ('a', 1);)sql",
         "r", "_rowid_", true, 0, "a", 1, "5", "1:'[\"a\",1]' / 2:'[\"a\",1]'",
         "1:'[\"a\",5]' / 2:'[\"a\",1]'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QString::fromUtf8(c.table);
        GridFixture app(QString::fromUtf8(c.sql), table);
        ASSERT_TRUE(app.refusal.isEmpty()) << app.refusal.toStdString();
        ASSERT_FALSE(app.loadError) << app.loadError->text().toStdString();
        const TableSchema& schema = app.grid.schema();
        EXPECT_EQ(schema.keyName().toStdString(), c.keyName);
        EXPECT_TRUE(schema.readOnly.isEmpty());
        for (const int k : schema.keyColumns())
            EXPECT_FALSE(schema.column(k).changeable) << "a key part is not edited in the grid";
        EXPECT_EQ(dump(app, table, c.rowid).toStdString(), c.before);

        // The edit goes to the record of the key only, though another record looks alike.
        int row = rowOfCell(app, c.findColumn, QString::fromUtf8(c.findText));
        ASSERT_GE(row, 0);
        app.edit(row, c.editColumn, QString::fromUtf8(c.typed));
        ASSERT_TRUE(app.save(row)) << (app.saveError ? app.saveError->text().toStdString() : "");
        EXPECT_EQ(dump(app, table, c.rowid).toStdString(), c.afterEdit);

        // The other records are read again by their keys as they are.
        for (int other = 0; other < app.rows(); ++other)
            EXPECT_FALSE(loadGridRow(app.db(), app.grid, app.key(other), other));
        row = rowOfCell(app, c.editColumn, QString::fromUtf8(c.typed));
        ASSERT_GE(row, 0);
        const RecordKey deleted = app.key(row);
        const int rows = app.rows();
        ASSERT_FALSE(deleteDBRow(app.db(), app.grid, deleted));
        EXPECT_EQ(rowOfKey(app.grid, deleted), -1);
        EXPECT_EQ(app.rows(), rows - 1);
        ChangeStep step = app.grid.history.takeUndo();
        const StepResult undone = applyStep(app.db(), app.grid, step, StepDirection::Undo, false);
        ASSERT_EQ(undone.outcome, StepResult::Outcome::Applied)
            << (undone.error ? undone.error->text().toStdString() : "");
        EXPECT_EQ(dump(app, table, c.rowid).toStdString(), c.afterEdit);
        EXPECT_GE(rowOfKey(app.grid, deleted), 0);
    }
}

// A view (and a server's table without a key) has nothing to find a record by: it is shown, and
// every write is refused with the reason.
TEST(CompositeAndRowidKeys, AViewIsShownReadOnly) {
    GridFixture app(QStringLiteral("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT);"
                                   "INSERT INTO t VALUES (1, 'x'), (2, 'y');"
                                   "CREATE VIEW \"order\" AS SELECT b, a * 10 AS z FROM t;"),
                    QStringLiteral("order"));
    ASSERT_TRUE(app.refusal.isEmpty()) << app.refusal.toStdString();
    ASSERT_FALSE(app.loadError) << app.loadError->text().toStdString();
    const TableSchema& schema = app.grid.schema();
    EXPECT_EQ(schema.readOnly, QStringLiteral("Nur lesen: Tabelle ohne Schlüssel"));
    EXPECT_FALSE(schema.hasRecordKey());
    ASSERT_EQ(app.rows(), 2);
    EXPECT_EQ(app.cell(1, 1), QStringLiteral("20"));
    for (const GridColumn& column : schema.columns)
        EXPECT_FALSE(column.changeable) << column.ColName.toStdString();
    EXPECT_EQ(newRecordObstacle(app.db(), app.grid), schema.readOnly);
    EXPECT_TRUE(deleteDBRow(app.db(), app.grid, app.key(0)));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
}

// Composite keys order part by part, as SQLite orders row values, and keep every part's type.
TEST(CompositeAndRowidKeys, CompositeKeysOrderByTheirParts) {
    const auto key = [](std::vector<RecordKey> parts) { return RecordKey::fromParts(parts); };
    const RecordKey a1 = key({RecordKey::fromText("A"), RecordKey::fromInteger(1)});
    const RecordKey a2 = key({RecordKey::fromText("A"), RecordKey::fromInteger(2)});
    const RecordKey b0 = key({RecordKey::fromText("B"), RecordKey::fromInteger(0)});
    const RecordKey aText1 = key({RecordKey::fromText("A"), RecordKey::fromText("1")});
    EXPECT_LT(a1, a2);
    EXPECT_LT(a2, b0);
    EXPECT_LT(a2, aText1) << "a number before a text, as SQLite orders them";
    EXPECT_NE(a1, aText1);
    std::string stored;
    a2.encode(stored);
    EXPECT_EQ(RecordKey::decode(stored), a2);
    EXPECT_EQ(RecordKey::compareStored(stored, stored), std::strong_ordering::equal);
    const std::vector<RecordKey> parts = RecordKey::decode(stored).parts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].type, RecordKey::Type::Integer);
    EXPECT_EQ(a2.display(), QStringLiteral("('A', 2)"));
    EXPECT_EQ(key({RecordKey::fromInteger(7)}), RecordKey::fromInteger(7));

    // The load's keys, made straight from a statement, are the same keys: short and long parts,
    // every storage class.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* row = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT 'A', 5, printf('%.300c', 'x'), 2.5, x'00ff', NULL, "
                                 "-9223372036854775808",
                                 -1, &row, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    std::string made;
    RecordKey::encodeColumns(row, {0, 1, 2, 3, 4, 5, 6}, made);
    std::string expected;
    key({RecordKey::fromText("A"), RecordKey::fromInteger(5),
         RecordKey::fromText(QByteArray(300, 'x')), RecordKey{RecordKey::Type::Real, 0, 2.5, {}},
         RecordKey{RecordKey::Type::Blob, 0, 0, QByteArray("\x00\xff", 2)}, RecordKey{},
         RecordKey::fromInteger(std::numeric_limits<qint64>::min())})
        .encode(expected);
    EXPECT_EQ(made, expected);
    EXPECT_EQ(RecordKey::decode(made).parts().size(), 7u);
    sqlite3_finalize(row);
    sqlite3_close(db);
}

}  // namespace
