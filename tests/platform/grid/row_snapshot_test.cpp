/*
 * Checks that a snapshot taken from a cell store keeps its own view of the rows, and that it can
 * be put in the order in which the records were written. Both tests fill a store with the same
 * rows, where text, integer and key all follow from the row number, so expected values are
 * computed again instead of being saved. The first test takes the snapshot before changing or
 * destroying the store; the second changes and reorders the store first, then compares the two
 * through the row mapping.
 */
#include "platform/grid/row_snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/grid/cell_store.h"

namespace {

constexpr int kRows = 2000;

std::string original(int row) { return "Zeile " + std::to_string(row) + std::string(60, 'a'); }

void fill(CellStore& store) {
    store.insertColumn(0);
    store.insertColumn(1);
    for (int row = 0; row < kRows; ++row) {
        const std::string text = original(row);
        // The text cell is a view, so the string must outlive the append.
        const CellValue cells[] = {CellValue(std::string_view(text)), CellValue::ofInteger(row)};
        store.appendRow(cells, std::to_string(row));
    }
}

// Whatever the store does after the snapshot was taken, the snapshot reads the rows as they were:
// each change frees or writes over the records it names unless the store keeps them.
TEST(RowSnapshot, ReadsTheRowsAsTheyWereWhateverTheStoreDoesMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(CellStore&)> change;
    };
    const std::vector<Case> cases = {
        {"cells changed until the store compacts",
         [](CellStore& store) {
             for (int round = 0; round < 3; ++round) {
                 for (int row = 0; row < kRows; ++row)
                     store.setCell(row, 0, CellValue(std::string(70, 'z')));
             }
         }},
        {"rows removed until the store compacts",
         [](CellStore& store) {
             std::vector<int> rows;
             for (int row = 0; row < kRows - 1; ++row)
                 rows.push_back(row);
             store.removeRows(rows);
         }},
        {"cleared and filled anew (the blocks reused)",
         [](CellStore& store) {
             store.clear();
             // Text, integer and key all differ from those of the first filling, so a record read
             // from reused memory shows in each of them.
             const std::string other(66, 'q');
             const CellValue cells[] = {CellValue(std::string_view(other)),
                                        CellValue::ofInteger(-1)};
             for (int row = 0; row < kRows; ++row)
                 store.appendRow(cells, "x");
         }},
        {"choices set (every record written anew)",
         [](CellStore& store) {
             store.setColumnChoices(0, {original(0), original(1)});
         }},
        {"a column inserted", [](CellStore& store) { store.insertColumn(0); }},
        {"the store gone", [](CellStore&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held in an optional so that the store can be destroyed while the snapshot lives on.
        auto store = std::make_optional<CellStore>();
        fill(*store);
        const std::shared_ptr<RowSnapshot> rows = store->snapshot();
        c.change(*store);
        // A change gets only a reference and cannot end the store's life, so this case is picked
        // by its name; the two strings must stay equal.
        if (std::string(c.name) == "the store gone") store.reset();
        ASSERT_EQ(rows->rowCount(), kRows);
        for (int row = 0; row < kRows; ++row) {
            ASSERT_EQ(rows->cell(row, 0).text, original(row)) << row;
            ASSERT_EQ(rows->cell(row, 1).integer, row);
            ASSERT_EQ(rows->key(row), std::to_string(row));
        }
    }
}

TEST(RowSnapshot, OrderByStorageTellsEachRowsPlaceInTheStore) {
    CellStore store;
    fill(store);
    // Rows 0 and 1 written anew (now the last records), and the rows reversed.
    store.setCell(0, 1, CellValue::ofInteger(100));
    store.setCell(1, 1, CellValue::ofInteger(101));
    // A reversal is its own inverse: key "2" goes to store row 1999 - 2 = 1997, which is what
    // storeRow(0) gives after the ordering.
    std::vector<std::uint32_t> reversed;
    for (int row = kRows - 1; row >= 0; --row)
        reversed.push_back(static_cast<std::uint32_t>(row));
    ASSERT_TRUE(store.reorderRows(reversed));
    const std::shared_ptr<RowSnapshot> rows = store.snapshot();
    rows->orderByStorage();
    for (int row = 0; row < kRows; ++row) {
        const int storeRow = rows->storeRow(row);
        EXPECT_EQ(rows->key(row), store.key(storeRow));
        EXPECT_EQ(rows->cell(row, 1).integer, store.cell(storeRow, 1).integer);
    }
    // Write order: the untouched records from row 2 on, then rows 0 and 1.
    EXPECT_EQ(rows->key(0), "2");
    EXPECT_EQ(rows->key(kRows - 2), "0");
    EXPECT_EQ(rows->key(kRows - 1), "1");
}

}  // namespace
