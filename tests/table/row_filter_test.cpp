/*
 * Checks how entries typed for a column narrow the shown rows, and how a text search walks through
 * the rows that are left. The filter tests share one path: the column's schema and the typed text
 * go through readFilterEntry, the result is set in a RowFilter, and applyRowFilter puts that
 * filter on the grid. The model then counts shown rows while records keep their stored rows;
 * storedRow and shownRow translate between the two. Results are compared as record IDs, since
 * these stay the same when a sort or a removal moves rows.
 */
#include "table/row_filter.h"

#include <gtest/gtest.h>

#include "support/grid_fixture.h"
#include "table/record_find.h"
#include "table/row_order.h"
#include "table/row_writing.h"
#include "text/search_text.h"

namespace {

// Texts with umlauts, ß and accents, numbers with an empty and a text cell, dates with NULL.
const QString kRecords = QString::fromLatin1(kLagerSchema) + QStringLiteral(R"sql(
INSERT INTO Lager (ID, Artikel, Bestand, Einzelpreis, Kaufdatum, Zustand, Abverkauf) VALUES
 (1, 'Straße-Besen', 3, 129.9, 1552521600, 'neu', 'NEIN'),
 (2, 'Äpfel-Kiste', 12, 3.5, 1577836800, 'gebraucht', 'JA'),
 (3, 'Müller Hammer', 0, 0.0, NULL, 'wertlos', 'NEIN'),
 (4, 'Café-Tasse', NULL, 1234.56, 1609372800, 'neu', 'NEIN'),
 (5, 'strasse', 20, 10, 894412800, 'neu', 'JA'),
 (6, 'APFEL', 'viel', 3.5, NULL, 'gebraucht', 'NEIN');
)sql");

// Gives the index counted from 0 that RowFilter::set and sortRows take, or -1 when no column has
// exactly this name, upper and lower case included.
int columnNamed(const GridFixture& app, const char* name) {
    for (int k = 0; k < app.grid.schema().colCount; ++k) {
        if (app.grid.schema().column(k).ColName == QLatin1String(name)) return k;
    }
    return -1;
}

// key() wants a stored row, so each shown row goes through storedRow first; without that step a
// filtered grid would give the IDs of its first records. The list keeps the shown order and so
// checks sorts too.
QList<qint64> shownIds(const GridFixture& app) {
    QList<qint64> ids;
    for (int shown = 0; shown < app.model.rowCount(); ++shown)
        ids << app.key(app.model.storedRow(shown)).integer;
    return ids;
}

// Each call builds a new RowFilter holding this one entry, which replaces the former filter, so
// cases run one after another on the same grid do not add up.
QList<qint64> filtered(GridFixture& app, const char* column, const char* entry) {
    const int at = columnNamed(app, column);
    RowFilter filter;
    filter.set(at, readFilterEntry(app.grid.schema().column(at), QString::fromUtf8(entry)));
    applyRowFilter(app.grid, std::move(filter));
    return shownIds(app);
}

// Folding applies to both sides, so "straße" is found in "STRASSE" and "strasse" in "Straße". The
// looked-for text must occur whole: "Stra" does not hold "strasse". The byte \xff is not valid
// UTF-8, yet the "y" after it is still found.
TEST(SearchText, FoldsCaseAndAccentsAsGermanReadersDo) {
    const struct {
        const char* text;
        const char* looked;
        bool found;
    } cases[] = {
        {"Straße", "strasse", true},
        {"STRASSE", "straße", true},
        {"Äpfel", "apfel", true},
        {"äpfel", "ÄPF", true},
        {"Müller", "muller", true},
        {"Café", "CAFE", true},
        {"Œuvre", "oeuvre", true},
        {"Øre", "ore", true},
        {"Ærø", "aero", true},
        {"Apfel", "äpfel", true},
        {"Apfel", "birne", false},
        {"Stra", "strasse", false},
        {"", "a", false},
        {"x\xff y", "y", true},
        {"Ελλάδα", "ελλαδα", true},
        // Digits and signs are looked for in the stored bytes as they are.
        {"Säge 129,9", "129,9", true},
        {"Säge 12,9", "129", false},
        {"Ä 14.03.2019", "4.03.2", true},
        {"Ä;b", ";", true},
        {"\xcd\xbe", ";", true},  // the Greek question mark is a ';' folded
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchText(c.looked).foundIn(c.text), c.found) << c.text << " / " << c.looked;
    }
}

TEST(RowFilter, EntriesPerColumnKindKeepTheRightRecords) {
    GridFixture app(kRecords);
    using Ids = QList<qint64>;
    // Bestand holds 3, 12, 0, NULL, 20 and 'viel' for IDs 1 to 6. A comparison with a number
    // leaves out the empty cell and the text, so "<>0" keeps 1, 2 and 5, while "nicht leer" also
    // keeps 6. Ranges include their ends: "3,5..129,9" keeps the prices 3.5, 10 and 129.9. A year
    // stands for all its days, so ">2019" leaves out 14.03.2019 and "<=2019" keeps it.
    const struct {
        const char* column;
        const char* entry;
        Ids shown;
    } cases[] = {
        {"Artikel", "strasse", {1, 5}},
        {"Artikel", "STRAßE", {1, 5}},
        {"Artikel", "äpf", {2, 6}},
        {"Artikel", "muller", {3}},
        {"Artikel", "cafe", {4}},
        {"Artikel", "xyz", {}},
        {"Artikel", "  ", {1, 2, 3, 4, 5, 6}},
        {"Bestand", ">10", {2, 5}},
        {"Bestand", "<=3", {1, 3}},
        {"Bestand", "=0", {3}},
        {"Bestand", "0", {3}},
        {"Bestand", "<>0", {1, 2, 5}},
        {"Bestand", "10..20", {2, 5}},
        {"Bestand", "..3", {1, 3}},
        {"Bestand", "leer", {4}},
        {"Bestand", "nicht leer", {1, 2, 3, 5, 6}},
        {"Einzelpreis", "<=3,5", {2, 3, 6}},
        {"Einzelpreis", "3,5", {2, 6}},
        {"Einzelpreis", "1.234,56", {4}},
        {"Einzelpreis", ">=1234.56", {4}},
        {"Einzelpreis", "3,5..129,9", {1, 2, 5, 6}},
        {"Kaufdatum", "1.1.2020", {2}},
        {"Kaufdatum", "01.01.2020..31.12.2020", {2, 4}},
        {"Kaufdatum", ">31.12.2019", {2, 4}},
        {"Kaufdatum", "..1.1.2000", {5}},
        {"Kaufdatum", "leer", {3, 6}},
        {"Kaufdatum", "2020", {2, 4}},
        {"Kaufdatum", "2019..2020", {1, 2, 4}},
        {"Kaufdatum", ">2019", {2, 4}},
        {"Kaufdatum", "<=2019", {1, 5}},
        {"Zustand", "neu", {1, 4, 5}},
        {"Zustand", "(alle)", {1, 2, 3, 4, 5, 6}},
        {"Abverkauf", "JA", {2, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filtered(app, c.column, c.entry), c.shown) << c.column << " " << c.entry;
}

TEST(RowFilter, AnEntryThatCannotBeReadIsExplainedAndAsksNothing) {
    GridFixture app(kRecords);
    // "1.234" could mean 1234 or 1.234, as a price may be typed "1.234,56" or "1234.56". A range
    // needs at least one end and a sign needs a value. "<>2020" is refused although ">2019" and
    // "<=2019" are read.
    const struct {
        const char* column;
        const char* entry;
    } cases[] = {{"Bestand", "abc"},      {"Einzelpreis", "1.234"}, {"Kaufdatum", "32.1.2020"},
                 {"Kaufdatum", "<>2020"}, {"Bestand", ".."},        {"Bestand", ">"}};
    for (const auto& c : cases) {
        const FilterEntry entry = readFilterEntry(
            app.grid.schema().column(columnNamed(app, c.column)), QString::fromUtf8(c.entry));
        EXPECT_FALSE(entry.active()) << c.entry;
        EXPECT_TRUE(entry.problem.contains(QString::fromUtf8(c.entry)))
            << entry.problem.toStdString();
        EXPECT_EQ(filtered(app, c.column, c.entry).size(), 6) << c.entry;
    }
}

TEST(RowFilter, EntriesCombineAndFollowTheSort) {
    GridFixture app(kRecords);
    RowFilter filter;
    const int article = columnNamed(app, "Artikel");
    const int stock = columnNamed(app, "Bestand");
    // All six articles hold an "a" once case and accents are folded, so the stock decides: 3, 12
    // and 20 pass ">=3", while 0, NULL and 'viel' do not.
    filter.set(article, readFilterEntry(app.grid.schema().column(article), QStringLiteral("a")));
    filter.set(stock, readFilterEntry(app.grid.schema().column(stock), QStringLiteral(">=3")));
    applyRowFilter(app.grid, std::move(filter));
    EXPECT_EQ(shownIds(app), (QList<qint64>{1, 2, 5}));
    sortRows(app.grid, stock, true);
    EXPECT_EQ(shownIds(app), (QList<qint64>{5, 2, 1}));
    applyRowFilter(app.grid, {});
    EXPECT_EQ(shownIds(app).size(), 6);
}

// Nothing vanishes under the user: a record changed or added while a filter is set stays shown
// until the filter changes; a removed row takes its place in the shown rows with it.
TEST(RowFilter, ChangedAndNewRecordsStayShownUntilTheFilterChanges) {
    GridFixture app(kRecords);
    const int article = columnNamed(app, "Artikel");
    auto filterArticles = [&](const char* entry) {
        RowFilter filter;
        filter.set(article,
                   readFilterEntry(app.grid.schema().column(article), QString::fromUtf8(entry)));
        applyRowFilter(app.grid, std::move(filter));
    };
    filterArticles("apfel");
    ASSERT_EQ(shownIds(app), (QList<qint64>{2, 6}));
    const int apple = app.model.storedRow(0);
    app.edit(apple, article, QStringLiteral("Birnen"));
    EXPECT_EQ(shownIds(app), (QList<qint64>{2, 6})) << "changed, still shown";
    // "APFEL" stands before "Birnen", so record 2 moves to second place. What is kept shown must
    // follow the record, not its old row number.
    sortRows(app.grid, article, false);
    EXPECT_EQ(shownIds(app), (QList<qint64>{6, 2})) << "a sort keeps it shown";

    const NewRecord made = newDBRow(app.db(), app.grid);
    ASSERT_FALSE(made.error) << made.error->text().toStdString();
    EXPECT_EQ(shownIds(app).size(), 3) << "a new record is shown";
    EXPECT_GE(app.model.shownRow(made.row), 0);

    // Shown row 1 is record 2 after the sort. The loop below checks that both directions of the
    // row mapping still agree once a stored row is gone.
    app.model.removeRowAt(app.model.storedRow(1));
    EXPECT_EQ(shownIds(app), (QList<qint64>{6, made.key->integer}));
    for (int shown = 0; shown < app.model.rowCount(); ++shown)
        EXPECT_EQ(app.model.shownRow(app.model.storedRow(shown)), shown);

    filterArticles("apfel");
    EXPECT_EQ(shownIds(app), (QList<qint64>{6})) << "a new entry forgets what was kept";
}

TEST(RowFilter, RowsThatArriveAreFilteredAsTheyCome) {
    GridFixture app(kRecords);
    const int stock = columnNamed(app, "Bestand");
    RowFilter filter;
    filter.set(stock, readFilterEntry(app.grid.schema().column(stock), QStringLiteral(">=10")));
    applyRowFilter(app.grid, std::move(filter));
    app.model.beginStreaming();
    EXPECT_EQ(app.model.rowCount(), 0);
    // Only the ninth cell matters: index 8 is Bestand, so 3 fails ">=10" and 30 passes.
    const CellValue low[] = {"7", "", "", "", "", "", "", "", "3"};
    const CellValue high[] = {"8", "", "", "", "", "", "", "", "30"};
    app.model.appendRow(low, "\x01\x07");
    app.model.appendRow(high, "\x01\x08");
    EXPECT_EQ(app.model.rowCount(), 0) << "not announced yet";
    app.model.publishAppended();
    ASSERT_EQ(app.model.rowCount(), 1);
    // The row with stock 3 is stored as row 0 although it is hidden, so the one shown row is
    // stored row 1.
    EXPECT_EQ(app.model.storedRow(0), 1);
    app.model.endStreaming();
    EXPECT_EQ(app.model.rowCount(), 1);
}

TEST(FindInShownRows, NextPreviousWrapNoMatchAndOneColumn) {
    GridFixture app(kRecords);
    const int article = columnNamed(app, "Artikel");
    const int state = columnNamed(app, "Zustand");
    auto id = [&](const FoundCell& found) {
        return found.row < 0 ? -1 : app.key(found.row).integer;
    };
    // The arguments after the text are the column (-1 for all), the shown row to start from,
    // whether that row counts, and the direction. "apfel" stands in rows 1 and 5, IDs 2 and 6.
    // Forward from row 5 without itself the search wraps to row 1; backward from row 1 it wraps to
    // row 5.
    const SearchText apple("apfel");
    EXPECT_EQ(id(findInShownRows(app.model, apple, -1, 0, true, 1)), 2);
    EXPECT_EQ(id(findInShownRows(app.model, apple, -1, 1, true, 1)), 2) << "the start counts";
    EXPECT_EQ(id(findInShownRows(app.model, apple, -1, 1, false, 1)), 6);
    const FoundCell wrapped = findInShownRows(app.model, apple, -1, 5, false, 1);
    EXPECT_EQ(id(wrapped), 2);
    EXPECT_TRUE(wrapped.wrapped);
    EXPECT_EQ(wrapped.column, article);
    const FoundCell back = findInShownRows(app.model, apple, -1, 1, false, -1);
    EXPECT_EQ(id(back), 6);
    EXPECT_TRUE(back.wrapped);
    EXPECT_EQ(findInShownRows(app.model, SearchText("birne"), -1, 0, true, 1).row, -1);

    const SearchText used("gebraucht");
    EXPECT_EQ(findInShownRows(app.model, used, state, 0, true, 1).column, state);
    EXPECT_EQ(findInShownRows(app.model, used, article, 0, true, 1).row, -1);
    EXPECT_EQ(id(findInShownRows(app.model, SearchText("14.03.2019"), -1, 3, true, 1)), 1)
        << "dates as shown";
    EXPECT_EQ(id(findInShownRows(app.model, SearchText("129,9"), -1, 0, true, 1)), 1)
        << "decimals as shown";

    // "neu" leaves records 1, 4 and 5 shown, and both records with "apfel" are "gebraucht", so the
    // search finds nothing although they are still stored.
    RowFilter filter;
    filter.set(state, readFilterEntry(app.grid.schema().column(state), QStringLiteral("neu")));
    applyRowFilter(app.grid, std::move(filter));
    EXPECT_EQ(id(findInShownRows(app.model, apple, -1, 0, true, 1)), -1) << "hidden rows";
}

// Dates with a time of day, also one just typed: a sort orders them by their time, a filter's
// entry names days and meets every time of its day.
TEST(RowFilter, DatesWithATimeSortByTheTimeAndFilterByTheDay) {
    GridFixture app(QStringLiteral(R"sql(
        CREATE TABLE Termine (Nr INTEGER PRIMARY KEY, Wann DATETIME);
        INSERT INTO Termine VALUES (1, '2024-03-14 18:00'), (2, '2024-03-14 09:30'),
            (3, '2024-03-13 23:59'), (4, NULL), (5, '2024-03-15 00:00'), (6, '2023-12-31 23:59');)sql"),
                    QStringLiteral("Termine"));
    ASSERT_FALSE(app.loadError);
    // Record 1 goes from 18:00 to 08:00 without a save, so it must now stand before record 2 at
    // 09:30; by its loaded time it would stand after it.
    app.edit(0, 1, QStringLiteral("14.03.2024 08:00"));
    sortRows(app.grid, 1, false);
    EXPECT_EQ(shownIds(app), (QList<qint64>{4, 6, 3, 1, 2, 5}));
    sortRows(app.grid, 1, true);
    EXPECT_EQ(shownIds(app), (QList<qint64>{5, 2, 1, 3, 6, 4}));
    // The filter keeps the order of the rows, so sorting by Nr first lets the expected lists below
    // stand in ID order.
    sortRows(app.grid, 0, false);
    // A day ends before the next midnight: record 5, at 00:00 on the 15th, already counts as after
    // the 14th.
    const struct {
        const char* entry;
        QList<qint64> ids;
    } cases[] = {
        {"14.03.2024", {1, 2}},
        {"<14.3.2024", {3, 6}},
        {"<=14.03.2024", {1, 2, 3, 6}},
        {">14.03.2024", {5}},
        {"13.3.2024..14.3.2024", {1, 2, 3}},
        {"2024", {1, 2, 3, 5}},
        {"leer", {4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filtered(app, "Wann", c.entry), c.ids) << c.entry;
}

}  // namespace
