/*
 * Opens tables of many shapes through the grid fixture and checks the way from stored value to
 * grid and back. The fixture reads the column kinds from the catalogue and loads the rows; the
 * editing tests then change cells as typed text and save by record. The stored result is read over
 * the test database's own connection, independent of the grid. The date tests add undo, values
 * outside a column's form, and writes by another program between edit and save.
 */
#include <gtest/gtest.h>

#include "database/catalogue_schema.h"
#include "support/grid_fixture.h"
#include "table/change_undo.h"
#include "table/row_loading.h"
#include "table/row_writing.h"

namespace {

// Each column's stored value, as SQLite quotes it, for every record in key order.
QString dump(GridFixture& app, const QString& table, const QString& key) {
    // quote() writes each value as an SQL literal, so the storage class stays visible: text in
    // quotes, a BLOB as X'00FF', a missing value as NULL. Without it a single NULL would turn the
    // whole line joined by || into NULL. The columns are those of the bound schema, so one the
    // schema lacks is absent from the dump too.
    QStringList columns;
    for (const GridColumn& column : app.grid.schema().columns)
        columns << QStringLiteral("quote(%1)").arg(quoteIdentifier(column.ColName));
    // The inner SELECT sorts the lines before group_concat joins them, so one text holds the whole
    // table, with ' / ' between records and '|' between columns.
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
        // Counted in the loaded order, by key: in the first case K-1 is row 0 although it is
        // inserted second, so row 1 edits K-2.
        int row;
        // Text is typed the way the grid shows values and stored the column's way: 2,5 becomes the
        // number 2.5, and 15.03.2024 in a column of seconds becomes 1710460800, one day of 86400
        // seconds after the 1710374400 before.
        std::vector<std::pair<int, const char*>> edits;  // column and typed text
        const char* before;
        const char* after;
    } cases[] = {
        {"a text key, names with spaces, quotes and keywords, a CHECK list, dates of two forms",
         R"sql(CREATE TABLE "Kunden Liste" (
                   "Nr" TEXT PRIMARY KEY, "order" INTEGER, "Größe in cm" REAL,
                   "Sag ""Hallo""" TEXT CHECK ("Sag ""Hallo""" IN ('ja', 'nein')),
                   Seit DATE, Bild BLOB);
               INSERT INTO "Kunden Liste" VALUES
                   ('K-2', 7, 1.5, 'ja', '2024-03-14', x'00FF'),
                   ('K-1', NULL, NULL, NULL, '2023-01-01 09:30:00', NULL);)sql",
         "Kunden Liste",
         "Nr",
         "STRING Text, INTEGER ganze Zahl, FLOAT Dezimalzahl, ENUM CHECK-Liste, "
         "STRING Datum (Werte in verschiedenen Formen), BLOB Binärinhalt",
         1,
         {{1, "1234"}, {2, "2,5"}, {3, "nein"}, {4, "2024-12-24"}},
         "'K-1'|NULL|NULL|NULL|'2023-01-01 09:30:00'|NULL / 'K-2'|7|1.5|'ja'|'2024-03-14'|X'00FF'",
         "'K-1'|NULL|NULL|NULL|'2023-01-01 09:30:00'|NULL / "
         "'K-2'|1234|2.5|'nein'|'2024-12-24'|X'00FF'"},
        {"pictures, web addresses and texts of several lines told by their values",
         "CREATE TABLE Seite (Nr INTEGER PRIMARY KEY, Link TEXT, Inhalt, Bild BLOB, "
         "Roh BLOB);"
         "INSERT INTO Seite VALUES (1, 'https://example.org/a', 'Zeile 1' || char(10) || "
         "'Zeile 2', x'89504E470D0A1A0A0000000D49484452', x'0001'),"
         "(2, NULL, 'eine', NULL, x'02');",
         "Seite",
         "Nr",
         "INTEGER ganze Zahl, URL Webadressen, EDIT Text mit Zeilen, PIC Bilder, "
         "BLOB Binärinhalt",
         1,
         {{1, "http://example.org/b"}, {2, "12"}},
         "1|'https://example.org/a'|'Zeile 1\nZeile 2'|X'89504E470D0A1A0A0000000D49484452'|"
         "X'0001' / 2|NULL|'eine'|NULL|X'02'",
         "1|'https://example.org/a'|'Zeile 1\nZeile 2'|X'89504E470D0A1A0A0000000D49484452'|"
         "X'0001' / 2|'http://example.org/b'|'12'|NULL|X'02'"},
        {"a WITHOUT ROWID table, 0/1 by CHECK, a date as seconds typed as a date, NUMERIC",
         R"sql(CREATE TABLE Geraet (Code TEXT PRIMARY KEY, Aktiv INTEGER CHECK (Aktiv IN (0, 1)),
                   Seit DATETIME, Preis NUMERIC(10,2), Notiz) WITHOUT ROWID;
               INSERT INTO Geraet VALUES ('A', 1, 1710374400, 12, 'x');)sql",
         "Geraet",
         "Code",
         "STRING Text, ENUM CHECK-Liste (0, 1), DATE Sekunden seit 1970, FLOAT Dezimalzahl, "
         "STRING ohne Typ",
         0,
         {{1, "0"}, {2, "15.03.2024"}, {3, "12,5"}},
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
        // The message after << is evaluated only when the check fails, so loadError is
        // dereferenced only while it holds an error.
        ASSERT_FALSE(app.loadError) << app.loadError->text().toStdString();
        QStringList kinds;
        for (const GridColumn& column : app.grid.schema().columns)
            kinds << column.GridType + QLatin1Char(' ') + column.kindReason;
        EXPECT_EQ(kinds.join(QStringLiteral(", ")).toStdString(), c.kinds);
        // The schema must name the table's primary key as its key column and keep it unchangeable,
        // for records are saved and deleted by that key.
        EXPECT_EQ(app.grid.schema().column(app.grid.schema().idColumn()).ColName,
                  QString::fromUtf8(c.key));
        EXPECT_FALSE(app.grid.schema().column(app.grid.schema().idColumn()).changeable);
        const QString table = QString::fromUtf8(c.table);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(dump(app, table, key).toStdString(), c.before);
        // The edits of a case are only remembered at first; the one save below writes them
        // together.
        for (const auto& [column, text] : c.edits)
            app.edit(c.row, column, QString::fromUtf8(text));
        EXPECT_TRUE(app.save(c.row)) << (app.saveError ? app.saveError->text().toStdString() : "");
        EXPECT_EQ(dump(app, table, key).toStdString(), c.after);
        // The record is deleted by its key, and only it.
        const RecordKey deleted = app.key(c.row);
        // The key was taken before the call, since the row number no longer leads to the record
        // afterwards. An empty result means no error. The table's record count must then equal the
        // grid's rows, so the record has to leave both.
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
    // SQLite keeps a view in its catalogue after its table is dropped, and reading the view then
    // fails with the message expected here.
    GridFixture broken(
        QStringLiteral("CREATE TABLE weg (a); CREATE VIEW kaputt AS SELECT a FROM weg;"
                       "DROP TABLE weg;"),
        QStringLiteral("kaputt"));
    EXPECT_TRUE(broken.refusal.contains(QStringLiteral("no such table")))
        << broken.refusal.toStdString();
    EXPECT_EQ(broken.grid.schema().colCount, 0);
    // A table that does not exist binds nothing either: the fixture returns before bindSchema,
    // which leaves the column count at 0.
    GridFixture missing(QStringLiteral("CREATE TABLE a (x INTEGER PRIMARY KEY);"),
                        QStringLiteral("b"));
    EXPECT_EQ(missing.grid.schema().colCount, 0);
}

// The stored value of a record's date, with SQLite's storage class: "text|2024-03-14".
QString storedDate(GridFixture& app, int id) {
    // typeof() separates an integer from a real and a text from both, so the right date in the
    // wrong form fails the comparison.
    return app.database
        .scalar(QStringLiteral("SELECT typeof(Wann) || '|' || quote(Wann) FROM Termine WHERE "
                               "Nr = %1")
                    .arg(id))
        .toString();
}

// A date column of each storage form: the form read from the stored values, the date shown as
// the grid shows dates (with its time where the values have one), and a typed date written back
// in exactly the column's form. The other record keeps its value byte for byte, and an undo
// brings back the value as it was stored.
TEST(CatalogueTables, DatesAreShownAndWrittenInTheFormTheColumnStores) {
    const struct Case {
        const char* name;
        const char* type;
        // Goes into the SQL between '(1, ' and ')', so it closes the first record and opens the
        // second: 1710374400), (2, 1710460800 becomes VALUES (1, 1710374400), (2, 1710460800).
        const char* values;  // of records 1 and 2
        const char* kind;
        // Both cells joined by ' / ', so two NULLs give only the separator. One value with a time
        // of day is enough for the whole column to show times: 1710460800 is 15.03.2024 next to a
        // midnight value, but 15.03.2024 00:00:00 next to 1710408600.
        const char* shown;  // records 1 and 2
        // In the columns left as text the input is not read as a date: 24.12.2024 is stored as
        // typed. A column declared DATE has NUMERIC affinity in SQLite, so a typed 1 still ends as
        // an integer there, while x remains text.
        const char* typed;  // as the editor takes it
        // The typed date in the column's unit. From 14.03.2024 to 24.12.2024 it is 285 days, so
        // seconds go from 1710374400 to 1710374400 + 285 * 86400 = 1734998400, and Julian days
        // from 2460383.5 to 2460668.5, the half because a Julian day begins at noon. The time
        // 18:00 adds 0.75 and gives 2460669.25.
        const char* written;
    } cases[] = {
        {"seconds, days", "DATE", "1710374400), (2, 1710460800", "DATE Sekunden seit 1970",
         "14.03.2024 / 15.03.2024", "24.12.2024", "integer|1734998400"},
        {"seconds with a time of day", "DATETIME", "1710408600), (2, 1710460800",
         "DATE Sekunden seit 1970", "14.03.2024 09:30:00 / 15.03.2024 00:00:00",
         "24.12.2024 18:05:30", "integer|1735063530"},
        {"Julian days at midnight", "DATE", "2460383.5), (2, 2460384.5", "DATE Julianischer Tag",
         "14.03.2024 / 15.03.2024", "24.12.2024", "real|2460668.5"},
        {"Julian days with a time", "DATE", "2460383.8958333335), (2, 2460384.5",
         "DATE Julianischer Tag", "14.03.2024 09:30:00 / 15.03.2024 00:00:00",
         "24.12.2024 18:00:00", "real|2460669.25"},
        {"ISO days", "DATE", "'2024-03-14'), (2, '2024-03-15'", "DATE ISO-Datum",
         "14.03.2024 / 15.03.2024", "24.12.2024", "text|'2024-12-24'"},
        {"ISO with a space and seconds", "TIMESTAMP",
         "'2024-03-14 09:30:00'), (2, '2024-03-15 00:00:00'", "DATE ISO-Datum mit Zeit",
         "14.03.2024 09:30:00 / 15.03.2024 00:00:00", "24.12.2024 18:05:30",
         "text|'2024-12-24 18:05:30'"},
        {"ISO with T and minutes", "DATETIME", "'2024-03-14T09:30'), (2, '2024-03-15T00:00'",
         "DATE ISO-Datum mit Zeit", "14.03.2024 09:30 / 15.03.2024 00:00", "24.12.2024 18:05",
         "text|'2024-12-24T18:05'"},
        {"ISO with a fraction of a second; one the grid cannot keep shows as stored", "DATETIME",
         "'2024-03-14 09:30:00.000'), (2, '2024-03-15 00:00:00.250'", "DATE ISO-Datum mit Zeit",
         "14.03.2024 09:30:00 / 2024-03-15 00:00:00.250", "24.12.2024 18:05:30",
         "text|'2024-12-24 18:05:30.000'"},
        {"ISO in UTC", "DATETIME", "'2024-03-14T09:30:00Z'), (2, '2024-03-15T00:00:00Z'",
         "DATE ISO-Datum mit Zeit", "14.03.2024 09:30:00 / 15.03.2024 00:00:00",
         "24.12.2024 18:05:30", "text|'2024-12-24T18:05:30Z'"},
        {"ISO with an offset, shown as stored", "DATETIME",
         "'2024-03-14T09:30+01:00'), (2, '2024-03-15T23:59+01:00'", "DATE ISO-Datum mit Zeit",
         "14.03.2024 09:30 / 15.03.2024 23:59", "24.12.2024 18:05",
         "text|'2024-12-24T18:05+01:00'"},
        {"no values: an ISO day, as DATE names it", "DATE", "NULL), (2, NULL", "DATE ISO-Datum",
         " / ", "24.12.2024", "text|'2024-12-24'"},
        {"no values: ISO with seconds, as DATETIME names it", "DATETIME", "NULL), (2, NULL",
         "DATE ISO-Datum mit Zeit", " / ", "24.12.2024 18:05:30", "text|'2024-12-24 18:05:30'"},
        {"days and times mixed stay text", "DATE", "'2024-03-14'), (2, '2024-03-15 09:30'",
         "STRING Datum (Werte in verschiedenen Formen)", "2024-03-14 / 2024-03-15 09:30",
         "24.12.2024", "text|'24.12.2024'"},
        {"ISO texts and numbers mixed stay text", "DATE", "'2024-03-14'), (2, 1710460800",
         "STRING Datum (Werte in verschiedenen Formen)", "2024-03-14 / 1710460800", "x",
         "text|'x'"},
        {"two zones stay text", "DATETIME",
         "'2024-03-14T09:30+01:00'), (2, '2024-07-14T09:30+02:00'",
         "STRING Datum (Werte in verschiedenen Formen)",
         "2024-03-14T09:30+01:00 / 2024-07-14T09:30+02:00", "x", "text|'x'"},
        {"reals that are no Julian days stay text", "DATE", "1710374400.5), (2, 2460383.5",
         "STRING Datum (Zahlen weder Sekunden noch Julianische Tage)", "1710374400.5 / 2460383.5",
         "1", "integer|1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridFixture app(QStringLiteral("CREATE TABLE Termine (Nr INTEGER PRIMARY KEY, Wann %1);"
                                       "INSERT INTO Termine VALUES (1, %2);")
                            .arg(QLatin1String(c.type), QLatin1String(c.values)),
                        QStringLiteral("Termine"));
        ASSERT_TRUE(app.refusal.isEmpty()) << app.refusal.toStdString();
        ASSERT_FALSE(app.loadError) << app.loadError->text().toStdString();
        const GridColumn& column = app.grid.schema().column(1);
        EXPECT_EQ((column.GridType + QLatin1Char(' ') + column.kindReason).toStdString(), c.kind);
        ASSERT_EQ(app.rows(), 2);
        EXPECT_EQ((app.cell(0, 1) + QStringLiteral(" / ") + app.cell(1, 1)).toStdString(), c.shown);
        // Kept from before the edit: this one for the check after the undo, the next to show that
        // the save touches one record only.
        const QString before = storedDate(app, 1);
        const QString other = storedDate(app, 2);

        // As the editor gives it: the typed entries' test shows what it takes.
        const QString typed = QString::fromLatin1(c.typed);
        app.edit(0, 1, typed);
        ASSERT_TRUE(app.save(0)) << app.saveError->text().toStdString();
        EXPECT_EQ(storedDate(app, 1).toStdString(), c.written);
        EXPECT_EQ(storedDate(app, 2), other);
        EXPECT_EQ(app.cell(0, 1), typed) << "the written value reads back as typed";

        // The save has put its change on the history, and undoing it writes to the database again.
        // Comparing the stored value, not the shown one, covers parts the grid does not display,
        // such as the offset +01:00.
        ChangeStep step = app.grid.history.takeUndo();
        const StepResult undone = applyStep(app.db(), app.grid, step, StepDirection::Undo, false);
        EXPECT_EQ(undone.outcome, StepResult::Outcome::Applied);
        EXPECT_EQ(storedDate(app, 1), before);
    }
}

// A table too large to be read whole for its form: the values from both ends give it, and a
// value between them that does not fit shows as stored and is left alone.
TEST(CatalogueTables, AValueOutsideTheColumnsFormShowsAsStored) {
    // Records 3000 and 3001 lie in the middle of 6000, far from both ends. The other dates are
    // 2024-01-01 plus i % 300 days, so record 1 holds 2024-01-02.
    GridFixture app(QStringLiteral(R"sql(
        CREATE TABLE Termine (Nr INTEGER PRIMARY KEY, Wann DATE);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)
        INSERT INTO Termine SELECT i, CASE i WHEN 3000 THEN 'bald'
                                             WHEN 3001 THEN '2024-03-14 09:30' ELSE
                                   date('2024-01-01', '+' || (i % 300) || ' days') END FROM n;)sql"),
                    QStringLiteral("Termine"));
    ASSERT_FALSE(app.loadError) << app.loadError->text().toStdString();
    // In a table of two records a mix of days and times makes the column text; here it keeps its
    // date kind despite the two odd values.
    EXPECT_EQ(app.grid.schema().column(1).kindReason.toStdString(), "ISO-Datum");
    const int bald = rowOfKey(app.grid, RecordKey::fromInteger(3000));
    const int withTime = rowOfKey(app.grid, RecordKey::fromInteger(3001));
    EXPECT_EQ(app.cell(bald, 1).toStdString(), "bald");
    EXPECT_EQ(app.cell(withTime, 1).toStdString(), "2024-03-14 09:30") << "never cut to its day";
    EXPECT_EQ(app.cell(rowOfKey(app.grid, RecordKey::fromInteger(1)), 1).toStdString(),
              "02.01.2024");
}

// The write's check against what another program wrote meanwhile compares dates as the column
// shows them: a value left as it was is no change of others, one they changed is a conflict
// shown in the grid's form, and the same date they wrote too is none.
TEST(CatalogueTables, OthersChangesToADateAreFoundInTheColumnsForm) {
    const struct {
        const char* theirs;  // what another program writes meanwhile; none: nothing
        // Mine and theirs as the grid shows them, without the offset; empty where the save has to
        // go through. A minute's difference, 09:31 against the loaded 09:30, is already a change,
        // and morgen is no date, so it appears as stored.
        const char* conflict;
    } cases[] = {
        {nullptr, ""},
        {"'2024-03-14T09:31+01:00'", "24.12.2024 18:05 / 14.03.2024 09:31"},
        {"'2024-12-24T18:05+01:00'", ""},
        {"'morgen'", "24.12.2024 18:05 / morgen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theirs ? c.theirs : "nothing");
        GridFixture app(
            QStringLiteral("CREATE TABLE Termine (Nr INTEGER PRIMARY KEY, Wann DATETIME);"
                           "INSERT INTO Termine VALUES (1, '2024-03-14T09:30+01:00');"),
            QStringLiteral("Termine"));
        // The edit comes before the other program's write, so the grid has loaded 09:30 and the
        // save meets a record that changed after loading.
        app.edit(0, 1, QStringLiteral("24.12.2024 18:05"));
        if (c.theirs)
            app.database.exec(
                QStringLiteral("UPDATE Termine SET Wann = %1").arg(QLatin1String(c.theirs)));
        const bool saved = app.save(0);
        QString conflict;
        for (const CellConflict& cell : app.grid.conflicts[app.key(0)])
            conflict += cell.mine + QStringLiteral(" / ") + cell.theirs;
        EXPECT_EQ(conflict.toStdString(), c.conflict);
        // The save must succeed exactly when no conflict is noted for the record.
        EXPECT_EQ(saved, conflict.isEmpty());
        if (saved) {
            // Holds for the case of equal writes too: the same date from both sides leaves the
            // column's form with its offset intact.
            EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Wann FROM Termine")).toString(),
                      QStringLiteral("2024-12-24T18:05+01:00"));
        }
    }
}

}  // namespace
