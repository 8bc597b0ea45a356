/*
 * Drives the cell store through its text interface and compares what it gives back with what was
 * put in. The main test applies the same random changes to the store and to a vector of string
 * rows, and compares the two cell by cell once all steps are done. It also bounds the memory the
 * store holds after that many rewrites. Two short tests cover indices outside the table and texts
 * with characters beyond ASCII or a zero byte.
 */
#include "platform/grid/cell_store.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The values only point into the given strings, so those have to outlive every use of the result.
std::vector<CellValue> views(const std::vector<std::string>& cells) {
    std::vector<CellValue> values;
    for (const std::string& cell : cells)
        values.emplace_back(std::string_view(cell));
    return values;
}

std::string shown(const CellStore& store, int row, int column) {
    CellChars room;
    // Copied into a string before room goes out of scope, so the result stays valid even where the
    // view points into room.
    return std::string(store.utf8(row, column, room));
}

// The store against a plain table of strings, through a long random mix of every change it offers,
// with cells of every length class (empty, short, and longer than one varint byte can say).
TEST(CellStore, BehavesLikeATableOfStrings) {
    // A fixed seed, and remainders instead of a library distribution, give the same sequence of
    // steps with every standard library.
    std::mt19937 random(1234);
    auto randomText = [&] {
        static const int lengths[] = {0, 1, 5, 127, 128, 300, 20000};
        std::string text(static_cast<std::size_t>(lengths[random() % 7]), 'x');
        for (char& c : text)
            c = static_cast<char>('a' + random() % 26);
        return text;
    };
    CellStore store;
    std::vector<std::vector<std::string>> model;
    int columns = 0;
    for (int column = 0; column < 4; ++column) {
        store.insertColumn(column);
        ++columns;
    }
    for (int step = 0; step < 6000; ++step) {
        const int rows = static_cast<int>(model.size());
        // Three of the six draws add a row and one removes a row, so the table tends to grow over
        // the run.
        switch (random() % 6) {
            case 0:
            case 1: {
                std::vector<std::string> cells(static_cast<std::size_t>(columns));
                for (auto& cell : cells)
                    cell = randomText();
                store.appendRow(views(cells));
                model.push_back(cells);
                break;
            }
            case 2:
                // An empty table is skipped, as the remainder by zero rows would be undefined.
                if (rows > 0) {
                    const int row = static_cast<int>(random() % rows),
                              column = static_cast<int>(random() % columns);
                    const std::string text = randomText();
                    store.setCell(row, column, std::string_view(text));
                    model[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
                }
                break;
            case 3:
                if (rows > 0) {
                    const int row = static_cast<int>(random() % rows);
                    store.removeRow(row);
                    model.erase(model.begin() + row);
                }
                break;
            case 4: {
                // One more than the row count, so a row can also be inserted after the last one.
                const int at = static_cast<int>(random() % (rows + 1));
                std::vector<std::string> cells(static_cast<std::size_t>(columns));
                cells[0] = randomText();
                // Only the first cell is passed, while the model row is full width, so the store
                // must show the remaining cells as empty. The temporary vector behind the view
                // lives until this call returns.
                store.insertRow(at, views({cells[0]}));
                model.insert(model.begin() + at, cells);
                break;
            }
            case 5:
                // Can hold only at steps 5, 1005 and so on up to 5005, so at most six columns are
                // added, and existing rows gain an empty cell.
                if (step % 1000 == 5) {
                    const int at = static_cast<int>(random() % (columns + 1));
                    store.insertColumn(at);
                    for (auto& row : model)
                        row.insert(row.begin() + at, std::string());
                    ++columns;
                }
                break;
        }
    }
    ASSERT_EQ(store.rowCount(), static_cast<int>(model.size()));
    ASSERT_EQ(store.columnCount(), columns);
    for (int row = 0; row < store.rowCount(); ++row) {
        for (int column = 0; column < columns; ++column) {
            ASSERT_EQ(shown(store, row, column),
                      model[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
                << row << "," << column;
        }
    }
    // Rewritten rows leave space behind; compaction keeps it from outgrowing the live data.
    std::size_t live = 0;
    // Three extra bytes a cell cover the length of the longest text: 20000 is more than the 16383
    // that two varint bytes can hold.
    for (const auto& row : model) {
        for (const auto& cell : row)
            live += cell.size() + 3;
    }
    EXPECT_LT(store.heapBytes(), 3 * live + 1024 * 1024);
}

TEST(CellStore, OutOfRangeAccessIsHarmless) {
    CellStore store;
    store.insertColumn(0);
    // A row given no cells still counts as a row, and its one column reads as empty.
    store.appendRow({});
    EXPECT_EQ(shown(store, 0, 0), "");
    EXPECT_EQ(shown(store, 1, 0), "");
    EXPECT_EQ(shown(store, 0, 1), "");
    EXPECT_EQ(shown(store, -1, -1), "");
    // Neither call may add or remove a row, which the count below confirms.
    store.setCell(5, 0, "x");
    store.removeRow(7);
    EXPECT_EQ(store.rowCount(), 1);
    EXPECT_EQ(store.text(0, 0), QString());
}

TEST(CellStore, KeepsUnicodeAndNulBytes) {
    CellStore store;
    store.insertColumn(0);
    const QString text = QStringLiteral("Größe \U0001F600 ") + QChar(0) + QStringLiteral("Ende");
    const QByteArray utf8 = text.toUtf8();
    store.appendRow({});
    // The length is passed explicitly, because a view made from the pointer alone would end at the
    // zero byte and lose "Ende".
    store.setCell(0, 0, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    EXPECT_EQ(store.text(0, 0), text);
}

}  // namespace
