#include <gtest/gtest.h>

#include "database/catalogue_schema.h"
#include "support/grid_fixture.h"
#include "table/row_loading.h"
#include "table/row_writing.h"

namespace {

// Each column's stored value, as SQLite quotes it, for every record in key order.
QString dump(GridFixture& app, const QString& table, const QString& key) {
    QStringList columns;
    for (const GridColumn& column : app.grid.schema().columns)
        columns << QStringLiteral("quote(%1)").arg(quoteIdentifier(column.ColName));
    return app.database
        .scalar(QStringLiteral("SELECT group_concat(line, ' / ') FROM (SELECT ") +
                columns.join(QStringLiteral(" || '|' || ")) + QStringLiteral(" AS line FROM ") +
                quoteIdentifier(table) + QStringLiteral(" ORDER BY ") + quoteIdentifier(key) +
                QStringLiteral(")"))
        .toString();
}

// Tables of other shapes than the inventory: the kinds their columns get, and one typed edit of
// each kind written back in the form the column holds, nothing else changed.
TEST(CatalogueTables, KindsFromTheCatalogueAndEditsInTheColumnsOwnForm) {
    const struct Case {
        const char* name;
        const char* sql;
        const char* table;
        const char* key;
        const char* kinds;  // grid type and reason of each column
        int row;
        std::vector<std::pair<int, const char*>> edits;  // column and typed text
        const char* before;
        const char* after;
    } cases[] = {
        {"a text key, names with spaces, quotes and keywords, a CHECK list, ISO dates",
         R"sql(CREATE TABLE "Kunden Liste" (
                   "Nr" TEXT PRIMARY KEY, "order" INTEGER, "Größe in cm" REAL,
                   "Sag ""Hallo""" TEXT CHECK ("Sag ""Hallo""" IN ('ja', 'nein')),
                   Seit DATE, Bild BLOB);
               INSERT INTO "Kunden Liste" VALUES
                   ('K-2', 7, 1.5, 'ja', '2024-03-14', x'00FF'),
                   ('K-1', NULL, NULL, NULL, '2023-01-01 09:30:00', NULL);)sql",
         "Kunden Liste",
         "Nr",
         "STRING Text, INTEGER ganze Zahl, FLOAT Dezimalzahl, ENUM CHECK-Liste, STRING Datum, "
         "BLOB Binärinhalt",
         1,
         {{1, "1234"}, {2, "2,5"}, {3, "nein"}, {4, "2024-12-24"}},
         "'K-1'|NULL|NULL|NULL|'2023-01-01 09:30:00'|NULL / 'K-2'|7|1.5|'ja'|'2024-03-14'|X'00FF'",
         "'K-1'|NULL|NULL|NULL|'2023-01-01 09:30:00'|NULL / "
         "'K-2'|1234|2.5|'nein'|'2024-12-24'|X'00FF'"},
        {"a WITHOUT ROWID table, 0/1 by CHECK, a date as seconds, numbers as NUMERIC",
         R"sql(CREATE TABLE Geraet (Code TEXT PRIMARY KEY, Aktiv INTEGER CHECK (Aktiv IN (0, 1)),
                   Seit DATETIME, Preis NUMERIC(10,2), Notiz) WITHOUT ROWID;
               INSERT INTO Geraet VALUES ('A', 1, 1710374400, 12, 'x');)sql",
         "Geraet",
         "Code",
         "STRING Text, ENUM CHECK-Liste (0, 1), STRING Datum, FLOAT Dezimalzahl, STRING ohne Typ",
         0,
         {{1, "0"}, {2, "1710460800"}, {3, "12,5"}},
         "'A'|1|1710374400|12|'x'",
         "'A'|0|1710460800|12.5|'x'"},
        {"an integer key that is the rowid",
         R"sql(CREATE TABLE Teil (Nummer INTEGER PRIMARY KEY, Name VARCHAR(20));
               INSERT INTO Teil VALUES (5000000000, 'Schraube');)sql",
         "Teil",
         "Nummer",
         "INTEGER ganze Zahl, STRING Text",
         0,
         {{1, "Mutter"}},
         "5000000000|'Schraube'",
         "5000000000|'Mutter'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridFixture app(QString::fromUtf8(c.sql), QString::fromUtf8(c.table));
        ASSERT_TRUE(app.refusal.isEmpty()) << app.refusal.toStdString();
        ASSERT_FALSE(app.loadError) << app.loadError->text().toStdString();
        QStringList kinds;
        for (const GridColumn& column : app.grid.schema().columns)
            kinds << column.GridType + QLatin1Char(' ') + column.kindReason;
        EXPECT_EQ(kinds.join(QStringLiteral(", ")).toStdString(), c.kinds);
        EXPECT_EQ(app.grid.schema().column(app.grid.schema().idColumn()).ColName,
                  QString::fromUtf8(c.key));
        EXPECT_FALSE(app.grid.schema().column(app.grid.schema().idColumn()).changeable);
        const QString table = QString::fromUtf8(c.table);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(dump(app, table, key).toStdString(), c.before);
        for (const auto& [column, text] : c.edits)
            app.edit(c.row, column, QString::fromUtf8(text));
        EXPECT_TRUE(app.save(c.row)) << (app.saveError ? app.saveError->text().toStdString() : "");
        EXPECT_EQ(dump(app, table, key).toStdString(), c.after);
        // The record is deleted by its key, and only it.
        const RecordKey deleted = app.key(c.row);
        EXPECT_FALSE(deleteDBRow(app.db(), app.grid, deleted));
        EXPECT_EQ(
            app.database.scalar(QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(table))
                .toInt(),
            app.rows());
        EXPECT_EQ(rowOfKey(app.grid, deleted), -1);
    }
}

// What the program cannot open says why and binds nothing.
TEST(CatalogueTables, ATableThatCannotBeReadIsRefusedWithTheReason) {
    GridFixture broken(
        QStringLiteral("CREATE TABLE weg (a); CREATE VIEW kaputt AS SELECT a FROM weg;"
                       "DROP TABLE weg;"),
        QStringLiteral("kaputt"));
    EXPECT_TRUE(broken.refusal.contains(QStringLiteral("no such table")))
        << broken.refusal.toStdString();
    EXPECT_EQ(broken.grid.schema().colCount, 0);
    GridFixture missing(QStringLiteral("CREATE TABLE a (x INTEGER PRIMARY KEY);"),
                        QStringLiteral("b"));
    EXPECT_EQ(missing.grid.schema().colCount, 0);
}

}  // namespace
