/*
 * Checks the conversion between clipboard text and a block of cells in both directions. One table
 * of texts feeds blockFromText() and then sends the resulting block out through blockToText() and
 * in again; a second test pins the exact text and HTML written.
 */
#include "formats/cell_block.h"

#include <gtest/gtest.h>

namespace {

// Blocks as spreadsheets put them on the clipboard, and back: what goes out comes in unchanged.
TEST(CellBlock, ReadsWhatSpreadsheetsWrite) {
    struct Case {
        const char* name;
        QString text;
        CellBlock block;
    };
    const Case cases[] = {
        {"one cell with the line break spreadsheets end it with", "5\n", {{"5"}}},
        {"one cell without a break", "5", {{"5"}}},
        {"rows of tabs", "a\tb\nc\td\n", {{"a", "b"}, {"c", "d"}}},
        {"CR LF", "a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
        {"empty cells keep their place", "\tb\t\n", {{"", "b", ""}}},
        {"an empty row in the middle", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"quoted cell with a break, a tab and quotes",
         "\"Zeile 1\nZeile\t2 \"\"X\"\"\"\tb\n",
         {{"Zeile 1\nZeile\t2 \"X\"", "b"}}},
        {"a quote inside an unquoted cell is a character", "5\" Rohr\tb\n", {{"5\" Rohr", "b"}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blockFromText(c.text), c.block);
        // The round trip compares blocks, not texts: 5" Rohr comes in unquoted, and whatever
        // quoting it goes out with must read back as the same cell. The block without rows is
        // checked for reading only.
        if (!c.block.empty()) {
            EXPECT_EQ(blockFromText(blockToText(c.block)), c.block) << "round trip";
        }
    }
}

TEST(CellBlock, WritesQuotesOnlyWhereNeededAndEscapesHtml) {
    const CellBlock block = {{"Straße", "a\tb", "12,5"}, {"<b>&", "", "say \"hi\""}};
    // An empty cell is nothing between two tabs, and a tab or a quote inside a cell makes it
    // quoted.
    EXPECT_EQ(blockToText(block),
              QStringLiteral("Straße\t\"a\tb\"\t12,5\n<b>&\t\t\"say \"\"hi\"\"\"\n"));
    EXPECT_EQ(blockToHtml({{"<b>&", "x\ny"}}),
              QStringLiteral("<table><tr><td>&lt;b&gt;&amp;</td><td>x<br>y</td></tr></table>"));
}

}  // namespace
