/*
 * Checks how a printed table is laid out: column widths, scale, rows per page, and whether the
 * page is turned. Expected numbers stand in tables of cases, and the test after a table runs
 * through it, naming the case in a failure. A case becomes a PrintColumns and a PrintMetrics,
 * which go to layOutPrint or choosePageTurn with the page's size. Widths in a layout count before
 * scaling, so a page 400 wide drawn at 0.5 holds 800.
 */
#include "output/print_layout.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

struct WidthCase {
    const char* name;
    std::vector<double> screen;
    std::vector<double> titles;
    double padding;
    double pageWidth;
    std::vector<double> widths;  // in the drawing's units
    double scale;
};

// A column whose share falls below its title plus padding on both sides is held there, and the
// others share the rest again. In the fourth case the first column is held at 60; of the 240 left
// the second would get 240 * 40 / 190, about 51, so it is held at 60 too and the third gets 180.
const WidthCase kWidthCases[] = {
    {"in proportion to the screen", {100, 200, 100}, {10, 10, 10}, 0, 800, {200, 400, 200}, 1},
    {"a title wider than its column", {20, 100, 100}, {60, 10, 10}, 0, 460, {60, 200, 200}, 1},
    {"the padding counts with the title", {10, 100}, {50, 0}, 5, 260, {60, 200}, 1},
    // Holding the first column at its title leaves the second too little for its own.
    {"one title held pushes another below its own",
     {10, 40, 150},
     {60, 60, 10},
     0,
     300,
     {60, 60, 180},
     1},
    {"titles wider than the page: drawn smaller", {100, 100}, {300, 500}, 0, 400, {300, 500}, 0.5},
    {"no widths on screen: equal shares", {0, 0, 0}, {10, 10, 10}, 0, 300, {100, 100, 100}, 1},
};

TEST(PrintLayout, ColumnsFillThePageAndKeepEveryTitleWhole) {
    for (const WidthCase& c : kWidthCases) {
        SCOPED_TRACE(c.name);
        const PrintColumns columns{c.screen, c.titles, 1, {}, {}, -1};
        const PrintMetrics metrics{c.padding, 10, 0, 0, 0};
        const PrintLayout layout = layOutPrint(columns, metrics, c.pageWidth, 1000, 1);
        EXPECT_DOUBLE_EQ(layout.scale, c.scale);
        ASSERT_EQ(layout.columnWidths.size(), c.widths.size());
        // Adds up the expected widths, so a column has to start where the one before it ends.
        double x = 0;
        for (std::size_t k = 0; k < c.widths.size(); ++k) {
            EXPECT_NEAR(layout.columnWidths[k], c.widths[k], 1e-6) << "column " << k;
            EXPECT_NEAR(layout.columnX[k], x, 1e-6) << "column " << k;
            EXPECT_GE(layout.columnWidths[k], c.titles[k] + 2 * c.padding - 1e-6);
            x += c.widths[k];
        }
        EXPECT_NEAR(layout.tableWidth, c.pageWidth / c.scale, 1e-6) << "the whole width is used";
    }
}

// The title row takes one line of a page: (130 - 15 - 5) / 10 = 11 lines, so 10 rows. At half
// scale the header and footer shrink with the drawing: (260 - 15 - 5) / 10 = 24 lines, so 23 rows.
struct RowCase {
    const char* name;
    double pageHeight;
    std::vector<double> titles;  // of two columns on a page 100 wide
    int rows;
    int rowsPerPage;
    int pages;
};

// Rows 10 high under a header of 15, above a footer of 5, below the title row: a page of height
// 130 holds 10 rows.
const RowCase kRowCases[] = {
    {"rows that fit exactly", 130, {10, 10}, 10, 10, 1},
    {"one row more takes another page", 130, {10, 10}, 11, 10, 2},
    {"just short of a tenth row", 129.9, {10, 10}, 10, 9, 2},
    {"many pages, the last one partly filled", 130, {10, 10}, 1005, 10, 101},
    {"an empty table still prints its titles", 130, {10, 10}, 0, 10, 1},
    {"a page too small for a row still holds one", 25, {10, 10}, 3, 1, 3},
    {"a drawing scaled to half has twice the room", 130, {100, 100}, 30, 23, 2},
};

TEST(PrintLayout, PagesHoldTheRowsThatFitWhole) {
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.name);
        const PrintColumns columns{{50, 50}, c.titles, 1, {}, {}, -1};
        const PrintMetrics metrics{0, 10, 15, 5, 0};
        const PrintLayout layout = layOutPrint(columns, metrics, 100, c.pageHeight, c.rows);
        EXPECT_EQ(layout.rowsPerPage, c.rowsPerPage);
        EXPECT_EQ(layout.pageCount, c.pages);
    }
}

// The test passes a factor of 2 that multiplies the screen widths: 125 + 125 becomes 500, which
// still counts as portrait, while 150 + 150 becomes 600 and turns the page.
struct TurnCase {
    const char* name;
    std::vector<double> screen;
    std::vector<double> titles;
    PageTurn turn;
};

// Two screen pixels a unit, a portrait page 500 wide.
const TurnCase kTurnCases[] = {
    {"narrower than portrait", {100, 100}, {10, 10}, PageTurn::Portrait},
    {"exactly the portrait width", {125, 125}, {10, 10}, PageTurn::Portrait},
    {"wider than portrait", {150, 150}, {10, 10}, PageTurn::Landscape},
    {"a long title makes it wider", {100, 100}, {10, 320}, PageTurn::Landscape},
};

TEST(PrintLayout, LandscapeWhenTheTableAtPrintScaleIsWiderThanPortrait) {
    for (const TurnCase& c : kTurnCases) {
        SCOPED_TRACE(c.name);
        const PrintColumns columns{c.screen, c.titles, 2, {}, {}, -1};
        EXPECT_EQ(choosePageTurn(columns, PrintMetrics{0, 10, 0, 0, 0}, 500), c.turn);
    }
}

struct ContentCase {
    const char* name;
    std::vector<double> screen;
    std::vector<double> contents;
    // Marks the columns that must show their widest content in full; the others may get less.
    std::vector<bool> whole;
    double pageWidth;
    // A table that would need a smaller scale than this is split into parts. Contents of 400 on a
    // page of 300 need 0.75, still above 0.7. Contents of 850 would need about 0.35, so the scale
    // stays at 0.5 and a part has 600 to fill: 50 + 200 + 200 fit, another 200 does not.
    double smallestScale;
    // Index of the column repeated in later parts, or -1 for none.
    int key;
    double scale;
    std::vector<std::vector<int>> parts;
    std::vector<std::vector<double>> widths;  // of each part
};

// Titles 10 wide, no padding.
const ContentCase kContentCases[] = {
    {"a number as wide as its widest value, though narrow on screen",
     {10, 100},
     {80, 20},
     {true, false},
     300,
     0,
     -1,
     1,
     {{0, 1}},
     {{80, 220}}},
    {"texts share what numbers leave, none more than it needs",
     {100, 100, 100},
     {100, 250, 50},
     {true, false, false},
     300,
     0,
     -1,
     1,
     {{0, 1, 2}},
     {{100, 150, 50}}},
    {"texts fit: the rest of the page in proportion to the screen",
     {100, 100},
     {50, 60},
     {true, false},
     400,
     0,
     -1,
     1,
     {{0, 1}},
     {{200, 200}}},
    {"numbers wider than the page: drawn smaller",
     {100, 100},
     {200, 200},
     {true, true},
     300,
     0.7,
     -1,
     0.75,
     {{0, 1}},
     {{200, 200}}},
    {"beyond the smallest scale: pages of columns that start with the key",
     {50, 100, 100, 100, 100},
     {50, 200, 200, 200, 200},
     {true, true, true, true, true},
     300,
     0.5,
     0,
     0.5,
     {{0, 1, 2}, {0, 3, 4}},
     {{120, 240, 240}, {120, 240, 240}}},
    // The key fits on the first page where it stands.
    {"a key that is not the first column leads the later pages",
     {100, 100, 50, 100},
     {200, 200, 50, 200},
     {true, true, true, true},
     300,
     0.5,
     2,
     0.5,
     {{0, 1, 2}, {2, 3}},
     {{240, 240, 120}, {200, 400}}},
};

TEST(PrintLayout, NumbersKeysAndDatesAreNeverCut) {
    for (const ContentCase& c : kContentCases) {
        SCOPED_TRACE(c.name);
        // Parentheses give one title of 10 per column; braces would make a list of two numbers.
        const std::vector<double> titles(c.screen.size(), 10);
        const PrintColumns columns{c.screen, titles, 1, c.contents, c.whole, c.key};
        const PrintMetrics metrics{0, 10, 0, 0, c.smallestScale};
        const PrintLayout layout = layOutPrint(columns, metrics, c.pageWidth, 1000, 150);
        EXPECT_DOUBLE_EQ(layout.scale, c.scale);
        ASSERT_EQ(layout.parts.size(), c.parts.size());
        // The parts share one division of the rows into pages. At 0.5 a page has 200 lines, so the
        // 150 rows need one row page, and two parts make 2 pages.
        EXPECT_EQ(layout.pageCount, layout.rowPages * static_cast<int>(c.parts.size()));
        for (std::size_t p = 0; p < c.parts.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "part " << p);
            const PrintPart& part = layout.parts[p];
            EXPECT_EQ(part.columns, c.parts[p]);
            ASSERT_EQ(part.columnWidths.size(), c.widths[p].size());
            for (std::size_t i = 0; i < c.widths[p].size(); ++i) {
                EXPECT_NEAR(part.columnWidths[i], c.widths[p][i], 1e-6) << "column " << i;
                // i counts within the part, k within the whole table: in the part {2, 3} the first
                // width belongs to column 2.
                const int k = part.columns[i];
                if (c.whole[k]) {
                    EXPECT_GE(part.columnWidths[i], c.contents[k] - 1e-6);
                }
            }
            EXPECT_NEAR(part.tableWidth, c.pageWidth / c.scale, 1e-6) << "the whole width is used";
        }
    }
}

}  // namespace
