// Texts the store keeps once for the many rows that hold them: every cell reads back as it was
// written, whatever else the row holds, after the rows are written anew and after the rows of a
// store filled apart are taken over; and a column of texts that do not come again is left as it is.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "platform/grid/cell_store.h"

namespace {

using Value = std::variant<std::string, std::int64_t, double>;

CellValue cellOf(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return std::string_view(*text);
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return CellValue::ofInteger(*integer);
    return CellValue::ofReal(std::get<double>(value));
}

bool sameCell(const CellValue& cell, const Value& expected) {
    const CellValue wanted = cellOf(expected);
    if (cell.type != wanted.type) return false;
    switch (cell.type) {
        case CellValue::Type::Text:
            return cell.text == wanted.text;
        case CellValue::Type::Integer:
            return cell.integer == wanted.integer;
        case CellValue::Type::Real:
            return std::bit_cast<std::uint64_t>(cell.real) ==
                   std::bit_cast<std::uint64_t>(wanted.real);
    }
    return false;
}

// The key of an integer as a row keeps it: 'i', then the zigzag varint.
std::string integerKey(std::int64_t value) {
    std::string key(1, 'i');
    auto bits = (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    while (bits >= 0x80) {
        key.push_back(static_cast<char>((bits & 0x7f) | 0x80));
        bits >>= 7;
    }
    key.push_back(static_cast<char>(bits));
    return key;
}

// A key of two parts in its compact form: each part's form after its length.
std::string compositeKey(const std::string& first, const std::string& second) {
    std::string key(1, 'c');
    for (const std::string* part : {&first, &second}) {
        key.push_back(static_cast<char>(part->size()));
        key += *part;
    }
    return key;
}

// A store that learns from its first texts on, as a large table's store does after its first ones.
CellStore storeOf(int columns) {
    CellStore store;
    store.setLearnFrom(0);
    for (int k = 0; k < columns; ++k)
        store.insertColumn(k);
    return store;
}

void appendRow(CellStore& store, const std::vector<Value>& values, const std::string& key) {
    std::vector<CellValue> cells;
    for (const Value& value : values)
        cells.push_back(cellOf(value));
    store.appendRow(cells, key);
}

::testing::AssertionResult rowIs(const CellStore& store, int row, const std::vector<Value>& values,
                                 const std::string& key) {
    std::vector<CellValue> all;
    store.rowCells(row, all);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // One cell alone (skipping the cells before it) and all at once.
        if (!sameCell(store.cell(row, static_cast<int>(k)), values[k]) ||
            !sameCell(all[k], values[k]))
            return ::testing::AssertionFailure() << "row " << row << ", cell " << k;
    }
    if (store.key(row) != key) return ::testing::AssertionFailure() << "row " << row << ", key";
    return ::testing::AssertionSuccess();
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Every row twice, so that its texts are learned the second time, beside values at the limits of
// every form; the texts around the lengths a learned text may have.
TEST(LearnedTexts, RowsOfLearnedTextsReadBackExactlyWithValuesOfEveryForm) {
    const std::string nul("ab\0cd", 5);
    struct Case {
        const char* name;
        std::vector<Value> cells;
        std::string key;
    };
    const Case cases[] = {
        {"texts too short to learn", {std::string(), std::string("abc"), std::int64_t{1}}, ""},
        {"the shortest learned text",
         {std::string("abcd"), std::int64_t{7}, std::string("x")},
         integerKey(7)},
        {"integer limits after it", {std::string("Maßband Ø 8 mm"), kMin, kMax}, integerKey(kMax)},
        {"reals after it", {std::string("gebraucht"), kNan, -kInfinity}, integerKey(3)},
        {"negative zero and NUL bytes", {nul, -0.0, nul}, integerKey(-1)},
        {"the longest learned text",
         {std::string(255, 'y'), std::string(256, 'z'), 1e300},
         integerKey(4)},
        {"a long text",
         {std::string(70000, 'w'), std::string("Schubkarre"), std::int64_t{0}},
         compositeKey("t-K21", "i\x0a")},
        {"a key of two parts",
         {std::string("Schubkarre"), std::string("Gießkanne 10 l"), 0.5},
         compositeKey("tSchubkarre", "")},
        {"a text key that is a cell's text",
         {std::string("K-21 blau"), std::int64_t{5}, 2.25},
         "tK-21 blau"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellStore store = storeOf(3);
        for (int copy = 0; copy < 3; ++copy)
            appendRow(store, c.cells, c.key);
        for (int row = 0; row < 3; ++row)
            EXPECT_TRUE(rowIs(store, row, c.cells, c.key));
        // A cell changed beside the learned ones, and every row written anew with a column more.
        store.setCell(1, 2, std::string_view("neu"));
        store.insertColumn(0);
        std::vector<Value> shifted = {std::string()};
        shifted.insert(shifted.end(), c.cells.begin(), c.cells.end());
        EXPECT_TRUE(rowIs(store, 0, shifted, c.key));
        EXPECT_TRUE(rowIs(store, 2, shifted, c.key));
        EXPECT_EQ(store.cell(1, 3).text, "neu");
        store.setColumnChoices(1, {"gebraucht", "abcd"});
        EXPECT_TRUE(rowIs(store, 0, shifted, c.key));
    }
}

// A text learned twice in one store stands for itself wherever it is; a text is no choice: a row
// of the column's choices keeps them as choices.
TEST(LearnedTexts, ATextLearnedInOneColumnReadsTheSameInAnother) {
    CellStore store = storeOf(2);
    for (int row = 0; row < 4; ++row)
        appendRow(store, {std::string("Laubrechen"), std::string("Laubrechen")}, integerKey(row));
    appendRow(store, {std::string("Spaten"), std::string("Laubrechen")}, integerKey(4));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(rowIs(store, row, {std::string("Laubrechen"), std::string("Laubrechen")},
                          integerKey(row)));
    EXPECT_TRUE(rowIs(store, 4, {std::string("Spaten"), std::string("Laubrechen")}, integerKey(4)));
    EXPECT_LT(store.recordBytes(3).size(), 10U) << "the texts are kept once";
}

// Rows filled apart (as the load's helper does on its thread) learn their own texts; taken over,
// every row reads as written, also when this store learned the same texts meanwhile, and when it
// was cleared in between (the rows are then written anew).
TEST(LearnedTexts, RowsOfAStoreFilledApartReadTheSameOnceTakenOver) {
    const auto row = [](int n) -> std::vector<Value> {
        return {std::string(n % 2 ? "Gartenschere rot" : "Kabeltrommel 25 m"),
                std::string("Typ ") + std::to_string(n % 3 + 10), std::int64_t{n}};
    };
    for (const bool clearedBetween : {false, true}) {
        SCOPED_TRACE(clearedBetween ? "cleared between" : "not cleared");
        CellStore store = storeOf(3);
        for (int n = 0; n < 6; ++n)
            appendRow(store, row(n), integerKey(n));
        CellStore apart = store.emptyCopy();
        for (int n = 6; n < 20; ++n)
            appendRow(apart, row(n), integerKey(n));
        appendRow(apart, {std::string("nur hier gelernt"), std::string(), 0.1}, "");
        appendRow(apart, {std::string("nur hier gelernt"), std::string(), 0.1}, "");
        int first = 0;
        if (clearedBetween) {
            store.clear();
        } else {
            for (int n = 20; n < 26; ++n)
                appendRow(store, {std::string("nur hier gelernt"), std::string(), 0.1}, "");
            first = 6 + 6;
        }
        store.appendStore(std::move(apart));
        EXPECT_EQ(apart.rowCount(), 0);
        ASSERT_EQ(store.rowCount(), first + 16);
        for (int n = 6; n < 20; ++n)
            EXPECT_TRUE(rowIs(store, first + n - 6, row(n), integerKey(n)));
        EXPECT_TRUE(
            rowIs(store, first + 15, {std::string("nur hier gelernt"), std::string(), 0.1}, ""));
        for (int n = 0; n < (clearedBetween ? 0 : 6); ++n)
            EXPECT_TRUE(rowIs(store, n, row(n), integerKey(n)));
        // Rows written after the takeover learn on.
        appendRow(store, row(1), integerKey(99));
        EXPECT_TRUE(rowIs(store, store.rowCount() - 1, row(1), integerKey(99)));
    }
}

// A column whose texts never come again keeps them in its records: the store holds hardly more
// than their bytes, not a second copy of each.
TEST(LearnedTexts, TextsThatDoNotComeAgainAreNotKeptTwice) {
    CellStore store = storeOf(1);
    std::size_t bytes = 0;
    for (int n = 0; n < 200000; ++n) {
        const std::string text = "https://www.example.de/artikel/" + std::to_string(n);
        bytes += text.size() + 1;
        const CellValue cell(text);
        store.appendRow({&cell, 1});
    }
    store.squeeze();
    EXPECT_LT(store.heapBytes(), bytes * 5 / 4 + 2 * 1024 * 1024);
    EXPECT_EQ(store.cell(123456, 0).text, "https://www.example.de/artikel/123456");
}

}  // namespace
