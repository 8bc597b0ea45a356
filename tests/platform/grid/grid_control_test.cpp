/*
 * Drives a GridControl in a shown window and checks its cell texts, rows and columns, selection,
 * hit test, click events and display of long texts. The tests build a GridOnScreen first, whose
 * cells read "row/column", so a cell that has moved can still be told by its text. They then
 * change the grid and read the result back from the grid, its Qt model or the event queue. That
 * queue is reached through free functions and not through the grid, so the fixture empties it
 * before a test begins.
 */
#include "platform/grid/grid_control.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "platform/desktop/event_queue.h"

namespace {

struct GridOnScreen {
    QWidget window;
    // The window owns the grid as its parent and deletes it, so the pointer needs no delete. The
    // window must stay declared first, because this initialiser uses its address.
    GridControl* grid = new GridControl(&window);
    explicit GridOnScreen(int columns, int rows) {
        window.resize(600, 300);
        // The offset keeps window and grid coordinates apart, so mixing them up fails the position
        // checks.
        grid->setGeometry(10, 40, 500, 200);
        // The widths differ (60, 80, 100 ...), so counting a wrong column changes the sum. Ten
        // columns make 1500 pixels, far wider than the grid, which leaves room to scroll sideways.
        for (int k = 0; k < columns; ++k)
            grid->addColumn(k, QStringLiteral("T%1").arg(k), 60 + 20 * k);
        for (int r = 0; r < rows; ++r) {
            grid->appendEmptyRow();
            for (int k = 0; k < columns; ++k)
                grid->setCellText(r, k, QStringLiteral("%1/%2").arg(r).arg(k));
        }
        window.show();
        // Drops what building and showing the window may have queued, so a test finds just its own
        // events.
        clearEvents();
    }
};

TEST(GridControl, CellTextsAndTheLineFeedCarry) {
    GridOnScreen screen(4, 2);
    GridControl* grid = screen.grid;
    grid->setCellText(0, 2, QStringLiteral("a\nb"));
    EXPECT_EQ(grid->cellText(0, 2), QStringLiteral("a"));
    EXPECT_EQ(grid->cellText(0, 3), QStringLiteral("b"));
    grid->setCellText(1, 2, QStringLiteral("x\ny\nz"));  // what passes the last column is dropped
    EXPECT_EQ(grid->cellText(1, 3), QStringLiteral("y"));
    grid->setCellText(1, 0, QString());
    EXPECT_EQ(grid->cellText(1, 0), QString());
    // setCellValue keeps the line feed inside the cell: column 2 still holds the "x" written
    // above.
    grid->setCellValue(1, 1, QStringLiteral("eins\nzwei"));
    EXPECT_EQ(grid->cellText(1, 1), QStringLiteral("eins\nzwei"));
    EXPECT_EQ(grid->cellText(1, 2), QStringLiteral("x"));
    // Row -1 reads the column titles. A row past the end gives an empty text.
    EXPECT_EQ(grid->cellText(-1, 3), QStringLiteral("T3"));
    EXPECT_EQ(grid->cellText(5, 0), QString());
}

TEST(GridControl, ColumnsAndRows) {
    GridOnScreen screen(2, 3);
    GridControl* grid = screen.grid;
    // A position past the end appends: 99 becomes column 2.
    grid->addColumn(99, QStringLiteral("Last"), 33);
    EXPECT_EQ(grid->gridColumnCount(), 3);
    EXPECT_EQ(grid->cellText(-1, 2), QStringLiteral("Last"));
    EXPECT_EQ(grid->columnWidthPx(2), 33);
    EXPECT_EQ(grid->cellText(0, 2), QString());
    // Inserting in front moves the old columns right, with their texts: "0/0" is now in column 1.
    grid->addColumn(0, QStringLiteral("First"), 20);
    EXPECT_EQ(grid->cellText(-1, 0), QStringLiteral("First"));
    EXPECT_EQ(grid->cellText(0, 1), QStringLiteral("0/0"));
    grid->renameColumn(1, QStringLiteral("Renamed"));
    EXPECT_EQ(grid->cellText(-1, 1), QStringLiteral("Renamed"));
    EXPECT_EQ(grid->columnWidthPx(0), 20);

    grid->removeGridRow(1);
    EXPECT_EQ(grid->gridRowCount(), 2);
    EXPECT_EQ(grid->cellText(1, 1), QStringLiteral("2/0"));
    // Five texts meet four columns, so "d" is the last one to find a place.
    grid->insertRowWithText(1, QStringLiteral("a\nb\nc\nd\ne\n"));
    EXPECT_EQ(grid->cellText(1, 0), QStringLiteral("a"));
    EXPECT_EQ(grid->cellText(1, 3), QStringLiteral("d"));
    grid->insertRowWithText(50, QStringLiteral("end"));
    EXPECT_EQ(grid->cellText(3, 0), QStringLiteral("end"));
    grid->removeAllRows();
    EXPECT_EQ(grid->gridRowCount(), 0);
    EXPECT_EQ(grid->gridColumnCount(), 4);
    EXPECT_EQ(grid->rowHeightPx(), 0);
}

TEST(GridControl, Selection) {
    GridOnScreen screen(2, 30);
    GridControl* grid = screen.grid;
    EXPECT_EQ(grid->selectedRow(), -1);
    grid->selectGridRow(25);
    EXPECT_EQ(grid->selectedRow(), 25);
    EXPECT_LE(grid->topVisibleRow(), 25);
    EXPECT_GT(grid->topVisibleRow(), 0) << "the selected row is scrolled into view";
    grid->selectGridRow(-1);
    EXPECT_EQ(grid->selectedRow(), -1);
    // Removing the selected row leaves nothing selected; the row that moves up into its place does
    // not inherit the selection.
    grid->selectGridRow(3);
    grid->removeGridRow(3);
    EXPECT_EQ(grid->selectedRow(), -1);
}

// The hit test and the cell rectangles come from the view's live geometry, also when scrolled.
TEST(GridControl, CellAtFollowsScrolling) {
    GridOnScreen screen(10, 200);
    GridControl* grid = screen.grid;
    struct Case {
        int top;
        int scrollX;
        int row;
        int column;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {0, 0, 3, 2}, {50, 0, 55, 1}, {0, 120, 2, 3}, {120, 250, 125, 5}};
    for (const Case& c : cases) {
        // The vertical bar counts rows and the horizontal one pixels, as the two expectations
        // below require.
        grid->verticalScrollBar()->setValue(c.top);
        grid->horizontalScrollBar()->setValue(c.scrollX);
        EXPECT_EQ(grid->topVisibleRow(), c.top);
        EXPECT_EQ(grid->horizontalScrollPosition(), c.scrollX);
        // visualRect answers in viewport coordinates, but cellAt takes grid coordinates, hence the
        // mapping.
        const QRect cell = grid->visualRect(grid->gridModel()->index(c.row, c.column));
        const QPoint inGrid = grid->viewport()->mapTo(grid, cell.center());
        EXPECT_EQ(grid->cellAt(inGrid), std::make_pair(c.row, c.column));
        // Rebuilds the cell's corner from the grid's own measures. For {0, 120, 2, 3} the columns
        // before it take 60 + 80 + 100 = 240 pixels, so the cell starts 120 right of the origin
        // and two row heights below the header.
        int left = 0;
        for (int k = 0; k < c.column; ++k)
            left += grid->columnWidthPx(k);
        const QPoint origin = grid->clientOrigin();
        EXPECT_EQ(grid->mapTo(&screen.window, grid->viewport()->mapTo(grid, cell.topLeft())),
                  QPoint(origin.x() + left - c.scrollX, origin.y() + grid->headerHeight() +
                                                            grid->rowHeightPx() * (c.row - c.top)));
    }
    EXPECT_EQ(grid->cellAt(QPoint(5, 5)), std::make_pair(-1, -1)) << "the header is no cell";
    grid->removeAllRows();
    EXPECT_EQ(grid->cellAt(QPoint(30, 60)).first, -1);
}

TEST(GridControl, ReleasingTheLeftButtonPostsAClick) {
    GridOnScreen screen(3, 5);
    const QRect cell = screen.grid->visualRect(screen.grid->gridModel()->index(2, 1));
    QTest::mouseClick(screen.grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseClick(screen.grid->viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
    // The left click came first, so this event is its own; the empty queue afterwards shows that
    // the right click posted nothing.
    const auto click = takeEvent();
    ASSERT_TRUE(click);
    EXPECT_EQ(click->kind, EventKind::GridClick);
    EXPECT_EQ(screen.grid->cellAt(click->position), std::make_pair(2, 1));
    EXPECT_FALSE(takeEvent());
    EXPECT_EQ(screen.grid->selectedRow(), 2);
}

TEST(GridControl, BulkChangeIsOneReset) {
    GridOnScreen screen(2, 0);
    GridControl* grid = screen.grid;
    int resets = 0, inserts = 0;
    QObject::connect(grid->gridModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(grid->gridModel(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    {
        // The change ends with this block, so the counts must be read after the closing brace.
        // Removing and appending 1000 rows then arrives as one reset.
        const GridModel::BulkChange bulk(grid->gridModel());
        grid->removeAllRows();
        for (int r = 0; r < 1000; ++r)
            grid->appendEmptyRow();
    }
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserts, 0);
    EXPECT_EQ(grid->gridRowCount(), 1000);
}

}  // namespace

namespace {

// A long text shows its beginning, cut at a whole character and marked "…"; the whole text stays
// in the cell for editing, writing and printing.
TEST(GridControl, LongTextsShowTheirBeginning) {
    struct Case {
        QString text;
        QString shown;
    };
    const QString longAscii = QString(100000, QLatin1Char('a'));
    // 800 bytes in UTF-8, yet cut at 300 characters: the limit does not count bytes.
    const QString umlauts = QString(400, QChar(0x00E4));  // two bytes each
    const QString emoji = QString(200, QLatin1Char('x')) +
                          QString(200, QChar(0)).replace(QChar(0), QStringLiteral("\U0001F527"));
    const Case cases[] = {
        {QStringLiteral("kurz"), QStringLiteral("kurz")},
        {QString(300, QLatin1Char('b')), QString(300, QLatin1Char('b'))},
        {QString(301, QLatin1Char('b')), QString(300, QLatin1Char('b')) + QChar(0x2026)},
        {longAscii, longAscii.left(300) + QChar(0x2026)},
        {umlauts, umlauts.left(300) + QChar(0x2026)},
        // 200 letters and 50 wrenches (two UTF-16 units each) are the first 300 units; no half
        // wrench is left at the cut.
        {emoji, emoji.left(300) + QChar(0x2026)},
        {QStringLiteral("Zeile 1\nZeile 2"),
         QStringLiteral("Zeile 1") + QChar(0x21B5) + QStringLiteral("Zeile 2")},
    };
    GridOnScreen screen(2, 1);
    GridControl* grid = screen.grid;
    for (const Case& c : cases) {
        // Shortened, or a failure would print all 100000 letters.
        SCOPED_TRACE(c.text.left(20).toStdString());
        grid->setCellValue(0, 1, c.text);
        const QModelIndex cell = grid->gridModel()->index(0, 1);
        EXPECT_EQ(grid->gridModel()->data(cell, Qt::DisplayRole).toString(), c.shown);
        EXPECT_EQ(grid->cellText(0, 1), c.text);
        const QString tooltip = grid->gridModel()->data(cell, Qt::ToolTipRole).toString();
        // No input ends in "…" itself, so this mark tells a cut text from a whole one.
        if (c.shown.endsWith(QChar(0x2026))) {
            EXPECT_TRUE(tooltip.contains(c.text.left(1000).toHtmlEscaped()));
        } else {
            EXPECT_TRUE(tooltip.isEmpty()) << "a cell shown whole has the grid's own tooltip";
        }
    }
}

}  // namespace
