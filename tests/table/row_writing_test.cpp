/*
 * Tests how edits in the grid reach the database and how new records are made. Each test builds a
 * GridFixture from a SQL script, and the outcome is read back with plain SQL as well, so a wrong
 * write cannot hide behind what the grid shows. Here the rows count from 0 in the order of the
 * IDs, so row 0 is the record with the lowest ID. The last two tests add a record through
 * newDBRow, once with success and once against a constraint that fails.
 */
#include "table/row_writing.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string_view>

#include "database/sqlite/sqlite_database.h"
#include "support/grid_fixture.h"
#include "table/row_loading.h"

namespace {

// The tests append their INSERTs directly to this text, so it has to end with a finished
// statement.
const QString kSchema = QString::fromLatin1(kLagerSchema);

// The column name is pasted into the SQL unquoted, since a name cannot be bound as a parameter;
// pass plain identifiers.
QVariant stored(const GridFixture& app, qint64 id, const char* column) {
    return app.database.scalar(
        QStringLiteral("SELECT %1 FROM Lager WHERE ID=%2").arg(QLatin1String(column)).arg(id));
}

// Asks SQLite for the storage class, because comparing QVariants alone can take the integer 42 and
// the real 42.0 as equal.
QString storedType(const GridFixture& app, qint64 id, const char* column) {
    return app.database
        .scalar(QStringLiteral("SELECT typeof(%1) FROM Lager WHERE ID=%2")
                    .arg(QLatin1String(column))
                    .arg(id))
        .toString();
}

// Every value kind: what a cell text becomes in the database, and what it shows when read again.
TEST(SaveRow, CellTextsBecomeTheValuesOfTheirKind) {
    // The column indexes both the grid and the names below; value and type describe the database
    // after the save, reloaded the cell after a fresh load.
    struct Case {
        int column;
        QString text;
        QVariant value;
        const char* type;
        QString reloaded;
    };
    const QString longText(10000, QLatin1Char('w'));
    // A single quote would end a SQL literal early, the NUL would cut a text measured as a C
    // string, and the symbol takes two UTF-16 units.
    const QString awkward = QStringLiteral("O'Neil \"Profi\" C:\\Pfad ") + QChar(0) +
                            QStringLiteral(" \U0001F527 Ende");
    // Dates are stored as seconds since 1970 at midnight UTC: 17.03.2018 is day 17607, and 17607 *
    // 86400 = 1521244800. Column 9 takes a point or a comma as decimal sign, while column 8 keeps
    // "12,5" as text. Twenty nines do not fit 64 bits and become the real 1e20. Empty text is NULL
    // in columns 5, 6 and 9 but stays an empty text in column 3.
    const Case cases[] = {
        {9, "12.5", 12.5, "real", "12,5"},
        {9, "1e3", 1000.0, "real", "1000"},
        {9, ".5", 0.5, "real", "0,5"},
        {9, "", QVariant(), "null", ""},
        {9, "39,95", 39.95, "real", "39,95"},
        {8, "42", qint64(42), "integer", "42"},
        {8, "-7", qint64(-7), "integer", "-7"},
        {8, "99999999999999999999", 1e20, "real", "1.0e+20"},
        {8, "12,5", QStringLiteral("12,5"), "text", "12,5"},
        {5, "", QVariant(), "null", ""},
        {6, "17.03.2018", qint64(1521244800), "integer", "17.03.2018"},
        {6, "12.06.1952", qint64(-553996800), "integer", "12.06.1952"},
        {6, "01.01.0001", qint64(-62135596800), "integer", "01.01.0001"},
        // A date left empty stays NULL; a text that is no date is no date, NULL where allowed.
        {6, "", QVariant(), "null", ""},
        {6, "31.02.2018", QVariant(), "null", ""},
        {3, "O'Neil", QStringLiteral("O'Neil"), "text", "O'Neil"},
        {3, "", QStringLiteral(""), "text", ""},
        {3, awkward, awkward, "text", awkward},
        {3, longText, longText, "text", longText},
        {7, "gebraucht", QStringLiteral("gebraucht"), "text", "gebraucht"},
        {2, "JA", QStringLiteral("JA"), "text", "JA"},
        {11, "https://example.org/?a=1&b='2'", QStringLiteral("https://example.org/?a=1&b='2'"),
         "text", "https://example.org/?a=1&b='2'"},
    };
    const char* names[] = {"ID",        "Abbildung",   "ausgemustert", "Artikel",
                           "Bemerkung", "ArtikelNr",   "Kaufdatum",    "Zustand",
                           "Bestand",   "Einzelpreis", "Abverkauf",    "WWW_Infos"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(names[c.column]) + " <- " + c.text.left(30).toStdString());
        GridFixture app(
            kSchema + QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
        app.edit(0, c.column, c.text);
        EXPECT_TRUE(app.save(0));
        EXPECT_TRUE(app.messages.empty());
        EXPECT_FALSE(app.changed(0));
        EXPECT_EQ(storedType(app, 1, names[c.column]), QString::fromLatin1(c.type));
        EXPECT_EQ(stored(app, 1, names[c.column]), c.value);
        EXPECT_EQ(stored(app, 2, "Artikel"), QStringLiteral("b"))
            << "only the row's record changes";
        // The reload replaces the typed text by one formatted from the stored value: "12.5" comes
        // back as "12,5".
        EXPECT_FALSE(DB_to_GRID(app.db(), app.grid));
        EXPECT_EQ(app.cell(0, c.column), c.reloaded);
    }
}

TEST(SaveRow, TheKeyIsTheStoredValueNotTheIdCellText) {
    GridFixture app(
        kSchema +
        QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (17, 'alt'), (5000000000, 'x');"));
    // Whatever the ID cell shows, the row keeps the key it was read with.
    app.model.setCell(0, 0, QStringLiteral("5000000000"));
    // The ID cell now shows the other record's key, so a write that went by the cell would put
    // this text into record 5000000000.
    app.edit(0, 3, QStringLiteral("neu"));
    EXPECT_TRUE(app.save(0));
    EXPECT_EQ(stored(app, 17, "Artikel"), QStringLiteral("neu"));
    EXPECT_EQ(stored(app, 5000000000LL, "Artikel"), QStringLiteral("x"));
    // Keys beyond 32 bits.
    app.edit(1, 3, QStringLiteral("groß"));
    // Cut to 32 bits, 5000000000 would become 705032704, a key no record here has.
    EXPECT_TRUE(app.save(1));
    EXPECT_EQ(stored(app, 5000000000LL, "Artikel"), QStringLiteral("groß"));
}

// The write first reads what the file holds now, to find cells another program changed too. When
// that read fails, the conflicts cannot be known: nothing is written, the error is given back to
// be shown, and the change stays to be written later.
TEST(SaveRow, AConflictCheckThatCannotReadWritesNothing) {
    GridFixture app(kSchema +
                    QStringLiteral("INSERT INTO Lager (ID, Artikel, Bestand) VALUES (1, 'a', 3);"));
    app.edit(0, 8, QStringLiteral("4"));
    // Reading the record's article is denied from now on; the write itself would not need it.
    auto* handle = static_cast<SqliteDatabase*>(app.db())->handle();
    // SQLite asks the authorizer while it compiles a statement; SQLITE_DENY makes that fail with a
    // message that the access is prohibited.
    sqlite3_set_authorizer(
        handle,
        [](void*, int action, const char* table, const char* column, const char*, const char*) {
            // Table and column can be null for other actions, and a string_view must not be made
            // from null, so they are tested first.
            return action == SQLITE_READ && table && column && std::string_view(table) == "Lager" &&
                           std::string_view(column) == "Artikel"
                       ? SQLITE_DENY
                       : SQLITE_OK;
        },
        nullptr);
    EXPECT_FALSE(app.save(0));
    // Has to be removed before the second save, whose conflict check reads the article again.
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    ASSERT_TRUE(app.saveError);
    EXPECT_TRUE(app.saveError->message.contains(QStringLiteral("prohibited")))
        << app.saveError->message.toStdString();
    EXPECT_EQ(stored(app, 1, "Bestand").toInt(), 3) << "nothing was written";
    EXPECT_TRUE(app.changed(0));
    EXPECT_TRUE(app.save(0)) << "the next try, able to read, writes it";
    EXPECT_EQ(stored(app, 1, "Bestand").toInt(), 4);
}

TEST(NewRecord, ShowsTheDeclaredDefaultsAndTheNewKey) {
    GridFixture app(kSchema +
                    QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (5000000000, 'groß');"));
    const NewRecord made = newDBRow(app.db(), app.grid);
    EXPECT_EQ(made.row, 1);
    EXPECT_FALSE(made.error);
    ASSERT_EQ(app.rows(), 2);
    const QStringList expected = {"5000000001", "",    "NEIN", "",  "",     "",
                                  "",           "neu", "0",    "0", "NEIN", ""};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(app.cell(1, k), expected[k]) << k;
    EXPECT_EQ(app.grid.contentKey, RecordKey::fromInteger(5000000001LL));
    EXPECT_EQ(app.key(1), RecordKey::fromInteger(5000000001LL));
    // The record is inserted at once, before a cell of it is edited.
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toLongLong(), 2);
}

TEST(NewRecord, FailedInsertLeavesNoPhantomRow) {
    // Replaces everything from the Artikel column up to Bemerkung by an Artikel that is NOT NULL
    // and has no default, so an insert that leaves it out must fail.
    GridFixture app(kSchema.left(kSchema.indexOf(QLatin1String("Artikel TEXT"))) +
                    QStringLiteral("Artikel TEXT NOT NULL,") +
                    kSchema.mid(kSchema.indexOf(QLatin1String("Bemerkung BLOB"))) +
                    QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a');"));
    const NewRecord made = newDBRow(app.db(), app.grid);
    EXPECT_EQ(made.row, -1);
    EXPECT_FALSE(made.key);
    ASSERT_TRUE(made.error);
    EXPECT_EQ(made.error->text(),
              QStringLiteral("INSERT INTO \"Lager\" (\"Abbildung\",\"Bemerkung\") VALUES (?,?)\n"
                             "NOT NULL constraint failed: Lager.Artikel"));
    EXPECT_EQ(app.rows(), 1);
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toLongLong(), 1);
}

}  // namespace
