// The cell store's binary values: every value reads back bit for bit, in its compact form, and the
// key a row shares with its ID cell is the key it was given.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/grid/cell_store.h"
#include "platform/grid/record_codec.h"

namespace {

using Value = std::variant<std::string, std::int64_t, double>;

CellValue cellOf(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return std::string_view(*text);
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return CellValue::ofInteger(*integer);
    return CellValue::ofReal(std::get<double>(value));
}

// Texts by their bytes, numbers by their type and bits: -0.0 is not 0.0.
::testing::AssertionResult sameCell(const CellValue& cell, const Value& expected) {
    const CellValue wanted = cellOf(expected);
    if (cell.type != wanted.type) return ::testing::AssertionFailure() << "another type";
    switch (cell.type) {
        case CellValue::Type::Text:
            if (cell.text == wanted.text) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "text '" << cell.text << "'";
        case CellValue::Type::Integer:
            if (cell.integer == wanted.integer) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "integer " << cell.integer;
        case CellValue::Type::Real:
            if (std::bit_cast<std::uint64_t>(cell.real) ==
                std::bit_cast<std::uint64_t>(wanted.real))
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "real " << cell.real;
    }
    return ::testing::AssertionFailure();
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Each value alone in the first of two columns, and how many bytes its cell takes: one byte says
// what follows. A text after it must read back too, so that every form is skipped exactly.
TEST(CellStoreValues, EveryValueReadsBackBitForBitInItsCompactForm) {
    struct Case {
        Value value;
        std::size_t bytes;
    };
    const Case cases[] = {
        {std::int64_t{0}, 2},
        {std::int64_t{127}, 2},
        {std::int64_t{128}, 3},
        {std::int64_t{-1}, 2},
        {std::int64_t{-129}, 3},
        {kMax, 10},
        {kMin, 10},
        {std::int64_t{86400}, 2},         // a whole day in seconds: the days
        {std::int64_t{1580515200}, 4},    // 2020-02-01
        {std::int64_t{-62135596800}, 4},  // 0001-01-01
        {std::int64_t{1580515201}, 6},    // a second past midnight: the seconds
        {kMax - kMax % 86400, 8},         // the largest whole day
        {kMin - kMin % 86400, 8},
        {12.5, 2},   // 125 / 10
        {39.95, 3},  // 3995 / 100
        {499.99, 4},
        {-12.34, 3},
        {0.001, 2},
        {1234.5678, 9},  // four decimals: the eight bytes
        {7.0, 2},
        {9007199254740992.0, 9},  // 2^53: the integer takes as many bytes
        {0.1 + 0.2, 9},
        {-0.0, 9},  // not 0 / 1
        {0.0, 2},
        {1e300, 9},
        {-1e300, 9},
        {5e-324, 9},                   // the smallest subnormal
        {2.2250738585072009e-308, 9},  // the largest subnormal
        {kInfinity, 9},
        {-kInfinity, 9},
        {std::numeric_limits<double>::quiet_NaN(), 9},
        {std::string(), 1},
        {std::string("Gießkanne"), 11},
        {std::string(223, 'x'), 224},
        {std::string(224, 'x'), 227},  // past the short texts: its length follows
        {std::string(100000, 'y'), 100004},
        {std::string("a\0b", 3), 4},
        {std::string("JA"), 1},  // one of the column's choices
        {std::string("JAA"), 4},
        {std::string("ja"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.value));
        RecordCodec codec;
        codec.insertColumn(0);
        codec.insertColumn(1);
        codec.setChoices(0, {"JA", "NEIN"});
        const CellValue cells[] = {cellOf(c.value), std::string_view("after")};
        // The record: the two cells and an empty key of one byte.
        const std::string record(codec.encode(cells, {}));
        const std::size_t size = record.size();
        EXPECT_EQ(size, c.bytes + 6 + 1);
        EXPECT_TRUE(sameCell(codec.cell(record.data(), 0), c.value));
        EXPECT_EQ(codec.cell(record.data(), 1).text, "after");
        EXPECT_EQ(codec.size(record.data()), size);

        CellStore store;
        store.insertColumn(0);
        store.insertColumn(1);
        store.setColumnChoices(0, {"JA", "NEIN"});
        store.appendRow(cells, "k");
        EXPECT_TRUE(sameCell(store.cell(0, 0), c.value));
        EXPECT_EQ(store.key(0), "k");
    }
}

// The zigzag varint an integer key is written as after its first byte ('i' for the program's
// keys), as the store writes integers too.
std::string integerKey(std::int64_t value, char first = 'i') {
    std::string key(1, first);
    auto bits = (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    while (bits >= 0x80) {
        key.push_back(static_cast<char>((bits & 0x7f) | 0x80));
        bits >>= 7;
    }
    key.push_back(static_cast<char>(bits));
    return key;
}

// A key that repeats an integer cell is kept once, in that cell; any other key after the cells.
// Either way the row gives back the key it was given, through every change of the row.
TEST(CellStoreValues, AKeyThatRepeatsTheIdIsKeptOnceAndGivenBackExactly) {
    struct Case {
        const char* name;
        std::vector<Value> cells;
        std::string key;
        std::size_t bytes;  // of the record
    };
    const Case cases[] = {
        {"the first cell", {std::int64_t{5}, std::string("x")}, integerKey(5), 3 + 2},
        {"a later cell", {std::string("x"), std::int64_t{-70000}}, integerKey(-70000), 2 + 5},
        {"the first of two equal cells", {std::int64_t{9}, std::int64_t{9}}, integerKey(9), 3 + 2},
        {"another first byte", {std::int64_t{5}, std::string()}, integerKey(5, 'r'), 3 + 1},
        {"the largest integer", {kMax, std::string()}, integerKey(kMax), 12 + 1},
        {"a whole day", {std::int64_t{86400}, std::string()}, integerKey(86400), 5 + 1},
        {"no integer repeated", {std::int64_t{6}, std::string()}, integerKey(5), 2 + 1 + 3},
        {"a text key", {std::int64_t{5}, std::string("5")}, "t5", 2 + 2 + 3},
        {"a key of one byte", {std::int64_t{0}, std::string()}, "n", 2 + 1 + 2},
        {"no key", {std::int64_t{5}, std::string()}, "", 2 + 1 + 1},
        {"a real", {5.0, std::string()}, integerKey(5), 2 + 1 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CellValue> cells;
        for (const Value& value : c.cells)
            cells.push_back(cellOf(value));
        RecordCodec codec;
        codec.insertColumn(0);
        codec.insertColumn(1);
        EXPECT_EQ(codec.encode(cells, c.key).size(), c.bytes);

        CellStore store;
        store.insertColumn(0);
        store.insertColumn(1);
        store.appendRow(cells, c.key);
        store.appendRow(cells, c.key);
        EXPECT_EQ(store.key(0), c.key);
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(sameCell(store.cell(0, k), c.cells[static_cast<std::size_t>(k)]));
        // The ID cell changed (a new record shows its ID as text first): the key stays.
        store.setCell(0, 0, std::string_view("neu"));
        EXPECT_EQ(store.key(0), c.key);
        store.setCell(0, 0, CellValue::ofInteger(77));
        EXPECT_EQ(store.key(0), c.key);
        // A column before them all, rows written anew.
        store.insertColumn(0);
        EXPECT_EQ(store.key(0), c.key);
        EXPECT_EQ(store.key(1), c.key);
        EXPECT_TRUE(sameCell(store.cell(1, 1), c.cells[0]));
    }
}

// Each column shows its numbers as it was told; texts show as stored.
TEST(CellStoreValues, NumbersShowAsTheirColumnFormatsThem) {
    CellStore store;
    store.insertColumn(0);
    store.insertColumn(1);
    store.setColumnFormat(1, [](const CellValue& number, char* out) {
        const std::string text = number.type == CellValue::Type::Integer
                                     ? std::string("#").append(std::to_string(number.integer))
                                     : std::string("real");
        text.copy(out, text.size());
        return static_cast<int>(text.size());
    });
    const CellValue row[] = {CellValue::ofInteger(-12), CellValue::ofInteger(-12)};
    store.appendRow(row);
    const CellValue reals[] = {CellValue::ofReal(0.1), CellValue::ofReal(0.5)};
    store.appendRow(reals);
    const CellValue texts[] = {std::string_view("12"), std::string_view("#12")};
    store.appendRow(texts);
    EXPECT_EQ(store.text(0, 0), QStringLiteral("-12"));
    EXPECT_EQ(store.text(0, 1), QStringLiteral("#-12"));
    EXPECT_EQ(store.text(1, 0), QStringLiteral("0.1"));
    EXPECT_EQ(store.text(1, 1), QStringLiteral("real"));
    EXPECT_EQ(store.text(2, 0), QStringLiteral("12"));
    EXPECT_EQ(store.text(2, 1), QStringLiteral("#12"));
    // A column inserted before keeps each format with its column.
    store.insertColumn(0);
    EXPECT_EQ(store.text(0, 2), QStringLiteral("#-12"));
    EXPECT_EQ(store.text(0, 1), QStringLiteral("-12"));
}

// Choices named after rows are stored, and named anew, leave every text as it was.
TEST(CellStoreValues, ChoicesChangeNoText) {
    CellStore store;
    store.insertColumn(0);
    const std::vector<std::string> texts = {"neu", "gebraucht", "", "wertlos", "neu "};
    for (const std::string& text : texts) {
        const CellValue cell(text);
        store.appendRow({&cell, 1});
    }
    const auto expectTexts = [&] {
        for (std::size_t row = 0; row < texts.size(); ++row)
            EXPECT_EQ(store.cell(static_cast<int>(row), 0).text, texts[row]) << row;
    };
    store.setColumnChoices(0, {"neu", "gebraucht", "wertlos"});
    expectTexts();
    store.setColumnChoices(0, {"wertlos", "neu "});
    expectTexts();
    std::vector<std::string> many;
    for (int k = 0; k < 40; ++k)
        many.push_back(std::to_string(k));
    store.setColumnChoices(0, many);
    const CellValue late(std::string_view("39"));
    store.appendRow({&late, 1});
    expectTexts();
    EXPECT_EQ(store.cell(5, 0).text, "39");
}

// The store against a plain table of values through a long random mix of every change it offers:
// numbers of every form, texts that are choices and that are not, keys that repeat the ID.
TEST(CellStoreValues, BehavesLikeATableOfValues) {
    std::mt19937_64 random(99);
    const std::vector<std::string> choices = {"JA", "NEIN"};
    const auto randomValue = [&]() -> Value {
        switch (random() % 8) {
            case 0:
                return static_cast<std::int64_t>(random());
            case 1:
                return static_cast<std::int64_t>(random() % 2000) - 1000;
            case 2:
                return static_cast<std::int64_t>(random() % 50000) * 86400;
            case 3:
                return static_cast<double>(static_cast<std::int64_t>(random() % 100000) - 50000) /
                       100;
            case 4:
                return std::bit_cast<double>(random());
            case 5:
                return choices[random() % 2];
            case 6:
                return std::string(random() % 300, static_cast<char>('a' + random() % 26));
            default:
                return std::string();
        }
    };
    CellStore store;
    std::vector<std::vector<Value>> rows;
    std::vector<std::string> keys;
    int columns = 3;
    for (int k = 0; k < columns; ++k)
        store.insertColumn(k);
    store.setColumnChoices(1, choices);
    const auto newRow = [&](std::vector<Value>& values, std::string& key) {
        values.assign(static_cast<std::size_t>(columns), Value{});
        for (Value& value : values)
            value = randomValue();
        const auto id = static_cast<std::int64_t>(random() % 100000);
        values[0] = id;
        key = random() % 4 ? integerKey(id) : std::string("t").append(std::to_string(id));
    };
    const auto cellsOf = [](const std::vector<Value>& values) {
        std::vector<CellValue> cells;
        for (const Value& value : values)
            cells.push_back(cellOf(value));
        return cells;
    };
    const auto check = [&] {
        ASSERT_EQ(store.rowCount(), static_cast<int>(rows.size()));
        for (std::size_t row = 0; row < rows.size(); ++row) {
            ASSERT_EQ(store.key(static_cast<int>(row)), keys[row]) << row;
            for (int k = 0; k < columns; ++k)
                ASSERT_TRUE(sameCell(store.cell(static_cast<int>(row), k),
                                     rows[row][static_cast<std::size_t>(k)]))
                    << row << "," << k;
        }
    };
    for (int step = 0; step < 8000; ++step) {
        const auto count = static_cast<int>(rows.size());
        const int row = count > 0 ? static_cast<int>(random() % static_cast<unsigned>(count)) : 0;
        switch (random() % 7) {
            case 0:
            case 1: {
                std::vector<Value> values;
                std::string key;
                newRow(values, key);
                store.appendRow(cellsOf(values), key);
                rows.push_back(values);
                keys.push_back(key);
                break;
            }
            case 2:
                if (count > 0) {
                    const int column = static_cast<int>(random() % static_cast<unsigned>(columns));
                    const Value value = randomValue();
                    store.setCell(row, column, cellOf(value));
                    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = value;
                }
                break;
            case 3:
                if (count > 0) {
                    store.removeRow(row);
                    rows.erase(rows.begin() + row);
                    keys.erase(keys.begin() + row);
                }
                break;
            case 4: {
                std::vector<Value> values;
                std::string key;
                newRow(values, key);
                store.insertRow(row, cellsOf(values), key);
                rows.insert(rows.begin() + row, values);
                keys.insert(keys.begin() + row, key);
                break;
            }
            case 5:
                if (count > 1 && step % 50 == 0) {
                    std::vector<std::uint32_t> order(static_cast<std::size_t>(count));
                    for (std::size_t k = 0; k < order.size(); ++k)
                        order[k] = static_cast<std::uint32_t>(order.size() - 1 - k);
                    ASSERT_TRUE(store.reorderRows(order));
                    std::reverse(rows.begin(), rows.end());
                    std::reverse(keys.begin(), keys.end());
                }
                break;
            case 6:
                if (step % 2000 == 6) {
                    const int at = static_cast<int>(random() % static_cast<unsigned>(columns + 1));
                    store.insertColumn(at);
                    for (auto& values : rows)
                        values.insert(values.begin() + at, std::string());
                    ++columns;
                    check();
                }
                break;
        }
    }
    check();
    store.setColumnChoices(columns - 1, {"x"});
    check();
}

}  // namespace
