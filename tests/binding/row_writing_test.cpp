/*
 * Checks how grid rows reach the database and how records are created and deleted. Cell texts are
 * edited, saved, read back by SQL and then reloaded into the grid, so both directions of the
 * conversion are covered. Further tests look at the key used for a write, at failed writes, at new
 * records with their defaults, and at the question before a delete. The ContentSafety fixture
 * holds three records with different pictures and remarks. Its tests move the selection or the
 * rows while contents are loaded and then check that none of them ended up in another record.
 */
#include "binding/row_writing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <QTest>

#include "app/commands.h"
#include "binding/row_loading.h"
#include "support/app_fixture.h"

namespace {

const QString kSchema = QString::fromLatin1(kLagerSchema);

// Returns the value as read, so numbers, texts, blobs and NULL stay distinguishable to the caller.
QVariant stored(const AppFixture& app, qint64 id, const char* column) {
    return app.database.scalar(
        QStringLiteral("SELECT %1 FROM Lager WHERE ID=%2").arg(QLatin1String(column)).arg(id));
}

// Asks SQLite itself for the type, since a QVariant comparison would let 12 and 12.0 pass as
// equal.
QString storedType(const AppFixture& app, qint64 id, const char* column) {
    return app.database
        .scalar(QStringLiteral("SELECT typeof(%1) FROM Lager WHERE ID=%2")
                    .arg(QLatin1String(column))
                    .arg(id))
        .toString();
}

// Every value kind: what a cell text becomes in the database, and what it shows when read again.
TEST(SaveRow, CellTextsBecomeTheValuesOfTheirKind) {
    // value and type describe what the database must hold after the save. reloaded is what the
    // cell shows once it has been read again, which may differ from the typed text.
    struct Case {
        int column;
        QString text;
        QVariant value;
        const char* type;
        QString reloaded;
    };
    const QString longText(10000, QLatin1Char('w'));
    // Combines what breaks careless SQL or text handling: both kinds of quotes, a backslash, a
    // zero character and a character that takes two UTF-16 units.
    const QString awkward = QStringLiteral("O'Neil \"Profi\" C:\\Pfad ") + QChar(0) +
                            QStringLiteral(" \U0001F527 Ende");
    // The column decides the conversion: "39,95" in column 9 becomes the number 39.95, while
    // "12,5" in column 8 stays a text. An empty cell is NULL in column 9 but an empty text in
    // column 3. The long run of digits exceeds 64 bits and is stored as the real 1e20. Dates are
    // seconds since 1970 at midnight UTC, so 17.03.2018 is 17607 days times 86400, and earlier
    // years are negative.
    const Case cases[] = {
        {9, "12.5", 12.5, "real", "12.5"},
        {9, "1e3", 1000.0, "real", "1000.0"},
        {9, ".5", 0.5, "real", "0.5"},
        {9, "", QVariant(), "null", ""},
        {9, "39,95", 39.95, "real", "39.95"},
        {8, "42", qint64(42), "integer", "42"},
        {8, "-7", qint64(-7), "integer", "-7"},
        {8, "99999999999999999999", 1e20, "real", "1.0e+20"},
        {8, "12,5", QStringLiteral("12,5"), "text", "12,5"},
        {5, "", QVariant(), "null", ""},
        {6, "17.03.2018", qint64(1521244800), "integer", "17.03.2018"},
        {6, "12.06.1952", qint64(-553996800), "integer", "12.06.1952"},
        {6, "01.01.0001", qint64(-62135596800), "integer", "01.01.0001"},
        // A date left empty stays NULL; a text that is no date is the file's "no date".
        {6, "", QVariant(), "null", ""},
        {6, "31.02.2018", qint64(-1), "integer", ""},
        {3, "O'Neil", QStringLiteral("O'Neil"), "text", "O'Neil"},
        {3, "", QStringLiteral(""), "text", ""},
        {3, awkward, awkward, "text", awkward},
        {3, longText, longText, "text", longText},
        {7, "gebraucht", QStringLiteral("gebraucht"), "text", "gebraucht"},
        {2, "JA", QStringLiteral("JA"), "text", "JA"},
        {11, "https://example.org/?a=1&b='2'", QStringLiteral("https://example.org/?a=1&b='2'"),
         "text", "https://example.org/?a=1&b='2'"},
    };
    const char* names[] = {"ID",        "Abbildung",   "ausgemustert", "Artikel",
                           "Bemerkung", "ArtikelNr",   "Kaufdatum",    "Zustand",
                           "Bestand",   "Einzelpreis", "Abverkauf",    "WWW_Infos"};
    for (const Case& c : cases) {
        // Cut to 30 characters so that the text of 10000 does not fill the failure output.
        SCOPED_TRACE(std::string(names[c.column]) + " <- " + c.text.left(30).toStdString());
        // Each case gets a new application and database. The second record is there to reveal a
        // write that hits too many rows.
        AppFixture app(
            kSchema + QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
        app.edit(0, c.column, c.text);
        EXPECT_TRUE(app.save(0));
        EXPECT_TRUE(app.messages.empty());
        EXPECT_FALSE(app.changed(0));
        EXPECT_EQ(storedType(app, 1, names[c.column]), QString::fromLatin1(c.type));
        EXPECT_EQ(stored(app, 1, names[c.column]), c.value);
        EXPECT_EQ(stored(app, 2, "Artikel"), QStringLiteral("b"))
            << "only the row's record changes";
        // Reloading replaces the typed text with one made from the stored value: "1e3" comes back
        // as "1000.0".
        DB_to_GRID(app.db(), app.grid);
        EXPECT_EQ(app.control()->cellText(0, c.column), c.reloaded);
    }
}

TEST(SaveRow, TheKeyIsTheStoredValueNotTheIdCellText) {
    AppFixture app(
        kSchema +
        QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (17, 'alt'), (5000000000, 'x');"));
    // Whatever the ID cell shows, the row keeps the key it was read with.
    app.control()->setCellValue(0, 0, QStringLiteral("5000000000"));
    app.edit(0, 3, QStringLiteral("neu"));
    EXPECT_TRUE(app.save(0));
    EXPECT_EQ(stored(app, 17, "Artikel"), QStringLiteral("neu"));
    EXPECT_EQ(stored(app, 5000000000LL, "Artikel"), QStringLiteral("x"));
    // Keys beyond 32 bits.
    app.edit(1, 3, QStringLiteral("groß"));
    // 5000000000 cut to 32 bits would be 705032704, which matches no record, and the edit would be
    // lost.
    EXPECT_TRUE(app.save(1));
    EXPECT_EQ(stored(app, 5000000000LL, "Artikel"), QStringLiteral("groß"));
}

TEST(SaveRow, FailedWriteKeepsTheEditsAndRetriesOnTheNextRowChange) {
    // The trigger refuses one particular text, so the corrected text can be written later without
    // removing it.
    AppFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel) VALUES (1, 'Hammer'), (2, 'Zange'), (3, 'Feile');
        CREATE TRIGGER guard BEFORE UPDATE ON Lager WHEN NEW.Artikel = 'verboten'
        BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;
    )sql"));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    // The pointer is kept for the whole test, because the same editor widget of column 3 serves
    // row 0 again after the failed write.
    auto* edit = qobject_cast<QLineEdit*>(app.grid.columns[3].GadgetID);
    ASSERT_TRUE(edit && edit->isVisible());
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("verboten"));
    app.pressKey(Qt::Key_Return);
    // Leaving row 0 starts the write that the trigger refuses.
    app.clickCell(1, 3);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("saveGridRow : Error"));
    // The message holds the statement, a line break and then the text raised by the trigger.
    EXPECT_TRUE(app.messages.messages()[0].second.startsWith(QStringLiteral("UPDATE Lager SET ")));
    EXPECT_TRUE(app.messages.messages()[0].second.endsWith(QStringLiteral("\ngesperrt")));
    EXPECT_TRUE(app.changed(0));
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("verboten"))
        << "the edit stays in the grid";
    EXPECT_EQ(stored(app, 1, "Artikel"), QStringLiteral("Hammer"));

    // The user corrects the row and leaves it again: now it is written.
    app.pressKey(Qt::Key_Escape);
    app.clickCell(0, 3);
    edit->selectAll();
    edit->insert(QStringLiteral("Fäustel"));

    app.pressKey(Qt::Key_Return);
    app.clickCell(2, 3);
    // Still the one message from the first attempt, so the second write went through without
    // complaint.
    EXPECT_EQ(app.messages.messages().size(), 1u);
    EXPECT_FALSE(app.changed(0));
    EXPECT_EQ(stored(app, 1, "Artikel"), QStringLiteral("Fäustel"));
}

TEST(NewRecord, ShowsTheDeclaredDefaultsAndTheNewKey) {
    // The existing key lies beyond 32 bits. SQLite gives the next record the largest key plus one,
    // which makes 5000000001.
    AppFixture app(kSchema +
                   QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (5000000000, 'groß');"));
    app.clickButton(CMD_NEW);
    ASSERT_EQ(app.control()->gridRowCount(), 2);
    EXPECT_TRUE(app.messages.empty());
    // Columns without a declared default are NULL and show as empty cells; the others show their
    // default as a stored value would appear.
    const QStringList expected = {"5000000001", "",    "NEIN", "",    "",     "",
                                  "",           "neu", "0",    "0.0", "NEIN", ""};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(app.control()->cellText(1, k), expected[k]) << k;
    EXPECT_EQ(app.control()->selectedRow(), 1);
    EXPECT_FALSE(app.window->toolbarButton(CMD_NEW)->isChecked());
    // The content buffers now belong to the new record, so a later write of the old row must not
    // use them.
    EXPECT_EQ(app.grid.contentKey, RecordKey::fromInteger(5000000001LL));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toLongLong(), 2);
}

TEST(NewRecord, FailedInsertLeavesNoPhantomRow) {
    // Rebuilds the schema with Artikel declared NOT NULL and without a default: the part before
    // that column, the new declaration, then the rest from Bemerkung on. Both search texts must
    // occur in kLagerSchema exactly as written here.
    AppFixture app(kSchema.left(kSchema.indexOf(QLatin1String("Artikel TEXT"))) +
                   QStringLiteral("Artikel TEXT NOT NULL,") +
                   kSchema.mid(kSchema.indexOf(QLatin1String("Bemerkung BLOB"))) +
                   QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a');"));
    // Selects row 0 so that the end of the test can show that the failure did not move the
    // selection.
    app.clickCell(0, 3);
    app.clickButton(CMD_NEW);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("New DBRow gescheitert"));
    // The insert names just the two content columns and leaves the others to their defaults.
    // Artikel has none here, so the constraint fails.
    EXPECT_EQ(app.messages.messages()[0].second,
              QStringLiteral("INSERT INTO Lager (Abbildung,Bemerkung) VALUES (?,?)\nNOT NULL "
                             "constraint failed: Lager.Artikel"));
    // The row must not appear in the grid before the insert has succeeded.
    EXPECT_EQ(app.control()->gridRowCount(), 1);
    EXPECT_EQ(app.control()->selectedRow(), 0);
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toLongLong(), 1);
}

TEST(DeleteRecord, WithAndWithoutSelectionAndWhenRefused) {
    // The trigger protects record 3 alone, so one delete can succeed and a later one can fail in
    // the same test.
    AppFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b'), (3, 'c');
        CREATE TRIGGER keep BEFORE DELETE ON Lager WHEN OLD.ID = 3 BEGIN SELECT RAISE(ABORT, 'bleibt'); END;
    )sql"));
    QuestionAnswer answer(Answer::Yes);
    // Row -1 stands for no selection. The command is dispatched directly, without a click on the
    // button.
    app.control()->selectGridRow(-1);
    dispatchCommand(app.loop, CMD_DELETE);
    EXPECT_EQ(app.control()->gridRowCount(), 3);
    EXPECT_FALSE(app.window->toolbarButton(CMD_DELETE)->isChecked())
        << "nothing happens without a selection";
    EXPECT_TRUE(answer.asked().empty());

    // The question names the record; its default is Nein, and Nein deletes nothing.
    app.clickCell(1, 3);
    answer.setAnswer(Answer::No);
    app.clickButton(CMD_DELETE);
    ASSERT_EQ(answer.asked().size(), 1u);
    EXPECT_EQ(answer.asked()[0].title, QStringLiteral("Datensatz löschen?"));
    // The text shows key and article of the selected row, so the user can see which record is
    // meant.
    EXPECT_EQ(answer.asked()[0].text, QStringLiteral("Datensatz löschen?\n\nID=2\nArtikel: b"));
    EXPECT_EQ(answer.asked()[0].defaultAnswer, Answer::No);
    EXPECT_EQ(app.control()->gridRowCount(), 3);
    answer.setAnswer(Answer::Yes);

    app.clickCell(1, 3);
    app.clickButton(CMD_DELETE);
    EXPECT_EQ(app.control()->gridRowCount(), 2);
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT group_concat(ID) FROM Lager")).toString(),
              QStringLiteral("1,3"));
    EXPECT_TRUE(app.window->toolbarButton(CMD_DELETE)->isChecked())
        << "left pressed after a delete";
    // The selection is dropped with the deleted row, so another delete needs a new choice.
    EXPECT_EQ(app.control()->selectedRow(), -1);

    // After the delete, row 1 holds record 3, the one the trigger refuses to remove.
    app.clickCell(1, 3);
    app.clickButton(CMD_DELETE);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0],
              std::make_pair(QStringLiteral("Löschen gescheitert"),
                             QStringLiteral("DELETE FROM Lager WHERE ID=?\nbleibt")));
    EXPECT_EQ(app.control()->gridRowCount(), 2);
    EXPECT_TRUE(app.window->toolbarButton(CMD_DELETE)->isChecked());
}

TEST(DeleteRecord, HidesAnOpenEditor) {
    AppFixture app(kSchema +
                   QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    ASSERT_TRUE(app.grid.editorShown);
    // The editor closes as Escape closes it, before the question comes.
    QuestionAnswer answer(Answer::No);
    auto* edit = qobject_cast<QLineEdit*>(app.grid.columns[3].GadgetID);
    // The text is put into the editor without Return, so it must not reach the cell.
    edit->setText(QStringLiteral("getippt"));
    dispatchCommand(app.loop, CMD_DELETE);
    EXPECT_EQ(answer.asked().size(), 1u);
    EXPECT_FALSE(app.grid.editorShown);
    // The open editor is discarded even though the answer is No and the record stays.
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("a"));
    EXPECT_FALSE(app.grid.columns[3].GadgetID->isVisible());
    // The grid has to accept input again once the editor is gone.
    EXPECT_TRUE(app.control()->isEnabled());
}

// The content buffers belong to the record they were read from. Along every path where the row that
// is written differs from that record, the record written keeps its stored contents.
class ContentSafety : public ::testing::Test {
  protected:
    // The three pictures differ in their text, so a mix-up shows which record a content came from.
    // They are plain ASCII without quotes because they are placed inside SQL literals. Members are
    // initialised in the order of declaration, so they must stay above app, whose script uses
    // them.
    const QByteArray pictureA = QByteArray("PICTURE-OF-A") + QByteArray(1000, 'a');
    const QByteArray pictureB = QByteArray("PICTURE-OF-B") + QByteArray(500, 'b');
    const QByteArray pictureC = QByteArray("PICTURE-OF-C");
    // Bestand is 30, 10 and 20, so sorting by it changes the order from A, B, C to B, C, A. B has
    // no remark, which lets a test notice when a remark from another record is written into it.
    AppFixture app{kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel, Bestand, Abbildung, Bemerkung)
            VALUES (1, 'A', 30, CAST('%1' AS BLOB), x'41000000'),
                   (2, 'B', 10, CAST('%2' AS BLOB), NULL),
                   (3, 'C', 20, CAST('%3' AS BLOB), x'43000000');
    )sql")
                                 .arg(QString::fromLatin1(pictureA), QString::fromLatin1(pictureB),
                                      QString::fromLatin1(pictureC))};

    // Compares all six contents and also requires that no error was reported, since a failed write
    // would leave the contents unchanged too.
    void expectStoredContentsUnchanged() {
        EXPECT_EQ(stored(app, 1, "Abbildung"), pictureA);
        EXPECT_EQ(stored(app, 2, "Abbildung"), pictureB);
        EXPECT_EQ(stored(app, 3, "Abbildung"), pictureC);
        EXPECT_EQ(stored(app, 1, "Bemerkung"), QByteArray("A\0\0\0", 4));
        EXPECT_EQ(stored(app, 2, "Bemerkung"), QVariant());
        EXPECT_EQ(stored(app, 3, "Bemerkung"), QByteArray("C\0\0\0", 4));
        EXPECT_TRUE(app.messages.empty());
    }
};

TEST_F(ContentSafety, AfterANewRecord) {
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);  // row 0 (A) is marked and its contents loaded
    app.pressKey(Qt::Key_Escape);
    app.clickButton(CMD_NEW);  // the contents now belong to the new record
    app.clickCell(1, 3);       // leaving row 0 writes A
    expectStoredContentsUnchanged();
    // The new record has key 4, and its picture must be NULL and not a copy of A's.
    EXPECT_EQ(stored(app, 4, "Abbildung"), QVariant());
}

TEST_F(ContentSafety, AfterAKeyboardSelection) {
    app.clickCell(0, 3);
    app.control()->setFocus();
    // The key moves the selection without the click handling that normally enters a record, so
    // loading B's contents is left to the edit command.
    QTest::keyClick(app.control(), Qt::Key_Down);  // B selected without a click
    ASSERT_EQ(app.control()->selectedRow(), 1);
    app.clickButton(CMD_EDIT);
    app.pressKey(Qt::Key_Escape);
    app.clickCell(2, 3);
    expectStoredContentsUnchanged();
}

TEST_F(ContentSafety, AfterAResortMovedTheRows) {
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);  // A's contents loaded
    app.pressKey(Qt::Key_Escape);
    QComboBox* sortBox = app.window->sortBox();
    const int bestand = sortBox->findText(QStringLiteral("Bestand"));
    sortBox->setCurrentIndex(bestand);
    emit sortBox->activated(bestand);
    app.runPending();
    ASSERT_EQ(app.control()->cellText(0, 3), QStringLiteral("B"))
        << "row 0 now holds another record";
    app.clickCell(2, 3);  // writes row 0, which is B now
    expectStoredContentsUnchanged();
}

TEST_F(ContentSafety, AfterAReloadBroughtNewRowsAbove) {
    app.clickCell(1, 3);
    app.clickButton(CMD_EDIT);  // B's contents (no remark)
    app.pressKey(Qt::Key_Escape);
    // Sorted by key the rows become C, A, B, so row 1 changes from B to A while B's contents are
    // still loaded.
    app.database.exec(QStringLiteral("UPDATE Lager SET ID = 0 WHERE ID = 3"));
    app.clickButton(CMD_RELOAD);  // row 1 now holds A
    app.clickCell(2, 3);
    // The checks are written out because record 3 now has key 0, and the shared check would look
    // for it under its old key.
    EXPECT_EQ(stored(app, 1, "Abbildung"), pictureA);
    EXPECT_EQ(stored(app, 1, "Bemerkung"), QByteArray("A\0\0\0", 4));
    EXPECT_EQ(stored(app, 2, "Abbildung"), pictureB);
}

// The opposite of the other cases: a content really replaced in the loaded record must be written,
// and into that record alone.
TEST_F(ContentSafety, TheLoadedRecordItselfIsWrittenWithItsContents) {
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    app.pressKey(Qt::Key_Escape);
    app.grid.columns[1].blobMem = QByteArray("NEW-PICTURE");
    // Changing the buffer is not enough by itself; the change is also noted for row 0, column 1,
    // so that leaving the row has something to write.
    noteContentChange(app.grid, 0, 1);  // as a take-over in the picture dialog
    app.clickCell(1, 3);
    EXPECT_EQ(stored(app, 1, "Abbildung"), QByteArray("NEW-PICTURE"));
    EXPECT_EQ(stored(app, 2, "Abbildung"), pictureB);
}

}  // namespace
