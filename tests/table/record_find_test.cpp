// Find across the columns of a grid whose texts the store keeps in more than one way.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/grid/grid_model.h"
#include "table/record_find.h"

namespace {

std::string integerKey(std::int64_t value) {
    std::string key(1, 'i');
    key.push_back(static_cast<char>(value * 2));
    return key;
}

// Find across all columns looks at a row's stored bytes first: a learned text is not among them,
// and must be found all the same, as must a choice and a text kept in the record.
TEST(RecordFind, FindMeetsALearnedText) {
    GridModel model;
    model.cells().setLearnFrom(0);
    model.insertColumnAt(0, QStringLiteral("Artikel"));
    model.insertColumnAt(1, QStringLiteral("Zustand"));
    model.cells().setColumnChoices(1, {"neu", "gebraucht"});
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Zollstock 2 m", "neu"}, {"Zollstock 2 m", "neu"},       {"Spaten", "gebraucht"},
        {"Fäustel 500 g", "neu"}, {"Fäustel 500 g", "gebraucht"}, {"Einzelstück", "neu"},
        {"Zollstock 2 m", "alt"},
    };
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const CellValue cells[] = {std::string_view(rows[n].first),
                                   std::string_view(rows[n].second)};
        model.appendRow(cells, integerKey(static_cast<std::int64_t>(n)));
    }
    ASSERT_LT(model.cells().recordBytes(4).size(), model.cells().recordBytes(3).size())
        << "Fäustel is learned the second time";
    const struct {
        const char* text;
        int row;
        int column;
    } cases[] = {
        {"fäustel", 3, 0}, {"ZOLLSTOCK", 0, 0}, {"einzel", 5, 0},
        {"brauch", 2, 1},  {"alt", 6, 1},       {"hammer", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FoundCell found = findInShownRows(model, SearchText(c.text), -1, 0, true, 1);
        EXPECT_EQ(found.row, c.row);
        EXPECT_EQ(found.column, c.column);
    }
    const FoundCell later = findInShownRows(model, SearchText("fäustel"), -1, 3, false, 1);
    EXPECT_EQ(later.row, 4);
}

}  // namespace
