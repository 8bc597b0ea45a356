#include <gtest/gtest.h>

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

}  // namespace
