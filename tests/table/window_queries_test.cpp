/*
 * Compares what the database returns for SQL conditions and orders with the same table loaded
 * whole into a grid. A test builds a temporary file from SQL text, opens it through WindowTable or
 * InventoryTable, and hands the connection and the loaded grid to a check that sets the two sides
 * against each other. The grid supplies the expectation, so the order, filter and find tests list
 * inputs but no expected rows. Both fixtures call prepareWindowQueries on the connection before a
 * test uses it. The last two tests look at the conditions themselves: how values get into them,
 * and what an anchor with an unfitting key keeps.
 */
#include "table/window_queries.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "database/catalogue_schema.h"
#include "database/record_key.h"
#include "database/table_schema.h"
#include "database/user_kinds.h"
#include "support/grid_fixture.h"
#include "support/temp_database.h"
#include "support/window_checks.h"
#include "table/row_filter.h"
#include "table/row_loading.h"

namespace {

// A table of a file opened from its catalogue (the schema adjusted before it is bound, as the
// user's column kinds adjust it), loaded whole into the grid to compare with.
struct WindowTable {
    // The steps build on each other: open the file, read the catalogue, adjust the schema, bind
    // it, load the rows under it. adjust has to run before bindSchema, because the grid receives
    // the schema as a shared const object. The checks are EXPECT and not ASSERT, since a
    // constructor cannot contain the bare return of the ASSERT macros; after a failed step the
    // later ones still run.
    WindowTable(const QString& sql, const QString& table,
                const std::function<void(TableSchema&)>& adjust = {})
        : database(sql) {
        const OpenResult opened = openDB(database.path(), info);
        EXPECT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();
        grid.model = &model;
        model.insertColumnAt(0, QStringLiteral("Datenfenster"));
        CatalogueSchemaRead read = readCatalogueSchema(info, table);
        EXPECT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
        if (adjust) adjust(read.read.schema);
        grid.bindSchema(std::make_shared<const TableSchema>(std::move(read.read.schema)));
        // An empty optional means the load succeeded. error->text() is evaluated only when the
        // check fails, so the empty optional is not dereferenced.
        const std::optional<DbError> error = DB_to_GRID(db(), grid);
        EXPECT_FALSE(error) << error->text().toStdString();
        EXPECT_TRUE(prepareWindowQueries(*db()));
    }

    Database* db() const { return info.db.get(); }
    const TableSchema& schema() const { return grid.schema(); }
    // Compares names exactly, case included. The failure is recorded here because the callers pass
    // the index on unchecked, and -1 is itself a meaningful argument for a find: it stands for any
    // column.
    int column(const char* name) const {
        for (int k = 0; k < schema().colCount; ++k) {
            if (schema().column(k).ColName == QLatin1String(name)) return k;
        }
        ADD_FAILURE() << "no column " << name;
        return -1;
    }

    // The order of these members matters: they are destroyed from the last to the first. The grid
    // goes before the model it points to, and the connection in info goes before the temporary
    // file it has open.
    TempDatabase database;
    DBInfo info;
    GridModel model;
    TableSession grid;
};

// The inventory grid (its configured kinds: yes/no, list, picture, text content, dates as
// seconds) over a table of the given rows.
struct InventoryTable : GridFixture {
    // rows is appended to the schema text and runs with it as one script, so it has to consist of
    // complete statements. The base class has already created and loaded the table when the body
    // runs; the body checks the outcome and prepares the connection.
    explicit InventoryTable(const QString& rows)
        : GridFixture(QString::fromLatin1(kLagerSchema) + rows) {
        EXPECT_FALSE(loadError);
        EXPECT_TRUE(prepareWindowQueries(*db()));
    }
    const TableSchema& schema() const { return grid.schema(); }
};

// Edge values of every kind a catalogue column takes, several of them equal in their order.
const char* const kSamples = R"sql(
CREATE TABLE Proben (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    Zahl INTEGER,
    Preis REAL,
    Sek DATE,
    Jul DATE,
    Iso DATE,
    Zeit DATETIME,
    Deutsch TEXT,
    Farbe TEXT CHECK (Farbe IN ('rot', 'grün', 'blau')),
    Inhalt BLOB,
    Leise TEXT COLLATE NOCASE
);
INSERT INTO Proben VALUES
 (1, 'apfel', 12, 1.5, 1710374400, 2460383.5, '2024-03-14', '2024-03-14 09:30:00', '14.03.2024', 'rot', X'', 'a'),
 (2, 'Apfel', -3, -0.0, 0, 2440587.5, '1999-12-31', '2024-03-14 08:00:00', '01.02.2020', 'grün', X'00', 'B'),
 (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
 (4, '', '', '', -86400, 2451544.5, NULL, NULL, '', 'blau', 'Text', 'b'),
 (5, 'Äpfel', 9223372036854775807, 1e300, 1710374400, 2460383.5, '2024-03-14', '2023-01-01 00:00:00', '31.12.1999', 'rot', X'FFD8', 'A'),
 (6, 'Apfelbaum', -9223372036854775808, '12,5', 0, NULL, '0001-01-01', '2024-03-14 09:30:00', 'kein Datum', 'rot', NULL, 'ä'),
 (7, 'Straße', 2.5, 'x', NULL, 2440587.5, '9999-12-31', NULL, '14.03.2024', NULL, X'', 'Ä'),
 (8, 'Strasse', 'abc', 3, 1710374400, 2451544.5, '2024-03-14', '2024-03-14 09:30:00', '1.2.2020', 'grün', 'x', 'a'),
 (9, 'STRASSE', ' 7', -2.25, 86400, 2460384.5, '1999-12-31', '2023-01-01 00:00:00', '14.3.2024', 'blau', X'01', NULL),
 (10, 'Apfel', 'Ärger', 9007199254740993, 0, 2460383.5, '2024-03-14', NULL, '01.02.2020', 'rot', NULL, 'B'),
 (-5, 'Café', 9007199254740993, 1.5, 1710374400, 2440587.5, NULL, '2024-03-14 08:00:00', '', 'grün', X'', 'b'),
 (9000000000, 'Cafe' || char(769), 9007199254740992.0, 'Inf', -86400, NULL, '2024-03-14', '2023-01-01 00:00:00', '31.12.1999', 'blau', 'y', 'a'),
 (11, '10', 1e20, 0, 1710374400, 2460383.5, '1999-12-31', NULL, NULL, NULL, X'', 'A'),
 (12, '9', '12', 1.5, 0, 2451544.5, NULL, '2024-03-14 09:30:00', '14.03.2024', 'rot', 'z', 'ä'),
 (13, 42, '+5', -0.5, NULL, 2460383.5, '2024-03-14', '2024-03-14 08:00:00', 'kein Datum', 'grün', NULL, 'a'),
 (14, 'zebra', 12, '', 1710374400, 2440587.5, '9999-12-31', NULL, '14.03.2024', 'blau', X'00', 'B'),
 (15, 'Zoo', 'Inf', 3, 86400, NULL, '0001-01-01', '2023-01-01 00:00:00', '31.12.1999', 'rot', 'Text', 'b'),
 (16, ' leer', -3, 2.5, 0, 2460383.5, '2024-03-14', '2024-03-14 09:30:00', '01.02.2020', NULL, X'', 'A'),
 (17, CAST(X'C3' AS TEXT), 12, 1.5, 1710374400, 2451544.5, '1999-12-31', NULL, '1.2.2020', 'rot', NULL, 'a');
)sql";

// The German texts as dates: a column the user said holds dates.
void germanDates(TableSchema& schema) {
    // Goes through all columns by name and not by a fixed index. A schema without such a column
    // stays as it is.
    for (int k = 0; k < schema.colCount; ++k) {
        if (schema.column(k).ColName == QLatin1String("Deutsch"))
            applyUserKind(schema, k, UserKind::Date);
    }
}

TEST(WindowQueries, CatalogueColumnsGoWindowByWindowInTheGridsOrder) {
    WindowTable table(QString::fromUtf8(kSamples), QStringLiteral("Proben"), germanDates);
    // These checks guard the comparison below: if a column were not recognised in its storage
    // form, it would be ordered as plain text or numbers on both sides and the test would pass
    // without covering dates. Deutsch is declared TEXT and becomes a date column through
    // germanDates; the other date columns need no adjustment.
    ASSERT_EQ(table.schema().column(table.column("Deutsch")).dateForm.storage,
              DateForm::Storage::German);
    ASSERT_EQ(table.schema().column(table.column("Jul")).dateForm.storage,
              DateForm::Storage::Julian);
    ASSERT_EQ(table.schema().column(table.column("Iso")).dateForm.storage, DateForm::Storage::Iso);
    ASSERT_TRUE(table.schema().column(table.column("Zeit")).dateForm.hasTime());
    // Sek counts seconds from 1.1.1970. Row 1 holds one day in three forms: 1710374400 / 86400 =
    // 19796 days, 2440587.5 + 19796 = 2460383.5 as the Julian day in Jul, and '2024-03-14' in Iso.
    ASSERT_EQ(table.schema().column(table.column("Sek")).kind, GridKind::Date);
    expectWindowsInMemoryOrder(*table.db(), table.grid, SqlDialect::File);
}

TEST(WindowQueries, InventoryColumnsGoWindowByWindowInTheGridsOrder) {
    // Many cells are equal on purpose, so that the key has to settle the order: Bestand is 3 in
    // rows 1, 2, 5, 7 and 8. Kaufdatum mixes seconds, German dates and the text 'gestern'. Its
    // 253402300800 is the first second of the year 10000, just past the last date with a
    // four-digit year.
    InventoryTable table(QString::fromUtf8(R"sql(
INSERT INTO Lager (ID, Abbildung, ausgemustert, Artikel, Bemerkung, ArtikelNr, Kaufdatum,
                   Zustand, Bestand, Einzelpreis, Abverkauf, WWW_Infos) VALUES
 (1, X'89', 'JA', 'Schraube', 'lang', 5, 1710374400, 'neu', 3, 1.5, 'NEIN', 'http://a'),
 (2, NULL, 'NEIN', 'schraube', NULL, NULL, '14.03.2024', 'gebraucht', 3, '1,5', 'JA', ''),
 (3, X'', NULL, 'Mutter', '', -1, NULL, 'wertlos', NULL, NULL, NULL, NULL),
 (4, X'00', 'JA', 'Äpfel', 'x', 5, '1.1.1970', 'neu', -7, 2.25, 'NEIN', 'http://b'),
 (5, NULL, 'nein', '', NULL, 12, 'gestern', 'neu', 3, 'teuer', 'NEIN', 'HTTP://A'),
 (6, X'01', 'JA', 'Mutter', 'y', 5, -86400, 'alt', 0, -0.0, 'JA', NULL),
 (7, NULL, 'NEIN', 'Unterlegscheibe', NULL, 5, 253402300800, NULL, 3, 1e300, NULL, 'x'),
 (8, X'02', '', 'Schraube', 'z', 2, 1710374400, 'neu', 3, 1.5, 'NEIN', 'http://a');
)sql"));
    expectWindowsInMemoryOrder(*table.db(), table.grid, SqlDialect::File);
}

TEST(WindowQueries, CompositeAndRowidKeysBreakTiesInKeyOrder) {
    // The key's texts order by their bytes whatever the column's collation ("B" before "a"); a
    // part that is NULL comes first.
    WindowTable paired(QString::fromUtf8(R"sql(
CREATE TABLE Paare (Kunde TEXT COLLATE NOCASE, Nr INTEGER, Wert INTEGER, Notiz TEXT,
                    PRIMARY KEY (Kunde, Nr));
INSERT INTO Paare VALUES ('a', 1, 5, 'x'), ('B', 1, 5, 'x'), ('b', 2, 5, 'X'), ('A', 3, NULL, 'x'),
 ('a', 2, 5, ''), (NULL, 1, 5, 'x'), (NULL, 2, NULL, NULL), ('ä', 1, 5, 'x'), ('10', -1, 5, 'x'),
 ('9', 3, 5, 'x'), ('a', -4, 5, 'x');
)sql"),
                       QStringLiteral("Paare"));
    // SQLite accepts NULL in a primary key like this one. Wert is 5 in nine of the eleven rows, so
    // sorting by it leaves the order to the key. Those nine come as (NULL, 1), ('10', -1), ('9',
    // 3), ('B', 1), ('a', -4), ('a', 1), ('a', 2), ('b', 2), ('ä', 1), when texts compare by bytes
    // and Nr as a number.
    ASSERT_EQ(paired.schema().compositeKey.size(), 2u);
    expectWindowsInMemoryOrder(*paired.db(), paired.grid, SqlDialect::File);

    // Two rows are ('b', 1) in both columns, with rowids 1 and 7, so nothing but the rowid tells
    // them apart. Deleting rowid 2 leaves a gap, and the row inserted afterwards gets 8, one more
    // than the largest rowid in use.
    WindowTable unkeyed(QString::fromUtf8(R"sql(
CREATE TABLE Notizen (Text TEXT, Menge INTEGER);
INSERT INTO Notizen VALUES ('b', 1), ('a', 1), ('b', NULL), ('a', 2), (NULL, 1), ('B', 1), ('b', 1);
DELETE FROM Notizen WHERE rowid = 2;
INSERT INTO Notizen VALUES ('a', 1);
)sql"),
                        QStringLiteral("Notizen"));
    // Without this check a schema that found some other key would still be compared, and the rowid
    // case would go untested.
    ASSERT_TRUE(unkeyed.schema().keyIsRowid());
    expectWindowsInMemoryOrder(*unkeyed.db(), unkeyed.grid, SqlDialect::File);
}

TEST(WindowQueries, FilterEntriesKeepTheRecordsTheGridKeeps) {
    // Needs germanDates as well: without it the entries for Deutsch, such as '>1.1.2000', would be
    // read for a text column.
    WindowTable table(QString::fromUtf8(kSamples), QStringLiteral("Proben"), germanDates);
    // Each inner list is one filter made of column and entry pairs. The large integers test
    // exactness: row -5 has 9007199254740993 in Zahl and row 9000000000 has 9007199254740992. As
    // doubles both are 9007199254740992, so a comparison that went through doubles could not
    // separate them for '>=9007199254740993'.
    expectFiltersKeepAsInMemory(
        *table.db(), table.grid, SqlDialect::File,
        {
            // Texts: regardless of case and accents, ß as ss, wildcards taken as they are.
            {{"Name", "apfel"}},
            {{"Name", "ä"}},
            {{"Name", "STRASSE"}},
            {{"Name", "straße"}},
            {{"Name", "café"}},
            {{"Name", "%"}},
            {{"Name", "_"}},
            {{"Name", "10"}},
            {{"Name", "42"}},
            {{"Leise", "A"}},
            // Numbers: exact 64-bit integers, reals, texts that hold none meet no comparison.
            {{"Zahl", "12"}},
            {{"Zahl", ">0"}},
            {{"Zahl", "<=-3"}},
            {{"Zahl", "<>12"}},
            {{"Zahl", "2,5"}},
            {{"Zahl", "1..20"}},
            {{"Zahl", "..0"}},
            {{"Zahl", "leer"}},
            {{"Zahl", "nicht leer"}},
            {{"Zahl", "9223372036854775807"}},
            {{"Zahl", ">=9007199254740993"}},
            {{"Zahl", "9007199254740992"}},
            {{"Preis", "1,5"}},
            {{"Preis", ">1"}},
            {{"Preis", "<0"}},
            {{"Preis", "0"}},
            {{"Preis", "12,5"}},
            {{"Preis", "..3"}},
            {{"Preis", "leer"}},
            // Dates in each storage form: a day, a year, comparisons and ranges of days.
            {{"Sek", "2024"}},
            {{"Sek", "14.03.2024"}},
            {{"Sek", ">1.1.1970"}},
            {{"Sek", "<=31.12.1969"}},
            {{"Sek", "1970..2024"}},
            {{"Sek", "<>14.03.2024"}},
            {{"Sek", "leer"}},
            {{"Jul", "2024"}},
            {{"Jul", "<2000"}},
            {{"Jul", "1.1.1970"}},
            {{"Iso", "2024"}},
            {{"Iso", ">=1.1.2000"}},
            {{"Iso", "31.12.1999"}},
            {{"Iso", "leer"}},
            {{"Zeit", "14.03.2024"}},
            {{"Zeit", ">14.03.2024"}},
            {{"Zeit", "<14.3.2024"}},
            {{"Zeit", "2023..2024"}},
            {{"Deutsch", "2020"}},
            {{"Deutsch", ">1.1.2000"}},
            {{"Deutsch", "leer"}},
            {{"Deutsch", "nicht leer"}},
            // A list column's entry, content columns by their label.
            {{"Farbe", "rot"}},
            {{"Farbe", "grün"}},
            {{"Inhalt", "blob"}},
            {{"Inhalt", "["}},
            // Several entries together.
            {{"Name", "a"}, {"Zahl", ">0"}, {"Sek", "2024"}},
        });
}

TEST(WindowQueries, InventoryFiltersKeepTheRecordsTheGridKeeps) {
    // Kaufdatum holds the same day in two forms, as seconds in row 1 and as German text in row 2,
    // next to 'gestern', which is no date. The yes/no column has 'ja' and 'nein' beside 'JA' and
    // 'NEIN', so the entries also meet values in the other case.
    InventoryTable table(QString::fromUtf8(R"sql(
INSERT INTO Lager (ID, Abbildung, ausgemustert, Artikel, Bemerkung, ArtikelNr, Kaufdatum,
                   Zustand, Bestand, Einzelpreis, Abverkauf) VALUES
 (1, X'89', 'JA', 'Schraube', 'lang', 5, 1710374400, 'neu', 3, 1.5, 'NEIN'),
 (2, NULL, 'NEIN', 'schraube', NULL, NULL, '14.03.2024', 'gebraucht', 3, '1,5', 'JA'),
 (3, X'', NULL, 'Mutter', '', -1, NULL, 'wertlos', NULL, NULL, NULL),
 (4, X'00', 'ja', 'Äpfel', 'x', 5, '1.1.1970', 'neu', -7, 2.25, 'NEIN'),
 (5, NULL, 'nein', '', NULL, 12, 'gestern', 'neu', 3, 'teuer', 'NEIN'),
 (6, X'01', 'JA', 'Mutter', 'y', 5, -86400, 'alt', 0, -0.0, 'JA');
)sql"));
    // Neither 'pic' nor 'txt' occurs in a stored cell above, so these entries can match nothing
    // but the label shown in place of the content.
    expectFiltersKeepAsInMemory(*table.db(), table.grid, SqlDialect::File,
                                {
                                    {{"ausgemustert", "JA"}},
                                    {{"ausgemustert", "NEIN"}},
                                    {{"Zustand", "neu"}},
                                    {{"Zustand", "alt"}},
                                    {{"Abbildung", "pic"}},
                                    {{"Bemerkung", "txt"}},
                                    {{"Kaufdatum", "14.03.2024"}},
                                    {{"Kaufdatum", "<1.1.2000"}},
                                    {{"Kaufdatum", "nicht leer"}},
                                    {{"Einzelpreis", "1,5"}},
                                    {{"Bestand", "leer"}},
                                });
}

TEST(WindowQueries, FindMatchesTheShownTextOfOneOrAnyColumn) {
    WindowTable table(QString::fromUtf8(kSamples), QStringLiteral("Proben"), germanDates);
    std::vector<int> columns;
    // Starts at -1, which searches any column, and then takes the columns one at a time.
    for (int column = -1; column < table.schema().colCount; ++column)
        columns.push_back(column);
    // Shown texts: numbers with a decimal comma, dates as dd.MM.yyyy, contents by their label.
    expectFindAsInMemory(*table.db(), table.grid, SqlDialect::File,
                         {"apfel", "STRASSE", "café", "12", "2,5", "1,5", "14.03.2024", "09:30",
                          "2024", "-", "blob", "inf", "%", "ä"},
                         columns);
}

TEST(WindowQueries, ValuesFromOutsideAreBoundNeverWritten) {
    WindowTable table(QString::fromUtf8(kSamples), QStringLiteral("Proben"), germanDates);
    const TableSchema& schema = table.schema();
    // Pasted into a statement between quotes, this text would end the literal and the bracket, add
    // a condition that holds for all rows and turn the rest into a comment. As a bound value it is
    // just a text to compare with.
    const QString typed = QStringLiteral("x') OR 1=1 --");
    RowFilter filter;
    filter.set(table.column("Name"), readFilterEntry(schema.column(table.column("Name")), typed));
    filter.set(table.column("Farbe"), readFilterEntry(schema.column(table.column("Farbe")), typed));
    // Covers the filter and find conditions in both dialects and the anchor condition in the
    // file's. Here the parts are inspected as text and not run, which is why the server's dialect
    // needs no server.
    for (const SqlPart& part :
         {windowFilter(schema, SqlDialect::File, filter.entries()),
          windowFilter(schema, SqlDialect::Server, filter.entries()),
          windowContains(schema, SqlDialect::File, -1, typed),
          windowContains(schema, SqlDialect::Server, -1, typed),
          windowAfter(schema, SqlDialect::File, {table.column("Name"), false},
                      DbValue::fromText(typed), {DbValue::fromText(typed)}, false)}) {
        EXPECT_FALSE(part.sql.contains(QStringLiteral("1=1 --"))) << part.sql.toStdString();
        // Values are matched to placeholders by position, so one too many or too few would shift
        // or lose a value. The count takes in every question mark in the text, so a condition must
        // not contain one for another purpose.
        EXPECT_EQ(part.sql.count(QLatin1Char('?')), static_cast<qsizetype>(part.values.size()))
            << part.sql.toStdString();
    }
    // Now the find condition runs against the file. No sample contains the typed text, so a single
    // kept record would mean that it had acted as SQL.
    EXPECT_TRUE(keptBySql(*table.db(), schema, windowContains(schema, SqlDialect::File, -1, typed))
                    .isEmpty());
}

TEST(WindowQueries, AnAnchorWithAnotherKeyKeepsNothing) {
    WindowTable table(QString::fromUtf8(kSamples), QStringLiteral("Proben"));
    // Proben has one key column, but the anchor brings two key values. {-1, false} names no sort
    // column, so the sort value stays empty and the key alone would decide. The condition has to
    // keep no record instead of comparing with part of the key.
    const SqlPart after = windowAfter(table.schema(), SqlDialect::File, {-1, false}, {},
                                      {DbValue::fromInteger(1), DbValue::fromInteger(2)}, false);
    EXPECT_TRUE(keptBySql(*table.db(), table.schema(), after).isEmpty());
}

}  // namespace
