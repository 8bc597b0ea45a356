/*
 * Sorts loaded grids by one column and checks the order: the column's values first, then the
 * record keys, ascending among equal values whichever way the column runs. A table is built from
 * SQL text, GridFixture loads it, sortRows rearranges the loaded rows, and the keys are read back
 * from top to bottom. Many tests sort one grid several times, so a sort must not depend on the
 * order it starts from. Others check that records move whole, that an edit after a sort reaches
 * its own record, and that the store refuses an order that is no permutation.
 */
#include "table/row_order.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <memory>
#include <vector>

#include "support/grid_fixture.h"
#include "table/row_loading.h"
#include "table/row_writing.h"

namespace {

const QString kSchema = QString::fromLatin1(kLagerSchema);

// The inventory table with some columns left without a type, so that they keep values of every
// kind as another program stored them (a text "9007199254740993" stays that text).
QString untyped(QString schema) {
    // A declared type would make SQLite convert what is inserted, for example a numeric text into
    // a number. The replacements match the schema's wording exactly; if that wording changes,
    // replace() finds nothing and the column silently keeps its type. Dropping the primary key
    // also lets ID hold NULL, or both 1 and 1.0.
    return schema.replace(QStringLiteral("Bestand INTEGER DEFAULT 0"), QStringLiteral("Bestand"))
        .replace(QStringLiteral("Einzelpreis REAL DEFAULT 0.0"), QStringLiteral("Einzelpreis"))
        .replace(QStringLiteral("ID INTEGER PRIMARY KEY"), QStringLiteral("ID"));
}

// Records 1, 2, ... holding the given SQL values in one column.
std::unique_ptr<GridFixture> tableWith(const QString& schema, const char* column,
                                       const QStringList& values) {
    // The values are pasted in as SQL, so texts bring their own quotes while NULL or 4294967296 +
    // 86400 work as expressions. The value at index k gets ID k + 1, which the expected lists rely
    // on. One transaction spans all the inserts.
    QString sql = schema + QStringLiteral("BEGIN;");
    for (qsizetype k = 0; k < values.size(); ++k) {
        sql += QStringLiteral("INSERT INTO Lager (ID, %1) VALUES (%2, %3);")
                   .arg(QLatin1String(column))
                   .arg(k + 1)
                   .arg(values[k]);
    }
    return std::make_unique<GridFixture>(sql + QStringLiteral("COMMIT;"));
}

int columnNamed(const GridFixture& app, const char* name) {
    for (int k = 0; k < app.grid.schema().colCount; ++k) {
        if (app.grid.schema().column(k).ColName == QLatin1String(name)) return k;
    }
    return -1;
}

// Reads the stored rows from top to bottom, which are also the shown ones here, as these tests set
// no filter.
QList<qint64> ids(const GridFixture& app) {
    QList<qint64> order;
    for (int row = 0; row < app.rows(); ++row)
        order << app.key(row).integer;
    return order;
}

// The grid stays sorted after the call, so the next sort starts from this order.
QList<qint64> sortedIds(GridFixture& app, const char* column, bool descending) {
    sortRows(app.grid, columnNamed(app, column), descending);
    return ids(app);
}

QStringList rowTexts(const GridFixture& app, int row) {
    QStringList texts;
    for (int k = 0; k < app.model.columnCount(); ++k)
        texts << app.cell(row, k);
    return texts;
}

struct OrderCase {
    const char* what;
    const char* column;
    // True builds the table through untyped(), so that the values arrive as written.
    bool untypedColumns;
    QStringList values;  // of records 1, 2, ...
    QList<qint64> ascending;
    // Not simply the ascending list reversed: equal values keep ascending IDs in both lists, such
    // as records 1 and 9, both holding 12, in the first case.
    QList<qint64> descending;
};

// Each case sorts ascending, descending and ascending again, so that every sort but the first
// starts from rows in another order than the IDs': equal values must come back in ID order.
TEST(SortRows, EachKindOrdersByItsValues) {
    // 9223372036854775806 and 9223372036854775807 are the same as doubles, and so are
    // 9007199254740992 and 9007199254740993, yet each pair has a fixed order. '1e999' overflows to
    // infinity and ties with 'Inf', as '-0.0' ties with '0'. ' 5' and, outside the FLOAT column,
    // '12,5' count as texts and follow the numbers. Among dates -1 ties with NULL and '29.02.2020'
    // is read as a day, but '31.02.2018' and '2018-03-17' stay texts behind all dates.
    const OrderCase cases[] = {
        {"integers as stored: 64-bit edges, a real among them, texts after the numbers",
         "Bestand",
         false,
         {"12", "-3", "NULL", "9223372036854775807", "-9223372036854775808", "0", "'abc'", "''",
          "12", "2.5", "'Abc'", "10", "9223372036854775806"},
         {3, 8, 5, 2, 6, 10, 12, 1, 9, 13, 4, 7, 11},
         {11, 7, 4, 13, 1, 9, 12, 10, 6, 2, 5, 3, 8}},
        {"numbers as other programs leave them: integers next to 2^53 against reals, infinities",
         "Bestand",
         true,
         {"'9007199254740993'", "'9007199254740992'", "'9.00719925474099e+15'",
          "'9007199254740991'", "'1.0e+300'", "'-1.0e+300'", "'Inf'", "'-Inf'", "'7.5'", "'+8'",
          "'-0.0'", "'0'", "'12,5'", "'1e999'", "'99999999999999999999'", "' 5'", "'.5'", "'5.'",
          "'9007199254740992.0'"},
         {8, 6, 11, 12, 17, 18, 9, 10, 3, 4, 2, 19, 1, 15, 5, 7, 14, 16, 13},
         {13, 16, 7, 14, 5, 15, 1, 2, 19, 4, 3, 10, 9, 18, 17, 11, 12, 6, 8}},
        {"a FLOAT column takes a decimal comma",
         "Einzelpreis",
         true,
         {"'39,95'", "'39.9'", "'40'", "',5'", "'1,2,3'", "NULL"},
         {6, 4, 2, 1, 3, 5},
         {5, 3, 1, 2, 4, 6}},
        {"dates by day, before 1970 and beyond the calendar's years, no date first; a text that is "
         "a "
         "valid date counts as that date",
         "Kaufdatum",
         false,
         {"1521244800", "NULL", "-553996800", "-62135596800", "4294967296 + 86400", "-62135596801",
          "253402300800", "'2018-03-17'", "-1", "1521244800", "'abc'", "0", "-86400",
          "'31.02.2018'", "'29.02.2020'"},
         {2, 9, 6, 4, 3, 13, 12, 1, 10, 15, 5, 7, 8, 14, 11},
         {11, 14, 8, 7, 5, 15, 1, 10, 12, 13, 3, 4, 6, 2, 9}},
        {"German text: base letters first (umlauts as their letter, ß as ss, digit by digit), "
         "then accents, then case, lowercase first",
         "Artikel",
         false,
         {"'Zebra'",   "'Äpfel'",  "'apfel'",   "'Apfel'", "'Apfelbaum'", "'Straße'",
          "'Strasse'", "'Strand'", "''",        "NULL",    "'10'",        "'9'",
          "'a1'",      "'Öl'",     "'Oma'",     "'Übel'",  "'Ufer'",      "'-Strich'",
          "'Ärmel'",   "'Arm'",    "'Armband'", "'Émile'", "'emil'"},
         {9, 10, 18, 11, 12, 13, 3, 4, 2, 5, 20, 21, 19, 23, 22, 14, 15, 8, 7, 6, 16, 17, 1},
         {1, 17, 16, 6, 7, 8, 15, 14, 22, 23, 19, 21, 20, 5, 2, 4, 3, 13, 12, 11, 18, 9, 10}},
        {"a list column",
         "Zustand",
         false,
         {"'neu'", "'gebraucht'", "'wertlos'", "'neu'", "''"},
         {5, 2, 1, 4, 3},
         {3, 1, 4, 2, 5}},
        {"a picture column by its label",
         "Abbildung",
         false,
         {"x'01'", "NULL", "x'02'", "x''"},
         {2, 4, 1, 3},
         {1, 3, 2, 4}},
        {"web addresses: punctuation before letters",
         "WWW_Infos",
         false,
         {"'https://b.de'", "'http://a.de'", "''", "'https://a.de/x'", "'HTTPS://A.DE'"},
         {3, 2, 5, 4, 1},
         {1, 4, 5, 2, 3}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = tableWith(c.untypedColumns ? untyped(kSchema) : kSchema, c.column, c.values);
        // A statement that failed would leave fewer rows and shift the meaning of the ID lists, so
        // the case stops here.
        ASSERT_EQ(app->rows(), c.values.size());
        EXPECT_EQ(sortedIds(*app, c.column, false), c.ascending);
        EXPECT_EQ(sortedIds(*app, c.column, true), c.descending);
        EXPECT_EQ(sortedIds(*app, c.column, false), c.ascending);
    }
}

// "neu" and "Neu" are two values, lowercase first; "Café" and "Cafe" with a combining accent are
// one, which the collation does not tell apart.
TEST(SortRows, EqualValuesStandInIdOrderAfterAnotherSort) {
    const QString values[] = {QStringLiteral("Neu"), QStringLiteral("neu"),
                              QStringLiteral("Caf\u00e9"), QStringLiteral("Cafe\u0301")};
    QString sql = kSchema + QStringLiteral("BEGIN;");
    for (int id = 1; id <= 60; ++id) {
        // id % 4 picks the text: 0 gives "Neu", 1 "neu", 2 and 3 the two forms of "Café". The
        // stock (id * 37) % 11 scatters the IDs, for example 8 for record 2 and 1 for record 3.
        sql += QStringLiteral("INSERT INTO Lager (ID, Zustand, Bestand) VALUES (%1, '%2', %3);")
                   .arg(id)
                   .arg(values[id % 4])
                   .arg((id * 37) % 11);
    }
    GridFixture app(sql + QStringLiteral("COMMIT;"));
    // Café in either form first, then neu, then Neu; each value's records in ID order.
    QList<qint64> cafe, lower, upper;
    for (int id = 1; id <= 60; ++id)
        (id % 4 >= 2 ? cafe : id % 4 == 1 ? lower : upper) << id;
    for (const bool descending : {false, true}) {
        // Sorting by stock first takes the rows out of ID order. In the second pass stocks ascend,
        // so record 3 (stock 1) stands before record 2 (stock 8); both hold "Café", and the next
        // sort must put 2 before 3 again. A sort that merely left equal values where they were
        // would fail here.
        sortRows(app.grid, columnNamed(app, "Bestand"), !descending);
        sortRows(app.grid, columnNamed(app, "Zustand"), descending);
        // Descending swaps the three groups but leaves the IDs within each of them ascending.
        EXPECT_EQ(ids(app), descending ? upper + lower + cafe : cafe + lower + upper);
    }
}

// Records with the same text stand together, in ID order, however far apart their IDs are; the
// texts stand in the order ICU's German collator gives them.
TEST(SortRows, IdenticalTextsStandTogetherInIcusOrder) {
    const QStringList texts = {
        QStringLiteral("Apfel"),      QStringLiteral("apfel"),   QStringLiteral("\u00c4pfel"),
        QStringLiteral("\u00e4pfel"), QStringLiteral("APFEL"),   QStringLiteral("Stra\u00dfe"),
        QStringLiteral("Strasse"),    QStringLiteral("STRASSE"), QStringLiteral("M\u00fcller"),
        QStringLiteral("Muller"),     QStringLiteral("Mueller")};
    QStringList values;
    // 7 and 11 have no common factor, so 11 IDs in a row meet all 11 texts and each text returns
    // every 11 IDs: IDs 1 and 12 both give index 7, "STRASSE". Over 66 records each text occurs
    // six times, never next to itself.
    for (int id = 1; id <= 66; ++id)
        values << QLatin1Char('\'') + texts[(id * 7) % texts.size()] + QLatin1Char('\'');
    auto app = tableWith(kSchema, "Artikel", values);

    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("de", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Tertiary strength compares base letters, then accents, then case, so all the texts in the
    // list differ from one another.
    ucol_setStrength(collator, UCOL_TERTIARY);
    // QString holds UTF-16, as ICU's UChar does, so its buffer can be passed without a conversion;
    // the lengths go along instead of a search for the end.
    auto icuOrder = [collator](const QString& a, const QString& b) {
        return ucol_strcoll(
            collator, reinterpret_cast<const UChar*>(a.utf16()), static_cast<int32_t>(a.size()),
            reinterpret_cast<const UChar*>(b.utf16()), static_cast<int32_t>(b.size()));
    };
    // Makes sure the reference itself puts lowercase first; otherwise the comparisons below would
    // measure against another order.
    ASSERT_EQ(icuOrder(QStringLiteral("apfel"), QStringLiteral("Apfel")), UCOL_LESS);

    const int artikel = columnNamed(*app, "Artikel");
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        sortRows(app->grid, artikel, descending);
        ASSERT_EQ(app->rows(), 66);
        // Comparing neighbours is enough. Where the texts differ the step must be strict, so a
        // text that was left behind cannot turn up again further on, and identical texts are
        // thereby proved to stand together. Their IDs must rise in both directions.
        for (int row = 1; row < app->rows(); ++row) {
            const QString before = app->cell(row - 1, artikel);
            const QString after = app->cell(row, artikel);
            const UCollationResult order = icuOrder(before, after);
            if (before == after) {
                EXPECT_LT(app->key(row - 1).integer, app->key(row).integer) << "at row " << row;
            } else {
                EXPECT_EQ(order, descending ? UCOL_GREATER : UCOL_LESS)
                    << before.toStdString() << " before " << after.toStdString();
            }
        }
    }
    ucol_close(collator);
}

// A changed cell writes its record anew behind all others, so that the records no longer lie in
// ID order; equal values still stand by ID.
TEST(SortRows, EqualValuesStandInIdOrderAfterChangedRecords) {
    QString sql = kSchema + QStringLiteral("BEGIN;");
    for (int id = 1; id <= 40; ++id) {
        sql += QStringLiteral("INSERT INTO Lager (ID, Zustand, Artikel) VALUES (%1, '%2', 'A');")
                   .arg(id)
                   .arg(id % 2 ? QStringLiteral("neu") : QStringLiteral("gebraucht"));
    }
    GridFixture app(sql + QStringLiteral("COMMIT;"));
    // Only the Artikel cells change, not the column sorted by, so the expected order still rests
    // on Zustand and ID alone. setCell changes the grid without writing to the database.
    for (const int row : {0, 7, 3, 20})
        app.model.setCell(row, columnNamed(app, "Artikel"), QStringLiteral("B"));
    sortRows(app.grid, columnNamed(app, "Zustand"), false);
    // "gebraucht" comes before "neu", and the even IDs hold "gebraucht".
    QList<qint64> expected;
    for (int id = 2; id <= 40; id += 2)
        expected << id;
    for (int id = 1; id <= 40; id += 2)
        expected << id;
    EXPECT_EQ(ids(app), expected);
}

// The keys of one table may be of every storage class; equal values stand in the order of their
// keys, which is SQLite's order of values.
TEST(SortRows, EqualValuesFollowTheOrderOfKeysOfEveryType) {
    // All articles are equal, so the keys alone decide and both directions must give the same
    // list. 9007199254740993 and 9007199254740992.0 show that an integer key is compared with a
    // real one exactly: turned into a double, the integer would equal the real and go before it.
    GridFixture app(untyped(kSchema) + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel) VALUES (3, 'gleich'), ('x', 'gleich'), (2.5, 'gleich'),
            (x'01', 'gleich'), (1, 'gleich'), ('a', 'gleich'), (-2.5, 'gleich'), (1.0, 'gleich'),
            (-1, 'gleich'), (NULL, 'gleich'), ('B', 'gleich'), (x'', 'gleich'),
            (9007199254740993, 'gleich'), (9007199254740992.0, 'gleich'), (-1e300, 'gleich');
    )sql"));
    // Type and value of each key: NULL, the numbers by value (an integer before a real of its
    // value), texts by their bytes, blobs.
    const QString expected = QStringLiteral(
        "n:NULL r:-1.0000000000000001e+300 r:-2.5 i:-1 i:1 r:1 r:2.5 i:3 r:9007199254740992 "
        "i:9007199254740993 t:'B' t:'a' t:'x' b:x'' b:x'01'");
    for (const bool descending : {false, true}) {
        sortRows(app.grid, columnNamed(app, "Artikel"), descending);
        QStringList keys;
        for (int row = 0; row < app.rows(); ++row) {
            // key.type is written as its character code, which tells keys of equal value apart:
            // the integer 1 reads "i:1" and the real 1.0 reads "r:1".
            const RecordKey key = app.key(row);
            keys << QString(QLatin1Char(static_cast<char>(key.type))) + QLatin1Char(':') +
                        key.display();
        }
        EXPECT_EQ(keys.join(QLatin1Char(' ')), expected);
    }
}

// Long texts equal to their last character, or to one before it.
TEST(SortRows, LongTextsCompareToTheirEnd) {
    // Records 2 and 5 differ from record 1 in the last character only, and "a" and "ä" sort before
    // "x". Record 4 differs by case alone, which counts less than any letter, so it comes after 1
    // and 3 but before record 6 with its one letter more. A comparison that stopped early would
    // see ties and fall back on the IDs.
    GridFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel) VALUES (1, printf('%.*c', 100000, 'x')),
            (2, printf('%.*c', 99999, 'x') || 'a'), (3, printf('%.*c', 100000, 'x')),
            (4, printf('%.*c', 100000, 'X')), (5, printf('%.*c', 99999, 'x') || 'ä'),
            (6, printf('%.*c', 100001, 'x'));
    )sql"));
    ASSERT_EQ(app.cell(0, columnNamed(app, "Artikel")).size(), 100000);
    EXPECT_EQ(sortedIds(app, "Artikel", false), (QList<qint64>{2, 5, 1, 3, 4, 6}));
    EXPECT_EQ(sortedIds(app, "Artikel", true), (QList<qint64>{6, 4, 1, 3, 5, 2}));
}

TEST(SortRows, RecordsMoveWholeWithTheirKeys) {
    GridFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager VALUES (1, x'01', 'JA', 'Zange', x'41', 11, 86400, 'neu', 5, 1.5, 'NEIN', 'https://z');
        INSERT INTO Lager VALUES (2, NULL, 'NEIN', 'Axt', NULL, 22, NULL, 'wertlos', 7, 2.5, 'JA', '');
        INSERT INTO Lager VALUES (3, NULL, NULL, 'Meißel', x'42', 33, -86400, 'gebraucht', 6, NULL, NULL, 'x');
    )sql"));
    // Taken before the first sort, when the rows lie in ID order, so the texts of record id are at
    // index id - 1.
    std::vector<QStringList> before;
    for (int row = 0; row < app.rows(); ++row)
        before.push_back(rowTexts(app, row));
    for (const char* column : {"Artikel", "Kaufdatum", "Bestand", "ID"}) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::string(column) + (descending ? " descending" : ""));
            sortRows(app.grid, columnNamed(app, column), descending);
            for (int row = 0; row < app.rows(); ++row) {
                const qint64 id = app.key(row).integer;
                // Stops before a wrong key could be used as an index into the saved texts.
                ASSERT_TRUE(id >= 1 && id <= 3);
                EXPECT_EQ(rowTexts(app, row), before[static_cast<std::size_t>(id - 1)]);
            }
        }
    }
    // The last round sorted by ID descending.
    EXPECT_EQ(ids(app), (QList<qint64>{3, 2, 1}));
}

// Enough rows for the store to spread its records over many blocks of memory.
TEST(SortRows, ManyRowsComeOutWholeAndInOrder) {
    constexpr int kRows = 100000;
    // arg() fills in only the %1 of the WHERE clause; the modulo in "i % 13" has a space after its
    // sign and is therefore no place marker.
    GridFixture app(kSchema + QStringLiteral(R"sql(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
        INSERT INTO Lager (ID, Artikel, Bestand) SELECT i, 'Artikel ' || i, i % 13 FROM n;
    )sql")
                                  .arg(kRows));
    ASSERT_EQ(app.rows(), kRows);
    const int artikel = columnNamed(app, "Artikel");
    const int bestand = columnNamed(app, "Bestand");
    // Changes 101 rows spread over the table, so that the sort also meets records whose cells were
    // set after the load.
    for (int row = 0; row < kRows; row += 997)
        app.model.setCell(row, bestand, QStringLiteral("5"));
    sortRows(app.grid, bestand, false);
    // IDs start at 1, so index 0 stays unused and kRows needs one place more.
    std::vector<bool> seen(kRows + 1);
    qint64 previousValue = -1;
    qint64 previousId = 0;
    for (int row = 0; row < app.rows(); ++row) {
        const qint64 id = app.key(row).integer;
        // The row count equals kRows, so IDs within range and without a repeat mean that no record
        // was lost or doubled.
        ASSERT_TRUE(id >= 1 && id <= kRows && !seen[static_cast<std::size_t>(id)]) << id;
        seen[static_cast<std::size_t>(id)] = true;
        ASSERT_EQ(app.cell(row, artikel), QStringLiteral("Artikel %1").arg(id));
        const qint64 value = app.cell(row, bestand).toLongLong();
        // The pair of stock and ID must rise strictly from row to row. The starting -1 lies below
        // the smallest stock, 0, so the first row passes.
        ASSERT_TRUE(value > previousValue || (value == previousValue && id > previousId))
            << "row " << row;
        previousValue = value;
        previousId = id;
    }
}

TEST(SortRows, AnEditAfterTheSortIsWrittenToItsRecord) {
    GridFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel, Bestand) VALUES (1, 'Zange', 1), (2, 'Axt', 2), (3, 'Beil', 3);
    )sql"));
    sortRows(app.grid, columnNamed(app, "Artikel"), false);
    ASSERT_EQ(app.cell(0, 3), QStringLiteral("Axt"));
    app.edit(0, columnNamed(app, "Bestand"), QStringLiteral("42"));
    EXPECT_TRUE(app.save(0));
    // Row 0 is record 2 after the sort, and saving must follow its key. The sum shows that no
    // other record was touched: 1 + 42 + 3 is 46, whereas writing to record 1 would give 42 + 2 +
    // 3 = 47.
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Bestand FROM Lager WHERE ID=2")), 42);
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT sum(Bestand) FROM Lager")), 46);
    // The record keeps its row; a load reads what was written.
    EXPECT_EQ(rowOfKey(app.grid, RecordKey::fromInteger(2)), 0);
    // A load goes back to the grid's orderBy, so the sort by Artikel is gone and record 2 is in
    // row 1 again.
    EXPECT_FALSE(DB_to_GRID(app.db(), app.grid));
    EXPECT_EQ(app.cell(1, columnNamed(app, "Bestand")), QStringLiteral("42"));
}

TEST(SortRows, TheViewIsResetOnce) {
    GridFixture app(kSchema +
                    QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'b'), (2, 'a');"));
    int resets = 0;
    int layouts = 0;
    QObject::connect(&app.model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&app.model, &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    // A sort must reach the views as one reset, with no layout change beside it and no signal for
    // single rows' worth of resets.
    sortRows(app.grid, columnNamed(app, "Artikel"), false);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(layouts, 0);
    EXPECT_EQ(ids(app), (QList<qint64>{2, 1}));
}

TEST(SortRows, ANewOrderMustNameEveryRowOnce) {
    GridFixture app(kSchema + QStringLiteral("INSERT INTO Lager (ID) VALUES (1), (2), (3);"));
    // In turn: a row is missing, row 1 is named twice so that row 2 is missing, row 3 does not
    // exist, and nothing is named. Each must be refused before any row moves, as a later one
    // starts from the same 1, 2, 3.
    const std::vector<std::vector<std::uint32_t>> refused = {{0, 1}, {0, 1, 1}, {0, 1, 3}, {}};
    for (const auto& order : refused) {
        EXPECT_FALSE(app.model.cells().reorderRows(order));
        EXPECT_EQ(ids(app), (QList<qint64>{1, 2, 3}));
    }
    // Entry k names the old row that goes to place k: 2, 0, 1 puts record 3 first, then 1 and 2.
    // Read the other way round, as the new place of each old row, it would give 2, 3, 1.
    EXPECT_TRUE(app.model.cells().reorderRows(std::vector<std::uint32_t>{2, 0, 1}));
    EXPECT_EQ(ids(app), (QList<qint64>{3, 1, 2}));
}

}  // namespace
