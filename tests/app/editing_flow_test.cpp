#include "editing/editor_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include "editing/cell_delegates.h"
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

// The cell's rectangle in the grid's viewport, where its editor lies.
QRect cellInView(const AppFixture& app, int row, int column) {
    const GridControl* grid = app.control();
    return grid->visualRect(grid->gridModel()->index(grid->shownPosition(row), column));
}

// The button of a dialog's column stands at the right end of the cell, wide enough for its label
// and never wider than the cell.
TEST(EditorPlacement, TheContentButtonKeepsToItsCell) {
    GridView view;
    GridColumn column;
    column.ColName = QStringLiteral("Bemerkung");
    column.GridType = QStringLiteral("EDIT1");
    column.kind = GridKind::Edit1;
    const ContentCellDelegate delegate(column, view, nullptr);
    const QFontMetrics metrics(QFont(QStringLiteral("Arial"), 8));
    const int label = metrics.horizontalAdvance(QStringLiteral("[Memo]")) + 8;
    EXPECT_EQ(delegate.buttonRect(QRect(140, 94, 100, 17), metrics),
              QRect(140 + 100 - label, 94, label, 17));
    EXPECT_EQ(delegate.buttonRect(QRect(140, 94, 20, 17), metrics), QRect(140, 94, 20, 17))
        << "a button never leaves a narrow cell";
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
        const bool button = app.grid.schema().column(c.column).actBtn;
        ASSERT_EQ(app.view.editorShown, !button);
        app.pressKey(Qt::Key_Escape);
        app.clickCell(c.row, c.column);
        const QRect cell = cellInView(app, c.row, c.column);
        if (button) {
            // No editor: the cell shows its button, and the grid keeps the keyboard.
            EXPECT_FALSE(app.view.editorShown);
            EXPECT_TRUE(app.control()->hasFocus());
            EXPECT_TRUE(cell.contains(app.cellButtonPoint()));
            continue;
        }
        QWidget* editor = app.editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(app.control()->isEnabled()) << "the grid answers while an editor is open";
        EXPECT_TRUE(editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget()));
        if (app.grid.schema().column(c.column).kind == GridKind::Date) {
            // A date editor keeps room for its ten characters and its calendar button.
            EXPECT_EQ(editor->geometry().topLeft(), cell.topLeft());
            EXPECT_EQ(editor->height(), cell.height());
            EXPECT_GE(editor->width(), cell.width());
        } else {
            EXPECT_EQ(editor->geometry(), cell);
        }
        // The grid area is where the editor shows.
        EXPECT_TRUE(app.control()->viewport()->rect().contains(editor->geometry()))
            << "fully in view";
    }
}

// A click on a cell that may not be changed says so in a box; switching edit mode on there (and
// arriving by keyboard) only notes it in the status bar, so that no box takes the next input.
TEST(EditorPlacement, IdColumnMayNotBeChanged) {
    AppFixture app(records(3));
    app.clickCell(1, 0);
    app.clickButton(CMD_EDIT);
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(app.window->note(), QStringLiteral("Spalte 'ID': Wertänderungen nicht erlaubt"));
    app.clickCell(1, 0);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0],
              std::make_pair(QStringLiteral("Spalte 'ID'"),
                             QStringLiteral("Wertänderungen nicht erlaubt")));
    EXPECT_FALSE(app.view.editorShown);
    EXPECT_TRUE(app.control()->isEnabled());
}

// What the user does in the editor, and the text the cell holds afterwards; an entry the column
// cannot take is refused whole and stays in the editor.
TEST(EditorCommit, ReturnEscapeAndTabPerGridType) {
    struct Case {
        int column;
        std::function<void(QWidget*)> input;
        Qt::Key key;
        const char* cellAfter;
        bool refused = false;
    };
    auto type = [](const char* text) {
        return [text](QWidget* editor) { QTest::keyClicks(editor, QString::fromUtf8(text)); };
    };
    auto pick = [](int index) {
        return
            [index](QWidget* editor) { qobject_cast<QComboBox*>(editor)->setCurrentIndex(index); };
    };
    auto date = [](int y, int m, int d) {
        return [=](QWidget* editor) { qobject_cast<DateEditor*>(editor)->setDate(QDate(y, m, d)); };
    };
    auto nothing = [](QWidget*) {};
    const Case cases[] = {
        {3, type("O'Neil"), Qt::Key_Return, "O'Neil"},
        {3, type("verworfen"), Qt::Key_Escape, "Artikel 2"},
        {3, type("weiter"), Qt::Key_Tab, "weiter"},
        {9, type("1.234,5"), Qt::Key_Return, "1234,5"},
        {9, type("-4x"), Qt::Key_Return, "2,5", true},
        {5, type("12a"), Qt::Key_Return, "", true},
        {5, type("1.234"), Qt::Key_Return, "1234"},
        {7, pick(1), Qt::Key_Return, "gebraucht"},
        {7, pick(-1), Qt::Key_Return, ""},
        {2, nothing, Qt::Key_Return, "ja"},  // left as it was, the cell keeps its text
        {2, pick(1), Qt::Key_Escape, "ja"},
        {2, pick(0), Qt::Key_Return, "ja"},  // picking the entry it shows changes nothing
        {2, pick(1), Qt::Key_Return, "NEIN"},
        {6, nothing, Qt::Key_Return, "17.03.2018"},
        {6, date(2024, 2, 29), Qt::Key_Return, "29.02.2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        AppFixture app(records(3) + QStringLiteral("UPDATE Lager SET Abbildung = x'01';"));
        app.clickCell(1, c.column);
        app.clickButton(CMD_EDIT);
        QPointer<QWidget> editor = app.editor();
        ASSERT_TRUE(editor && editor->isVisible());
        c.input(editor);
        app.pressKey(c.key);
        EXPECT_EQ(app.control()->cellText(1, c.column), QString::fromUtf8(c.cellAfter));
        if (c.refused) {
            ASSERT_EQ(app.messages.messages().size(), 1u);
            EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("Zahl ungültig"));
            EXPECT_EQ(app.editor(), editor.data()) << "the editor stays with the entry";
            continue;
        }
        EXPECT_TRUE(app.messages.empty());
        EXPECT_TRUE(!editor || !editor->isVisible());
        if (c.key == Qt::Key_Tab && c.column < 11) {
            EXPECT_EQ(app.activeCell(), (CellRef{c.column + 1, 1}));
            // The next column's editor opens, unless it is a dialog's column, which shows its
            // button instead.
            EXPECT_EQ(app.editedColumn(),
                      app.grid.schema().column(c.column + 1).actBtn ? -1 : c.column + 1);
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
    QTest::keyClicks(app.editor(), QStringLiteral("xyz"));
    app.pressKey(Qt::Key_Escape);
    app.clickButton(CMD_EDIT);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("Artikel 1"));
    EXPECT_FALSE(app.view.editMode);
}

// A one-line field holding a line break (pasted from elsewhere) is refused whole, never cut at
// the break nor carried on into the next cell; a cell that held one keeps it when left untouched.
TEST(EditorCommit, ALineBreakNeverSpillsIntoTheNextCell) {
    AppFixture app(records(2));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    qobject_cast<QLineEdit*>(app.editor())->setText(QStringLiteral("eins\nzwei"));
    app.pressKey(Qt::Key_Return);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].second,
              QStringLiteral("Spalte 'Artikel': Zeilenumbruch in einzeiligem Text"));
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("Artikel 1"));
    EXPECT_EQ(app.control()->cellText(0, 4), QString());
    app.pressKey(Qt::Key_Escape);

    app.database.exec(
        QStringLiteral("UPDATE Lager SET Artikel = 'drei' || char(10) || 'vier' "
                       "WHERE ID = 2"));
    app.clickCell(1, 3);
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.control()->cellText(1, 3), QStringLiteral("drei\nvier"));
    EXPECT_EQ(app.control()->cellText(1, 4), QString());
    EXPECT_FALSE(app.changed(1));
}

// Editing in place and writing back, as the user does it.
TEST(EditFlow, EveryRecordChangedIsWrittenWhenTheUserLeavesIt) {
    AppFixture app(records(7));
    app.clickCell(2, 3);
    app.clickButton(CMD_EDIT);
    EXPECT_EQ(app.status(2), QStringLiteral("Edit-ON  New-OF"));
    ASSERT_TRUE(app.view.editorShown);
    EXPECT_TRUE(app.grid.pending.isMarked(app.key(2)));
    QTest::keyClicks(app.editor(), QStringLiteral("Artikel 3 neu"));
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.status(4), QStringLiteral("ID 3 geändert"));
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'von außen' WHERE ID = 6"));
    app.clickCell(5, 3);  // writes row 2, reads row 5 again
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 3")).toString(),
        QStringLiteral("Artikel 3 neu"));
    EXPECT_EQ(app.control()->cellText(5, 3), QStringLiteral("von außen"));
    EXPECT_FALSE(app.changed(2));
    EXPECT_EQ(app.status(4), QString());
    // The next record changed in the same session is written as well.
    QTest::keyClicks(app.editor(), QStringLiteral("von außen neu"));
    app.pressKey(Qt::Key_Return);
    app.clickCell(6, 3);
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 6")).toString(),
        QStringLiteral("von außen neu"));
    // A record left without a change is not written.
    app.pressKey(Qt::Key_Return);
    app.clickCell(0, 3);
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
    AppFixture app(QString::fromLatin1(kLagerSchema) +
                   QStringLiteral("INSERT INTO Lager (ID, Kaufdatum) VALUES (1, NULL), (2, 0);"));
    app.clickCell(0, 6);
    app.clickButton(CMD_EDIT);
    auto* date = qobject_cast<DateEditor*>(app.editor());
    ASSERT_TRUE(date && date->isVisible());
    EXPECT_EQ(date->value(), QString()) << "no date shows an empty field";
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.control()->cellText(0, 6), QString());
    EXPECT_FALSE(app.changed(0)) << "an empty date confirmed empty is no change";

    app.clickCell(0, 6);
    date = qobject_cast<DateEditor*>(app.editor());
    ASSERT_NE(date, nullptr);
    date->setDate(QDate(1965, 1, 1));
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.control()->cellText(0, 6), QStringLiteral("01.01.1965"));

    app.clickCell(1, 6);  // leaving record 1 writes it
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Kaufdatum FROM Lager WHERE ID = 1")),
              qint64(-157766400));
    date = qobject_cast<DateEditor*>(app.editor());
    ASSERT_NE(date, nullptr);
    date->field()->setText(QStringLiteral("31.02.2018"));
    app.pressKey(Qt::Key_Return);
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
