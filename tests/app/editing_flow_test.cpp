/*
 * Drives the cell editors through a real window and database: where an editor is placed, what its
 * closing key does to the cell, and when a changed record reaches the table. Edit mode and the
 * open editor are separate states, since Escape or Return closes the editor while edit mode stays
 * on and the next click opens one again. Return and Tab put the value into the grid cell, and the
 * database is written later, when the user moves to another record. Tests therefore check the cell
 * text right after the key, but query the table only after a click on another row.
 */
#include "editing/editor_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "editing/date_editor.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "support/app_fixture.h"

namespace {

// Builds the schema and the rows as one script inside a single transaction. Record IDs start at 1
// and grid rows at 0, so row 2 holds ID 3 and "Artikel 3". The date 1521244800 is shown as
// 17.03.2018. Bemerkung is not filled, so column 4 starts empty.
QString records(int count) {
    QString sql = QString::fromLatin1(kLagerSchema) + QStringLiteral("BEGIN;");
    for (int id = 1; id <= count; ++id) {
        sql += QStringLiteral(
                   "INSERT INTO Lager (ID, Artikel, Kaufdatum, Zustand, ausgemustert, Einzelpreis, "
                   "WWW_Infos) "
                   "VALUES (%1, 'Artikel %1', 1521244800, 'neu', 'ja', 2.5, "
                   "'https://example.org/%1');")
                   .arg(id);
    }
    return sql + QStringLiteral("COMMIT;");
}

// Gives the cell's rectangle in window coordinates, so that it can be compared directly with an
// editor's geometry().
QRect cellInWindow(const AppFixture& app, int row, int column) {
    const GridControl* grid = app.control();
    // The view leaves the grid line out of a cell's visual rectangle; the cell includes it.
    const QRect cell = grid->visualRect(grid->gridModel()->index(row, column)).adjusted(0, 0, 1, 1);
    return QRect(grid->viewport()->mapTo(app.window.get(), cell.topLeft()), cell.size());
}

TEST(EditorPlacement, GeometryFromTheGridsLiveState) {
    CellGeometry g;
    g.origin = QPoint(10, 40);
    g.headerHeight = 20;
    g.rowHeight = 17;
    g.topRow = 3;
    g.scrollX = 30;
    g.precedingWidths = 160;
    g.columnWidth = 80;
    // Left is 10 + 160 - 30 = 140. Top is 40 + 20 for the header, plus two rows of 17 below top
    // row 3, which makes 94.
    EXPECT_EQ(cellRect(g, 5), QRect(140, 94, 80, 17));
    EXPECT_EQ(editorRect(g, 5, false), QRect(140, 94, 80, 17));
    // A button is two row heights wide, 2 * 17 = 34, and sits against the cell's right edge.
    EXPECT_EQ(editorRect(g, 5, true), QRect(140 + 80 - 34, 94, 34, 17));
    EXPECT_EQ(cellRect(g, 1).top(), 40 + 20 - 34)
        << "rows above the top row lie above the visible ones";
    // The cell is now narrower than the 34 pixels a button would take, so the width is cut to 20.
    g.columnWidth = 20;
    EXPECT_EQ(editorRect(g, 5, true).width(), 20) << "a button never leaves a narrow cell";
    // A label needing 45 pixels widens the button beyond its usual 34, and the right edge stays
    // where it is.
    g.columnWidth = 100;
    EXPECT_EQ(editorRect(g, 5, true, 45), QRect(140 + 100 - 45, 94, 45, 17))
        << "room for the label";
}

// The editor lies exactly over the clicked cell: first and last columns, a partly visible column,
// a vertically and horizontally scrolled grid.
TEST(EditorPlacement, EditorCoversTheClickedCell) {
    struct Case {
        int row;
        int column;
        int windowWidth;
        int top;
        int scrollX;
    };
    // Each case gets its own window and 120 records. A top of -1 selects the last row instead of
    // setting the scroll bar, which leaves the grid scrolled to its end.
    const Case cases[] = {
        {0, 3, 1100, 0, 0},     // text field
        {2, 1, 1100, 0, 0},     // button, second column
        {4, 11, 1100, 0, 0},    // last column, a button
        {60, 6, 1100, 55, 0},   // date, scrolled down
        {3, 9, 500, 0, 0},      // a column only partly in view
        {70, 7, 500, 66, 300},  // list, scrolled both ways
        {95, 7, 1100, -1, 0},   // scrolled to the end (the last row at the bottom)
        {119, 3, 1100, -1, 0},  // the last row itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(c.row).arg(c.column).toStdString());
        AppFixture app(records(120));
        app.window->resize(c.windowWidth, 500);
        app.runPending();
        if (c.top < 0) {
            app.control()->selectGridRow(119);  // as after a new record
        } else {
            app.control()->verticalScrollBar()->setValue(c.top);
        }
        app.control()->horizontalScrollBar()->setValue(c.scrollX);
        // Edit mode switched on over a clicked cell, then the editor opened again by a click.
        app.clickCell(c.row, c.column);
        app.clickButton(CMD_EDIT);
        ASSERT_TRUE(app.view.editorShown);
        // Escape closes the editor but leaves edit mode on, which is why the next click alone
        // opens it again.
        app.pressKey(Qt::Key_Escape);
        app.clickCell(c.row, c.column);
        QWidget* editor = app.view.gadget(c.column);
        ASSERT_TRUE(app.view.editorShown);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(app.control()->isEnabled()) << "the grid answers while an editor is open";
        EXPECT_TRUE(editor->hasFocus());
        // Measured only after the click: a position taken earlier would be out of date if the grid
        // scrolled on the way to the cell.
        const QRect cell = cellInWindow(app, c.row, c.column);
        // A button covers just the right part of its cell, so only the right edge, top and height
        // have to agree. The left edge is free.
        if (app.grid.column(c.column).actBtn) {
            EXPECT_EQ(editor->geometry().right(), cell.right());
            EXPECT_EQ(editor->geometry().top(), cell.top());
            EXPECT_EQ(editor->height(), cell.height());
        } else if (app.grid.column(c.column).kind == GridKind::Date) {
            // A date editor keeps room for its ten characters and its calendar button.
            EXPECT_EQ(editor->geometry().topLeft(), cell.topLeft());
            EXPECT_EQ(editor->height(), cell.height());
            EXPECT_GE(editor->width(), cell.width());
        } else {
            EXPECT_EQ(editor->geometry(), cell);
        }
        // The grid area is where the editor shows.
        const QRect gridArea(app.control()->viewport()->mapTo(app.window.get(), QPoint(0, 0)),
                             app.control()->viewport()->size());
        // Matching the cell is not enough, because a cell can itself reach past the visible area.
        // This check demands that the editor is not cut off.
        EXPECT_TRUE(gridArea.contains(editor->geometry())) << "fully in view";
    }
}

TEST(EditorPlacement, IdColumnMayNotBeChanged) {
    AppFixture app(records(3));
    app.clickCell(1, 0);
    app.clickButton(CMD_EDIT);
    app.clickCell(1, 0);
    // Must stop here on a wrong count, since the next check reads the second message. Two messages
    // also show that the first refusal left edit mode on.
    ASSERT_EQ(app.messages.messages().size(), 2u)
        << "once on switching edit mode on, once on the click";
    EXPECT_EQ(app.messages.messages()[1],
              std::make_pair(QStringLiteral("Spalte 'ID'"),
                             QStringLiteral("Wertänderungen nicht erlaubt")));
    EXPECT_FALSE(app.view.editorShown);
    EXPECT_TRUE(app.control()->isEnabled());
}

// What the user does in the editor, and the text the cell holds afterwards.
TEST(EditorCommit, ReturnEscapeAndTabPerGridType) {
    struct Case {
        int column;
        std::function<void(QWidget*)> input;
        Qt::Key key;
        const char* cellAfter;
    };
    // These helpers return functions that run later, inside the case loop, so they capture their
    // arguments by value. The text pointer stays valid because it points to a string literal.
    auto type = [](const char* text) {
        return [text](QWidget* editor) {
            // Selecting everything first makes the typed text replace the old value instead of
            // being added to it.
            if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
            QTest::keyClicks(editor, QString::fromUtf8(text));
        };
    };
    auto pick = [](int index) {
        return
            [index](QWidget* editor) { qobject_cast<QComboBox*>(editor)->setCurrentIndex(index); };
    };
    auto date = [](int y, int m, int d) {
        return [=](QWidget* editor) { qobject_cast<DateEditor*>(editor)->setDate(QDate(y, m, d)); };
    };
    auto nothing = [](QWidget*) {};
    // The cases work on row 1, which is record 2, so Escape in column 3 brings back "Artikel 2".
    // Number columns keep only what forms a number: "1.234,5" loses its grouping dot and becomes
    // "1234,5", "-4x" becomes "-4" and "12a" becomes "12". Choosing list index -1 empties the
    // cell. Return without any input still takes the editor's value, which turns "ja" into the
    // list's "JA", whereas Escape leaves "ja" as it was.
    const Case cases[] = {
        {3, type("O'Neil"), Qt::Key_Return, "O'Neil"},
        {3, type("verworfen"), Qt::Key_Escape, "Artikel 2"},
        {3, type("weiter"), Qt::Key_Tab, "weiter"},
        {9, type("1.234,5"), Qt::Key_Return, "1234,5"},
        {9, type("-4x"), Qt::Key_Return, "-4"},
        {5, type("12a"), Qt::Key_Return, "12"},
        {7, pick(1), Qt::Key_Return, "gebraucht"},
        {7, pick(-1), Qt::Key_Return, ""},
        {2, nothing, Qt::Key_Return, "JA"},  // "ja" in the cell selects "JA"
        {2, pick(1), Qt::Key_Escape, "ja"},
        {6, nothing, Qt::Key_Return, "17.03.2018"},
        {6, date(2024, 2, 29), Qt::Key_Return, "29.02.2024"},
        {1, nothing, Qt::Key_Return, "[PIC]"},
        {11, nothing, Qt::Key_Return, "https://example.org/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // A new fixture for each case keeps one case's value out of the next. The one-byte picture
        // gives column 1 some content, which the cell shows as "[PIC]".
        AppFixture app(records(3) + QStringLiteral("UPDATE Lager SET Abbildung = x'01';"));
        app.clickCell(1, c.column);
        app.clickButton(CMD_EDIT);
        QWidget* editor = app.view.gadget(c.column);
        ASSERT_TRUE(editor->isVisible());
        c.input(editor);
        app.pressKey(c.key);
        EXPECT_EQ(app.control()->cellText(1, c.column), QString::fromUtf8(c.cellAfter));
        EXPECT_FALSE(editor->isVisible());
        // Tab moves on only if there is a column to the right. From column 3 it goes to column 4
        // in the same row and opens the editor there, so the grid does not get the focus back as
        // it does after Return or Escape.
        if (c.key == Qt::Key_Tab && c.column < 11) {
            // CellRef takes the column first and the row second, the reverse of clickCell.
            EXPECT_EQ(app.activeCell(), (CellRef{c.column + 1, 1}));
            EXPECT_TRUE(app.view.gadget(c.column + 1)->isVisible());
        } else {
            EXPECT_TRUE(app.control()->isEnabled());
            EXPECT_TRUE(app.control()->hasFocus());
        }
    }
}

TEST(EditorCommit, TabOnTheLastColumnClosesTheEditorInPlace) {
    AppFixture app(records(2));
    app.clickCell(0, 11);
    app.clickButton(CMD_EDIT);
    app.pressKey(Qt::Key_Tab);
    EXPECT_FALSE(app.view.editorShown);
    EXPECT_TRUE(app.control()->isEnabled());
    EXPECT_EQ(app.activeCell(), (CellRef{11, 0}));
    // The editor is closed by now, so this Tab goes to the grid itself. It must neither wrap to
    // the next row nor leave the last column.
    app.pressKey(Qt::Key_Tab);
    EXPECT_EQ(app.activeCell(), (CellRef{11, 0}));
}

TEST(EditorCommit, EscapeThenLeavingEditModeCommitsNothing) {
    AppFixture app(records(2));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    QTest::keyClicks(app.view.gadget(3), QStringLiteral("xyz"));
    app.pressKey(Qt::Key_Escape);
    // The same button switches edit mode off again. Doing so must not pick up "xyz" from the
    // editor that Escape has closed.
    app.clickButton(CMD_EDIT);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("Artikel 1"));
    EXPECT_FALSE(app.view.editMode);
}

TEST(EditorCommit, MultiLineValueStaysInItsCell) {
    AppFixture app(records(1));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);

    // Set directly instead of typed, because Return ends the edit and a line break cannot be
    // entered by key.
    qobject_cast<QLineEdit*>(app.view.gadget(3))->setText(QStringLiteral("eins\nzwei"));
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("eins\nzwei"));
    // The next column was empty from the start, so text here could only be the second line
    // spilling over.
    EXPECT_EQ(app.control()->cellText(0, 4), QString());
}

// Editing in place and writing back, as the user does it.
TEST(EditFlow, EveryRecordChangedIsWrittenWhenTheUserLeavesIt) {
    AppFixture app(records(7));
    app.clickCell(2, 3);
    app.clickButton(CMD_EDIT);
    EXPECT_EQ(app.status(2), QStringLiteral("Edit-ON  New-OF"));
    ASSERT_TRUE(app.view.editorShown);
    // The record is marked as pending as soon as the editor opens on it, before anything has been
    // typed.
    EXPECT_TRUE(app.grid.pending.isMarked(app.key(2)));
    // Nothing is selected here and the cursor stands at the end, so the typed text is added to
    // "Artikel 3".
    QTest::keyClicks(app.view.gadget(3), QStringLiteral(" neu"));
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.status(4), QStringLiteral("ID 3 geändert"));
    // Changes record 6 behind the grid's back. Row 5 has to be read again when the user enters it,
    // or the edit that follows would build on the old text and overwrite this one.
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'von außen' WHERE ID = 6"));
    app.clickCell(5, 3);  // writes row 2, reads row 5 again
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 3")).toString(),
        QStringLiteral("Artikel 3 neu"));
    EXPECT_EQ(app.control()->cellText(5, 3), QStringLiteral("von außen"));
    EXPECT_FALSE(app.changed(2));
    EXPECT_EQ(app.status(4), QString());
    // The next record changed in the same session is written as well.
    QTest::keyClicks(app.view.gadget(3), QStringLiteral(" neu"));
    app.pressKey(Qt::Key_Return);
    app.clickCell(6, 3);
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 6")).toString(),
        QStringLiteral("von außen neu"));
    // A record left without a change is not written.
    app.pressKey(Qt::Key_Return);
    app.clickCell(0, 3);
    // Exactly two texts end in "neu", those of records 3 and 6. Record 7 was opened and confirmed
    // unchanged, so it must not add a third.
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager WHERE Artikel LIKE '%neu'"))
            .toInt(),
        2);
}

}  // namespace

namespace {

// The date editor takes every year from 100 to 9999, leaves an empty date empty and refuses a date
// that does not exist instead of turning it into another.
TEST(DateEditing, EveryYearAnEmptyDateAndAnImpossibleOne) {
    // A missing date and the date 0 must stay apart: NULL shows as an empty cell, while 0 is a
    // real date, 01.01.1970.
    AppFixture app(QString::fromLatin1(kLagerSchema) +
                   QStringLiteral("INSERT INTO Lager (ID, Kaufdatum) VALUES (1, NULL), (2, 0);"));
    app.clickCell(0, 6);
    app.clickButton(CMD_EDIT);
    // The pointer is used for both records, because the same editor object serves the whole
    // column.
    auto* date = qobject_cast<DateEditor*>(app.view.editor);
    ASSERT_TRUE(date && date->isVisible());
    EXPECT_EQ(date->value(), QString()) << "no date shows an empty field";
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.control()->cellText(0, 6), QString());
    EXPECT_FALSE(app.changed(0)) << "an empty date confirmed empty is no change";

    app.clickCell(0, 6);
    date->setDate(QDate(1965, 1, 1));
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.control()->cellText(0, 6), QStringLiteral("01.01.1965"));

    app.clickCell(1, 6);  // leaving record 1 writes it
    // Dates are stored as seconds since 1970, so earlier ones are negative. 01.01.1965 lies 1826
    // days before, and 1826 * 86400 = 157766400.
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Kaufdatum FROM Lager WHERE ID = 1")),
              qint64(-157766400));
    // Written into the text field, since a QDate cannot hold 31 February.
    date->field()->setText(QStringLiteral("31.02.2018"));
    app.pressKey(Qt::Key_Return);
    // A count of one also shows that the empty date and the year 1965 were accepted without a
    // message.
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("Datum ungültig"));
    EXPECT_TRUE(app.view.editorShown) << "the editor stays open for a correction";
    EXPECT_EQ(app.control()->cellText(1, 6), QStringLiteral("01.01.1970"));
    app.pressKey(Qt::Key_Escape);
    EXPECT_FALSE(app.view.editorShown);
    EXPECT_EQ(app.control()->cellText(1, 6), QStringLiteral("01.01.1970"));
    EXPECT_FALSE(app.changed(1));
}

}  // namespace
