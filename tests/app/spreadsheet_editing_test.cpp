// Editing as in a spreadsheet: moving takes an open editor's value, Return and typing open the
// editor in edit mode, a new record becomes the active one, and what is stored is what was meant.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/record_flow.h"
#include "editing/editor_placement.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

namespace {

constexpr int kArtikel = 3;
constexpr int kKaufdatum = 6;
constexpr int kEinzelpreis = 9;

QLineEdit* openLineEditor(const AppFixture& app) {
    auto* edit = qobject_cast<QLineEdit*>(app.view.editor);
    return edit && edit->isVisible() ? edit : nullptr;
}

// Up, Down, Bild auf and Bild ab in an open editor take its value and move; in edit mode the
// editor opens on the cell reached, in the same column.
TEST(SpreadsheetEditing, MovingFromAnOpenEditorTakesItsValue) {
    struct Case {
        Qt::Key key;
        int fromRow;
        int toRow;  // -1: a page down, somewhere below
    };
    const Case cases[] = {
        {Qt::Key_Down, 2, 3},      {Qt::Key_Up, 2, 1},     {Qt::Key_Up, 0, 0},
        {Qt::Key_PageDown, 2, -1}, {Qt::Key_PageUp, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        AppFixture app(lagerRecords(60));
        app.clickCell(c.fromRow, kArtikel);
        app.clickButton(CMD_EDIT);
        QLineEdit* edit = openLineEditor(app);
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("neu"));
        app.pressKey(c.key);
        EXPECT_EQ(app.control()->cellText(c.fromRow, kArtikel), QStringLiteral("neu"));
        if (c.toRow >= 0) {
            EXPECT_EQ(app.activeCell(), (CellRef{kArtikel, c.toRow}));
        } else {
            EXPECT_GT(app.activeRow(), c.fromRow + 5);
        }
        EXPECT_TRUE(openLineEditor(app)) << "edit mode opens the editor on the cell reached";
        if (app.activeRow() != c.fromRow) {
            EXPECT_EQ(storedText(app, c.fromRow + 1, "Artikel"), QStringLiteral("neu"))
                << "the record left is written";
        }
    }
}

// A value the editor cannot take keeps the editor, the cell and the active cell where they are.
TEST(SpreadsheetEditing, ARefusedValueKeepsTheEditorOnAMove) {
    AppFixture app(lagerRecords(5));
    app.clickCell(1, kKaufdatum);
    app.clickButton(CMD_EDIT);
    ASSERT_TRUE(app.view.editorShown);
    app.view.editor->setFocus();
    typeIntoEditor(app.view, QStringLiteral("31.02.2018"));
    app.messages.clear();
    app.pressKey(Qt::Key_Down);
    EXPECT_EQ(app.activeCell(), (CellRef{kKaufdatum, 1}));
    EXPECT_TRUE(app.view.editorShown);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("Datum ungültig"));
    app.clickCell(3, kArtikel);
    EXPECT_EQ(app.activeCell(), (CellRef{kKaufdatum, 1})) << "nor does a click move it";
}

// In edit mode Return on a cell without an editor opens it, and a character typed into the grid
// opens it with that character as the new text; outside edit mode typing jumps to a record.
TEST(SpreadsheetEditing, ReturnAndTypingOpenTheEditorInEditMode) {
    AppFixture app(lagerRecords(5));
    app.clickCell(2, kArtikel);
    app.clickButton(CMD_EDIT);
    app.pressKey(Qt::Key_Return);  // takes the value
    ASSERT_FALSE(app.view.editorShown);
    app.pressKey(Qt::Key_Return);
    EXPECT_TRUE(openLineEditor(app)) << "Return opens the editor again";
    app.pressKey(Qt::Key_Escape);
    ASSERT_FALSE(app.view.editorShown);
    QTest::keyClick(app.control(), Qt::Key_Z);
    app.runPending();
    QLineEdit* edit = openLineEditor(app);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), QStringLiteral("z"));
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.control()->cellText(2, kArtikel), QStringLiteral("z"));

    app.clickButton(CMD_EDIT);  // edit mode off
    ASSERT_FALSE(app.view.editMode);
    QTest::keyClicks(app.control(), QStringLiteral("Artikel 4"));
    app.runPending();
    EXPECT_FALSE(app.view.editorShown);
    EXPECT_EQ(app.activeRow(), 3);
}

TEST(SpreadsheetEditing, ANewRecordBecomesTheActiveOne) {
    AppFixture app(lagerRecords(5));
    app.clickCell(1, kArtikel);
    app.clickButton(CMD_NEW);
    EXPECT_EQ(app.activeCell(), (CellRef{kArtikel, 5}));
    EXPECT_EQ(app.status(0), QStringLiteral("act(Row,Col) : (5 , 3 )"));
    EXPECT_EQ(app.control()->selectedRow(), 5);
    app.pressKey(Qt::Key_Up);
    EXPECT_EQ(app.activeRow(), 4) << "the arrow keys start from the new record";
}

// An emptied date is missing in the file's own form: NULL, or -1 where the column forbids NULL.
TEST(SpreadsheetEditing, AnEmptiedDateIsStoredAsTheFileMarksAMissingDate) {
    for (const bool notNull : {false, true}) {
        SCOPED_TRACE(notNull ? "NOT NULL" : "NULL allowed");
        QString schema = kSchema;
        if (notNull)
            schema.replace(QStringLiteral("Kaufdatum INTEGER"),
                           QStringLiteral("Kaufdatum INTEGER NOT NULL DEFAULT -1"));
        AppFixture app(
            schema +
            QStringLiteral("INSERT INTO Lager (ID, Kaufdatum) VALUES (1, 86400), (2, 0);"));
        app.edit(0, kKaufdatum, QString());
        EXPECT_TRUE(app.save(0));
        EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT quote(Kaufdatum) FROM Lager "
                                                     "WHERE ID = 1")),
                  notNull ? QStringLiteral("-1") : QStringLiteral("NULL"));
    }
}

// Decimals show with a decimal comma, exactly as stored; what is typed the German way is stored
// as the number meant.
TEST(SpreadsheetEditing, DecimalsShowAndStoreTheGermanWay) {
    AppFixture app(
        kSchema +
        QStringLiteral("INSERT INTO Lager (ID, Einzelpreis) VALUES (1, 129.9), (2, 12.5), "
                       "(3, 0.1 + 0.2), (4, 7), (5, 'zwölf');"));
    const QStringList shown = {"129,9", "12,5", "0,30000000000000004", "7", "zwölf"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(app.control()->cellText(row, kEinzelpreis), shown[row]) << row;
    app.edit(0, kEinzelpreis, QStringLiteral("1234,56"));
    EXPECT_TRUE(app.save(0));
    EXPECT_EQ(stored(app, 1, "Einzelpreis"), 1234.56);
    // The text shown for 0.1 + 0.2, taken into another record, stores that very value.
    app.edit(1, kEinzelpreis, app.control()->cellText(2, kEinzelpreis));
    EXPECT_TRUE(app.save(1));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Einzelpreis = 0.1 + 0.2 FROM Lager "
                                                 "WHERE ID = 2")),
              1)
        << "the value shown reads back exactly";
}

}  // namespace
