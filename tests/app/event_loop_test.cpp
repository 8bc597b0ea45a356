/*
 * Drives the running application as a user would, with clicks, keys, toolbar commands and the sort
 * box, and checks that the status bar, grid, editor and database agree afterwards. The tests each
 * build an AppFixture from SQL, so no state passes from one to the next. Input sent past the
 * fixture's own helpers, through QTest or an emitted signal, is followed by runPending() before
 * results are read. Values typed into an editor are followed from the cell into the table, since a
 * record is written when the user leaves it.
 */
#include "app/event_loop.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "support/app_fixture.h"

namespace {

// The command must have a button on the toolbar, as the pointer is used without a check.
bool enabled(const AppFixture& app, int command) {
    return app.window->toolbarButton(command)->isEnabled();
}

// The first record's first cell is active at start: the first Down goes to the second record.
TEST(EventLoop, StateRightAfterStart) {
    AppFixture app(lagerRecords(3));
    EXPECT_EQ(app.status(0), QStringLiteral("act(Row,Col) : (0 , 0 )"));
    // The field for the previous cell stays empty until a first move;
    // ClicksMoveTheActiveAndPreviousCell shows it filled with (0 , 0 ) after one click.
    EXPECT_EQ(app.status(1), QString());
    EXPECT_EQ(app.status(2), QStringLiteral("Edit-OF  New-OF"));
    EXPECT_EQ(app.status(3), QString());
    EXPECT_EQ(app.status(4), QString());
    EXPECT_EQ(app.control()->selectedRow(), 0);
    EXPECT_TRUE(enabled(app, CMD_DELETE));
    EXPECT_TRUE(enabled(app, CMD_EDIT));
    for (int command : {CMD_NEW, CMD_PROPERTIES, CMD_RELOAD, CMD_PRINT})
        EXPECT_TRUE(enabled(app, command));
    EXPECT_EQ(app.window->sortBox()->currentText(), QStringLiteral("ID"));
    EXPECT_EQ(app.control()->gridRowCount(), 3);
}

TEST(EventLoop, ColumnsOfTheConfiguration) {
    AppFixture app(lagerRecords(1));
    // The order here gives the column numbers that the other tests use: 3 is Artikel, 5 ArtikelNr,
    // 8 Bestand and 11 WWW_Infos.
    const QStringList names = {"ID",        "Abbildung",   "ausgemustert", "Artikel",
                               "Bemerkung", "ArtikelNr",   "Kaufdatum",    "Zustand",
                               "Bestand",   "Einzelpreis", "Abverkauf",    "WWW_Infos"};
    const int widths[] = {60, 100, 80, 80, 100, 60, 80, 80, 60, 80, 70, 80};
    ASSERT_EQ(app.control()->gridColumnCount(), 12);
    ASSERT_EQ(app.window->sortBox()->count(), 12);
    for (int k = 0; k < 12; ++k) {
        // Row -1 addresses the header instead of a record.
        EXPECT_EQ(app.control()->cellText(-1, k), names[k]);
        EXPECT_EQ(app.control()->columnWidthPx(k), widths[k]) << k;
        EXPECT_EQ(app.window->sortBox()->itemText(k), names[k]);
        // ColNr counts from 1 while column() counts from 0, so Artikel has index 3 and ColNr 4.
        EXPECT_EQ(app.grid.schema().column(k).ColNr, k + 1);
    }
    // The names are expected in double quotes, joined by commas without spaces, as in
    // "ID","Abbildung", and in grid order.
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    EXPECT_EQ(app.grid.schema().colList, quoted.join(QLatin1Char(',')));
    EXPECT_EQ(app.grid.schema().columns[0].colWidth, 20) << "configured, though the grid shows 60";
    EXPECT_EQ(app.grid.orderBy, QStringLiteral("ID"));
    const GridColumn& zustand = app.grid.schema().columns[7];
    // The default is kept as the SQL literal, with its apostrophes, not as the bare text neu.
    EXPECT_EQ(zustand.Default, QStringLiteral("'neu'"));
    EXPECT_EQ(zustand.DBType, QStringLiteral("TEXT"));
    EXPECT_EQ(zustand.notNull, 0);
}

TEST(EventLoop, ClicksMoveTheActiveAndPreviousCell) {
    AppFixture app(lagerRecords(8));
    app.clickCell(2, 3);
    EXPECT_EQ(app.status(0), QStringLiteral("act(Row,Col) : (2 , 3 )"));
    EXPECT_EQ(app.status(1), QStringLiteral("prev(Row,Col) : (0 , 0 )"));
    EXPECT_EQ(app.activeRow(), 2);
    EXPECT_EQ(app.activeColumn(), 3);
    EXPECT_FALSE(app.view.editorShown) << "an editor opens in edit mode only";
    EXPECT_TRUE(enabled(app, CMD_DELETE));
    EXPECT_TRUE(enabled(app, CMD_EDIT));

    app.clickCell(4, 1);
    EXPECT_EQ(app.status(0), QStringLiteral("act(Row,Col) : (4 , 1 )"));
    EXPECT_EQ(app.status(1), QStringLiteral("prev(Row,Col) : (2 , 3 )"));

    // Below the last row: no cell is hit; the active row is selected again.
    app.control()->selectGridRow(6);
    // The point is measured in the whole control, ten pixels above its lower edge, and must be
    // mapped because the click goes to the viewport. Row 6 was selected just before, so that the
    // selection going back to row 4 can be seen.
    const QPoint below(40, app.control()->height() - 10);
    QTest::mouseClick(app.control()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      app.control()->viewport()->mapFrom(app.control(), below));
    app.runPending();
    EXPECT_EQ(app.status(0), QStringLiteral("act(Row,Col) : (4 , 1 )"));
    // A click that hits no cell still counts as a step to the active cell, so both fields now show
    // (4 , 1 ).
    EXPECT_EQ(app.status(1), QStringLiteral("prev(Row,Col) : (4 , 1 )"));
    EXPECT_EQ(app.control()->selectedRow(), 4);
}

TEST(EventLoop, HitTestOnAScrolledGrid) {
    AppFixture app(lagerRecords(300));
    // The small window leaves the grid room to scroll in both directions; without that the scroll
    // values below would have no effect.
    app.window->resize(500, 400);
    app.runPending();
    app.control()->verticalScrollBar()->setValue(150);

    app.control()->horizontalScrollBar()->setValue(200);
    // The row is taken a little below the top one, and the column from what lies ten pixels from
    // the left edge, so both depend on the real scroll position. The two assertions make sure that
    // scrolling took place: unscrolled, x = 10 would lie in column 0, which is 60 pixels wide.
    const int row = app.control()->topVisibleRow() + 3;
    const int column = app.control()->columnAt(10);
    ASSERT_GE(row, 150);
    ASSERT_GT(column, 0);
    app.clickCell(row, column);
    // CellRef takes the column first and the row second, the reverse of the status text and of
    // clickCell().
    EXPECT_EQ(app.activeCell(), (CellRef{column, row}));
    EXPECT_EQ(app.status(0), QStringLiteral("act(Row,Col) : (%1 , %2 )").arg(row).arg(column));
}

// Sorting moves the rows in memory, and the active cell moves with the record the user is in;
// Reload reads the table again in the same order.
TEST(EventLoop, SortBoxAndReloadFollowTheActiveRecord) {
    AppFixture app(lagerRecords(6));
    app.clickCell(1, 3);
    // The key is taken before sorting, because afterwards row 1 may hold another record;
    // rowOfKey() then finds where this one went.
    const RecordKey active = app.key(1);
    QComboBox* sortBox = app.window->sortBox();
    const int bestand = sortBox->findText(QStringLiteral("Bestand"));
    sortBox->setCurrentIndex(bestand);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(), so
    // the test emits it itself.
    emit sortBox->activated(bestand);
    app.runPending();
    EXPECT_EQ(app.grid.orderBy, QStringLiteral("Bestand"));
    // Starts below the stocks expected here; equal neighbours are allowed, a smaller one after a
    // larger is not.
    int previous = -1;
    for (int r = 0; r < 6; ++r) {
        const int stock = app.control()->cellText(r, 8).toInt();
        EXPECT_LE(previous, stock);
        previous = stock;
    }
    const int row = rowOfKey(app.grid, active);
    EXPECT_EQ(app.activeCell(), (CellRef{3, row}));
    EXPECT_EQ(app.control()->selectedRow(), row);
    EXPECT_EQ(app.status(0), QStringLiteral("act(Row,Col) : (%1 , 3 )").arg(row));

    // The row is added directly in the database, so the grid learns of it only by the reload. Its
    // stock of -5 puts it at the top in the kept order, which makes seven rows and moves the
    // active record down by one.
    app.database.exec(QStringLiteral("INSERT INTO Lager (ID, Bestand) VALUES (99, -5)"));
    app.clickButton(CMD_RELOAD);
    // Loading has to be complete before the row count and the new position of the active record
    // are checked.
    finishLoading(app.loop);
    app.runPending();
    EXPECT_EQ(app.control()->gridRowCount(), 7);
    EXPECT_EQ(app.control()->cellText(0, 0), QStringLiteral("99")) << "still sorted by Bestand";
    EXPECT_EQ(app.activeCell(), (CellRef{3, rowOfKey(app.grid, active)}));
    EXPECT_EQ(app.activeRow(), rowOfKey(app.grid, active));
}

TEST(EventLoop, ShortcutsWithoutAnEditorChangeNothing) {
    AppFixture app(lagerRecords(3));
    app.control()->setFocus();
    app.pressKey(Qt::Key_Return);
    app.pressKey(Qt::Key_Escape);
    EXPECT_EQ(app.status(0), QStringLiteral("act(Row,Col) : (0 , 0 )"));
    EXPECT_EQ(app.status(1), QString());
    EXPECT_FALSE(app.view.editorShown) << "outside edit mode Return opens no editor";
    // Tab steps the active column in view mode and keeps the focus on the grid.
    app.clickCell(0, 2);
    app.pressKey(Qt::Key_Tab);
    EXPECT_EQ(app.activeCell(), (CellRef{3, 0}));
    EXPECT_TRUE(app.control()->hasFocus());
    EXPECT_FALSE(app.view.editorShown);
}

TEST(EventLoop, StatusShowsTheContentSizeOfTheActiveColumn) {
    // zeroblob(1234) gives a content of exactly 1234 bytes, the number expected in the status
    // field.
    AppFixture app(
        QString::fromLatin1(kLagerSchema) +
        QStringLiteral("INSERT INTO Lager (ID, Abbildung) VALUES (1, zeroblob(1234)), (2, NULL);"));
    app.clickCell(0, 1);
    app.clickButton(CMD_EDIT);
    app.pressKey(Qt::Key_Escape);
    app.clickCell(0, 1);
    EXPECT_EQ(app.status(3), QStringLiteral("MemSize=1234"));
    app.pressKey(Qt::Key_Escape);
    app.clickCell(0, 3);

    EXPECT_EQ(app.status(3), QStringLiteral("MemSize=1234"))
        << "kept when the column has no buffer";
}

TEST(EventLoop, CloseRequestEndsTheLoop) {
    AppFixture app(lagerRecords(1));
    // Closing is only a request: the window is still visible directly afterwards, and the loop
    // marks itself ended once runPending() has handled it.
    app.window->close();
    EXPECT_TRUE(app.window->isVisible()) << "the loop decides, the window stays until shutdown";
    app.runPending();
    EXPECT_TRUE(app.loop.ended);
}

}  // namespace

namespace {

// Re-sorting while an editor is open takes its value into its record and writes it before the
// rows move: the value can neither be lost nor land in the record that then stands in its row.
TEST(EventLoop, SortWhileEditingWritesTheEditFirst) {
    AppFixture app(lagerRecords(5));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    ASSERT_TRUE(app.view.editorShown);
    QTest::keyClicks(app.editor(), QStringLiteral("X"));
    QComboBox* sortBox = app.window->sortBox();
    const int bestand = sortBox->findText(QStringLiteral("Bestand"));
    sortBox->setCurrentIndex(bestand);
    // The signal arrives with the editor still open and X not yet confirmed, which is the case
    // under test.
    emit sortBox->activated(bestand);
    app.runPending();
    EXPECT_FALSE(app.view.editorShown);
    EXPECT_EQ(app.control()->cellEditor(), nullptr);
    EXPECT_TRUE(app.control()->isEnabled());
    EXPECT_TRUE(app.messages.empty());
    // Row 0 may now belong to another record. Its text is noted so that the following Return can
    // be shown to bring no leftover value into it.
    const QString shownThere = app.control()->cellText(0, 3);
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.control()->cellText(0, 3), shownThere);
    // Leaving the row would write a value that had landed in the wrong record, so the check of all
    // five records comes after this click.
    app.clickCell(4, 3);
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(
            app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = %1").arg(id))
                .toString(),
            id == 1 ? QStringLiteral("X") : QStringLiteral("Artikel %1").arg(id))
            << "typing replaced the text the editor opened with";
    }
}

}  // namespace

namespace {

// A click on another cell while an editor is open takes the editor's value first, as Return
// would, and then goes there; in edit mode the editor opens on the cell clicked.
TEST(EventLoop, AClickWhileAnEditorIsOpenTakesItsValueFirst) {
    AppFixture app(lagerRecords(5));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    QTest::keyClicks(app.editor(), QStringLiteral("X"));
    // This one click has to store X in row 0, write record 1, and only then make row 3, column 5
    // active and open its editor.
    app.clickCell(3, 5);
    EXPECT_EQ(app.activeCell(), (CellRef{5, 3}));
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("X"));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 1")),
              QStringLiteral("X"))
        << "the record left is written";
    EXPECT_EQ(app.editedColumn(), 5);
    // editedCell() has the row first, unlike CellRef.
    EXPECT_EQ(app.control()->editedCell().first, 3);
}

}  // namespace

namespace {

// Moving through the grid by keyboard counts as clicking the cell reached: the status bar follows,
// a record left is written, and in edit mode the editor opens there.
TEST(EventLoop, KeyboardBrowsingActsAsClicks) {
    AppFixture app(lagerRecords(30));
    app.clickCell(0, 3);
    app.pressKey(Qt::Key_F2);  // edit mode on
    ASSERT_TRUE(app.view.editMode);
    auto* edit = qobject_cast<QLineEdit*>(app.view.editor);
    ASSERT_TRUE(edit && edit->isVisible());
    QTest::keyClicks(edit, QStringLiteral("X"));
    // Return closes the editor and gives the focus back to the grid; otherwise the next Down would
    // go to the text field and not move the active cell.
    app.pressKey(Qt::Key_Return);
    ASSERT_TRUE(app.control()->hasFocus());
    app.pressKey(Qt::Key_Down);
    EXPECT_EQ(app.status(0), QStringLiteral("act(Row,Col) : (1 , 3 )"));
    EXPECT_EQ(app.status(1), QStringLiteral("prev(Row,Col) : (0 , 3 )"));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 1")),
              QStringLiteral("X"))
        << "the record left by keyboard is written";
    EXPECT_TRUE(app.view.editorShown) << "edit mode opens the editor on the cell reached";
    EXPECT_EQ(app.activeRow(), 1);

    // Shift+Tab steps the editor back one column.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    app.runPending();
    EXPECT_EQ(app.activeCell(), (CellRef{2, 1}));
    EXPECT_EQ(app.editedColumn(), 2);

    // Escape first closes the editor that Shift+Tab opened, so that F2 switches edit mode off with
    // nothing left to take over.
    app.pressKey(Qt::Key_Escape);
    app.pressKey(Qt::Key_F2);  // edit mode off
    ASSERT_FALSE(app.view.editMode);
    // A row of -1 stands for one that depends on how many rows fit on a page, so it is not fixed
    // in advance.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        int column;
    };
    // Each step starts where the one before ended, so their order matters. From row 1, column 2,
    // PageDown keeps the column, Ctrl+End goes to the last of 30 rows and 12 columns (29, 11),
    // Home to column 0 of that row, and Up to row 28.
    const Step steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, -1, 2},
        {Qt::Key_End, Qt::ControlModifier, 29, 11},
        {Qt::Key_Home, Qt::NoModifier, 29, 0},
        {Qt::Key_Up, Qt::NoModifier, 28, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        QTest::keyClick(app.control(), step.key, step.modifiers);
        app.runPending();
        // For PageDown the row comes from the selection itself, so the test that it lies beyond
        // row 1 is what proves the page was turned.
        const int row = step.row >= 0 ? step.row : app.control()->selectedRow();
        EXPECT_GT(row, 1);
        EXPECT_EQ(app.activeCell(), (CellRef{step.column, row}));
        EXPECT_EQ(app.control()->selectedRow(), row);
        EXPECT_EQ(app.status(0),
                  QStringLiteral("act(Row,Col) : (%1 , %2 )").arg(row).arg(step.column));
        EXPECT_FALSE(app.view.editorShown);
    }
}

}  // namespace
