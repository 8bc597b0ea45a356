/*
 * Checks the two ways records come from the database into the grid. DB_to_GRID reads the whole
 * table but only the lengths of its content columns, which the cells show as labels. loadGridRow
 * reads one record by its key, refreshes its cells and puts the contents into buffers that
 * contentKey ties to that record. Both give back an error only when the query fails, so
 * EXPECT_FALSE on a call means that it went through.
 */
#include "table/row_loading.h"
#include "database/sqlite/sqlite_table_load.h"

#include <gtest/gtest.h>

#include "database/record_key.h"
#include "support/grid_fixture.h"

namespace {

const QString kSchema = QString::fromLatin1(kLagerSchema);

QStringList rowTexts(const GridModel& grid, int row) {
    QStringList texts;
    for (int k = 0; k < grid.columnCount(); ++k)
        texts << grid.cellText(row, k);
    return texts;
}

// Record 5 holds the date 4294967296 + 86400. Kept in 32 bits it would wrap to 86400 and show
// 02.01.1970 instead of 08.02.2106; record 4's 2147483648 is likewise one more than a signed
// 32-bit number holds.
TEST(FullLoad, ShowsStoredValuesAsTheGridTypesSay) {
    GridFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager VALUES (1, x'89504E47', 'JA', 'Gießkanne ''Grün''', x'610062000000', 4711,
                                  1521244800, 'gebraucht', 12, 7.5, 'NEIN', 'https://example.org/a');
        INSERT INTO Lager VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
        INSERT INTO Lager VALUES (3, x'', '', '', x'', -12, -1, '', 0, 1e300, '', '');
        INSERT INTO Lager VALUES (4, 'text', 'x', 'Zeile 1' || char(10) || 'Zeile 2', 'abc', 9223372036854775807,
                                  2147483648, 'neu', 1, -0.25, 'JA', '');
        INSERT INTO Lager (ID, Kaufdatum) VALUES (5, 4294967296 + 86400), (6, -553996800),
                                                 (7, '2018-03-17'), (8, -62135596800);
    )sql"));
    const GridModel& grid = app.model;
    ASSERT_EQ(grid.rowCount(), 8);
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(rowTexts(grid, 0),
              (QStringList{"1", "[PIC]", "JA", "Gießkanne 'Grün'", "[TXT]", "4711", "17.03.2018",
                           "gebraucht", "12", "7,5", "NEIN", "https://example.org/a"}));
    // NULL shows empty, a NULL date too.
    EXPECT_EQ(rowTexts(grid, 1), (QStringList{"2", "", "", "", "", "", "", "", "", "", "", ""}));
    // Zero-length contents show no label; -1 is "no date".
    EXPECT_EQ(rowTexts(grid, 2),
              (QStringList{"3", "", "", "", "", "-12", "", "", "0", "1e+300", "", ""}));
    // Text in a content column still counts as content; the whole text stays in its cell.
    EXPECT_EQ(rowTexts(grid, 3),
              (QStringList{"4", "[PIC]", "x", "Zeile 1\nZeile 2", "[TXT]", "9223372036854775807",
                           "19.01.2038", "neu", "1", "-0,25", "JA", ""}));
    // Dates count in 64 bits and before 1970; a text another program stored shows as it is.
    EXPECT_EQ(grid.cellText(4, 6), QStringLiteral("08.02.2106"));
    EXPECT_EQ(grid.cellText(5, 6), QStringLiteral("12.06.1952"));
    EXPECT_EQ(grid.cellText(6, 6), QStringLiteral("2018-03-17"));
    EXPECT_EQ(grid.cellText(7, 6), QStringLiteral("01.01.0001"));
}

TEST(FullLoad, SortsByTheChosenColumnOrNotAtAll) {
    GridFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel, Bestand) VALUES (5, 'Beil', 3), (2, 'Zange', 1), (9, 'Axt', 2);
    )sql"));
    EXPECT_EQ(app.grid.orderBy, QStringLiteral("ID"));
    // The content columns are asked for by length() only, so a full load never carries their
    // bytes; a length is enough to choose between a label and an empty cell.
    EXPECT_EQ(fullLoadQuery(app.grid.schema()),
              QStringLiteral(
                  "SELECT \"ID\",length(\"Abbildung\"),\"ausgemustert\",\"Artikel\","
                  "length(\"Bemerkung\"),\"ArtikelNr\",\"Kaufdatum\",\"Zustand\",\"Bestand\","
                  "\"Einzelpreis\",\"Abverkauf\",\"WWW_Infos\" FROM \"Lager\" ORDER BY \"ID\""));
    EXPECT_EQ(app.cell(0, 0), QStringLiteral("2"));
    // A new orderBy takes effect with the next load, as it only goes into the query's ORDER BY.
    app.grid.orderBy = QStringLiteral("Artikel");
    EXPECT_FALSE(DB_to_GRID(app.db(), app.grid));
    EXPECT_EQ(app.cell(0, 3), QStringLiteral("Axt"));
    // Without a key column the rows come in the file's order.
    TableSchema keyless = app.grid.schema();
    // ID is column 0 of the grid, yet an idCol of 0 means that there is no key column, so idCol
    // must not be used as a column index.
    keyless.idCol = 0;
    EXPECT_FALSE(fullLoadQuery(keyless).contains(QStringLiteral("ORDER BY")));
}

TEST(FullLoad, FailedQueryReportsAndKeepsTheRows) {
    GridFixture app(kSchema + QStringLiteral("INSERT INTO Lager (ID) VALUES (1), (2);"));
    ASSERT_EQ(app.rows(), 2);
    // The rename happens behind the grid, whose schema still asks for "Bestand". SQLite can be set
    // to take an unknown name in double quotes as a text; the query would then succeed, so this
    // test needs a connection that refuses it.
    app.database.exec(QStringLiteral("ALTER TABLE Lager RENAME COLUMN Bestand TO Menge;"));
    const auto failed = DB_to_GRID(app.db(), app.grid);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->statement, fullLoadQuery(app.grid.schema()));
    EXPECT_EQ(failed->message, QStringLiteral("no such column: Bestand"));
    EXPECT_EQ(app.rows(), 2);
}

TEST(FullLoad, KeepsActiveCellAndContents) {
    GridFixture app(
        kSchema +
        QStringLiteral("INSERT INTO Lager (ID, Abbildung) VALUES (1, x'0102'), (2, NULL);"));
    EXPECT_FALSE(loadGridRow(app.db(), app.grid, app.key(0)));
    ASSERT_TRUE(app.grid.content(1));
    // NULL sorts before a blob, so the reload puts record 2 first and record 1 moves to row 1. Its
    // contents stay valid because they belong to a key, not to a row number.
    app.grid.orderBy = QStringLiteral("Abbildung");
    EXPECT_FALSE(DB_to_GRID(app.db(), app.grid));
    EXPECT_EQ(*app.grid.content(1), QByteArray("\x01\x02", 2));
    EXPECT_EQ(app.grid.contentKey, RecordKey::fromInteger(1));
}

TEST(SingleRowLoad, ReadsTheRecordAndItsContentsExactly) {
    GridFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Abbildung, Bemerkung, Artikel, Kaufdatum) VALUES (1, x'00FF00', x'610000', 'alt', 0);
        INSERT INTO Lager (ID, Abbildung, Bemerkung, Artikel) VALUES (2, NULL, x'', 'zwei');
    )sql"));
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel='neu', Kaufdatum=86400 WHERE ID=1"));
    EXPECT_FALSE(loadGridRow(app.db(), app.grid, app.key(0)));
    EXPECT_EQ(app.cell(0, 3), QStringLiteral("neu"));
    EXPECT_EQ(app.cell(0, 6), QStringLiteral("02.01.1970"));
    ASSERT_TRUE(app.grid.content(1));
    // The length is given because the literal holds zero bytes, which would otherwise end it;
    // zeros inside and at the end of the contents must survive.
    EXPECT_EQ(*app.grid.content(1), QByteArray("\x00\xff\x00", 3));
    EXPECT_EQ(*app.grid.content(4), QByteArray("a\x00\x00", 3));
    EXPECT_EQ(app.grid.contentKey, RecordKey::fromInteger(1));

    // Another row releases the buffers first; empty contents set none and show an empty cell.
    app.model.setCell(1, 1, QStringLiteral("old label"));
    EXPECT_FALSE(loadGridRow(app.db(), app.grid, app.key(1)));
    EXPECT_FALSE(app.grid.content(1));
    EXPECT_FALSE(app.grid.content(4));
    EXPECT_EQ(app.cell(1, 1), QString());
    // contentKey names the record last read even if it has no contents, so it alone does not tell
    // that a buffer is set.
    EXPECT_EQ(app.grid.contentKey, RecordKey::fromInteger(2));
}

TEST(SingleRowLoad, MissingRecordOrFailedQuery) {
    GridFixture app(kSchema +
                    QStringLiteral("INSERT INTO Lager (ID, Abbildung) VALUES (1, x'01');"));
    const RecordKey first = app.key(0);
    EXPECT_FALSE(loadGridRow(app.db(), app.grid, first));
    app.database.exec(QStringLiteral("DELETE FROM Lager"));
    // A record that is gone is no error, but the buffers and contentKey of the earlier load must
    // still be cleared, or old contents would pass for current ones.
    EXPECT_FALSE(loadGridRow(app.db(), app.grid, first));
    EXPECT_FALSE(app.grid.content(1));
    EXPECT_FALSE(app.grid.contentKey);

    app.database.exec(QStringLiteral("DROP TABLE Lager"));
    const auto failed = loadGridRow(app.db(), app.grid, first);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, QStringLiteral("no such table: Lager"));
    // Neither the deleted record nor the failed query takes the row out of the grid; its cells
    // keep their last texts.
    EXPECT_EQ(app.cell(0, 0), QStringLiteral("1"));
}

}  // namespace
