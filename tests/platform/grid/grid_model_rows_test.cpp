#include <gtest/gtest.h>

#include <compare>
#include <functional>
#include <string>
#include <vector>

#include "platform/grid/grid_model.h"

namespace {

// Rows "0" ... "n-1" in one column, each keyed by its text.
void fill(GridModel& model, int rows) {
    model.insertColumnAt(0, QStringLiteral("ID"));
    for (int row = 0; row < rows; ++row) {
        const std::string text = std::to_string(row);
        const CellValue cell(text);
        model.appendRow({&cell, 1}, text);
    }
}

QStringList shown(const GridModel& model) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, 0), Qt::DisplayRole).toString();
    return texts;
}

// Many rows removed at once: the rest keep their order, a filter keeps showing what it showed, and
// the stored rows after the removed ones are found where they went.
TEST(GridModelRows, ManyRowsRemovedAtOnce) {
    struct Case {
        const char* name;
        std::vector<int> removed;
        bool filtered;  // only even rows shown
        QStringList expected;
    };
    const Case cases[] = {
        {"a few, unordered, one twice", {7, 2, 2, 0}, false, {"1", "3", "4", "5", "6", "8", "9"}},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, {}},
        {"out of range ignored", {-1, 3, 99}, false, {"0", "1", "2", "4", "5", "6", "7", "8", "9"}},
        {"under a filter, shown and hidden ones", {1, 2, 8}, true, {"0", "4", "6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridModel model;
        fill(model, 10);
        if (c.filtered)
            model.setRowFilter(
                [&model](int row) { return model.cellText(row, 0).toInt() % 2 == 0; });
        model.removeRowsAt(c.removed);
        EXPECT_EQ(shown(model), c.expected);
        for (int row = 0; row < model.rowCount(); ++row) {
            const int stored = model.storedRow(row);
            EXPECT_EQ(model.shownRow(stored), row);
            EXPECT_EQ(QString::fromStdString(std::string(model.rowKey(stored))),
                      model.cellText(stored, 0));
        }
    }
}

// Keys ordered by their numbers, so that "10" comes after "8" and "08" is taken for "8": the
// order is the owner's, not the bytes'. No key comes first.
std::strong_ordering byNumber(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
    return std::stoi(std::string(a)) <=> std::stoi(std::string(b));
}

// The row a look at every published row finds: what a search by halves must find too.
int rowFoundOneByOne(const GridModel& model, std::string_view key) {
    for (int row = 0; row < model.publishedRows(); ++row) {
        if (model.rowKey(row) == key) return row;
    }
    return -1;
}

void setKey(GridModel& model, int row, const std::string& key) {
    const CellValue cell(key);
    model.setRow(row, {&cell, 1}, key);
}

// A key's row is found by halves where the rows stand in key order and one by one after them,
// whatever was done to the rows: every key, present or not, gets the row a look at every row
// gets, and the rows in order stay searched by halves.
TEST(GridModelRows, ARowIsFoundByItsKeyWhateverWasDoneToTheRows) {
    struct Case {
        const char* name;
        std::function<void(GridModel&)> change;  // on the rows "2", "4" ... "20", in order
        int ordered;                             // rows searched by halves afterwards
    };
    const auto append = [](GridModel& model, const std::string& key) {
        const CellValue cell(key);
        model.appendRow({&cell, 1}, key);
    };
    const auto insert = [](GridModel& model, int row, const std::string& key) {
        const CellValue cell(key);
        model.insertRowAt(row, {&cell, 1}, key);
    };
    const Case cases[] = {
        {"as loaded", [](GridModel&) {}, 10},
        {"a larger key appended", [&](GridModel& m) { append(m, "22"); }, 11},
        {"a smaller key appended (deleted and added again)", [&](GridModel& m) { append(m, "8"); },
         10},
        {"the same key appended again", [&](GridModel& m) { append(m, "20"); }, 10},
        {"an equal key in other bytes appended", [&](GridModel& m) { append(m, "08"); }, 10},
        {"inserted in its place", [&](GridModel& m) { insert(m, 3, "7"); }, 11},
        {"inserted out of place", [&](GridModel& m) { insert(m, 2, "16"); }, 3},
        {"inserted at the start, smallest", [&](GridModel& m) { insert(m, 0, "1"); }, 11},
        {"inserted without a key", [&](GridModel& m) { insert(m, 5, ""); }, 5},
        {"a key changed out of order", [](GridModel& m) { setKey(m, 4, "40"); }, 5},
        {"a key changed in order", [](GridModel& m) { setKey(m, 4, "11"); }, 10},
        {"the first key changed past the second", [](GridModel& m) { setKey(m, 0, "5"); }, 1},
        {"rows removed",
         [](GridModel& m) {
             m.removeRowsAt({0, 4, 9});
         },
         7},
        {"a row appended after an out-of-order one was removed",
         [&](GridModel& m) {
             append(m, "3");
             m.removeRowAt(10);
             append(m, "24");
         },
         11},
        {"reversed in the store, inside a bulk change",
         [](GridModel& m) {
             const GridModel::BulkChange reset(&m);
             std::vector<std::uint32_t> order;
             for (int row = m.storedRows() - 1; row >= 0; --row)
                 order.push_back(static_cast<std::uint32_t>(row));
             m.cells().reorderRows(order);
         },
         1},
        {"streamed anew, not all published",
         [&](GridModel& m) {
             m.beginStreaming();
             for (const char* key : {"5", "6", "7"})
                 append(m, key);
             m.publishAppended();
             append(m, "8");
             append(m, "2");
         },
         4},
        {"a window of rows out of order in place of the rows",
         [](GridModel& m) {
             m.enterWindow(1000);
             CellStore rows = m.cells().emptyCopy();
             for (const char* key : {"30", "32", "7", "40"}) {
                 const CellValue cell{std::string_view(key)};
                 rows.appendRow({&cell, 1}, key);
             }
             m.replaceWindow(500, std::move(rows));
         },
         2},
        {"all removed and added in a bulk change",
         [&](GridModel& m) {
             const GridModel::BulkChange reset(&m);
             m.removeAllRows();
             for (const char* key : {"3", "1", "2"})
                 append(m, key);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridModel model;
        fill(model, 0);
        model.setKeyOrder(byNumber);
        for (int key = 2; key <= 20; key += 2)
            append(model, std::to_string(key));
        c.change(model);
        EXPECT_EQ(model.keyOrderedRows(), c.ordered);
        std::vector<std::string> keys = {"08", "008", "07", "-1", ""};
        for (int key = 0; key <= 45; ++key)
            keys.push_back(std::to_string(key));
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            const int expected = rowFoundOneByOne(model, key);
            EXPECT_EQ(model.rowOfKey(key), expected);
            // A hint that is wrong leads nowhere else.
            EXPECT_EQ(model.rowOfKey(key, 0), expected);
        }
    }
}

}  // namespace
