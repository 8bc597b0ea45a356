#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/record_flow.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

// How records reach the file as the user works in the window: failed writes kept and retried, new
// and deleted records, contents written only into their own record.
namespace {

TEST(SaveRow, FailedWriteKeepsTheEditsAndRetriesOnTheNextRowChange) {
    AppFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel) VALUES (1, 'Hammer'), (2, 'Zange'), (3, 'Feile');
        CREATE TRIGGER guard BEFORE UPDATE ON Lager WHEN NEW.Artikel = 'verboten'
        BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;
    )sql"));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    auto* edit = qobject_cast<QLineEdit*>(app.editor());
    ASSERT_TRUE(edit && edit->isVisible());
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("verboten"));
    app.pressKey(Qt::Key_Return);
    app.clickCell(1, 3);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("saveGridRow : Error"));
    EXPECT_TRUE(
        app.messages.messages()[0].second.startsWith(QStringLiteral("UPDATE \"Lager\" SET ")));
    EXPECT_TRUE(app.messages.messages()[0].second.endsWith(QStringLiteral("\ngesperrt")));
    EXPECT_TRUE(app.changed(0));
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("verboten"))
        << "the edit stays in the grid";
    EXPECT_EQ(stored(app, 1, "Artikel"), QStringLiteral("Hammer"));

    // The user corrects the row and leaves it again: now it is written.
    app.pressKey(Qt::Key_Escape);
    app.clickCell(0, 3);
    edit = qobject_cast<QLineEdit*>(app.editor());
    ASSERT_NE(edit, nullptr);
    edit->insert(QStringLiteral("Fäustel"));

    app.pressKey(Qt::Key_Return);
    app.clickCell(2, 3);
    EXPECT_EQ(app.messages.messages().size(), 1u);
    EXPECT_FALSE(app.changed(0));
    EXPECT_EQ(stored(app, 1, "Artikel"), QStringLiteral("Fäustel"));
}

// New, through its button: the new record's row is selected and the button left released; a
// failed insert leaves the selection where it was.
TEST(NewRecordButton, SelectsTheNewRowOrKeepsTheSelection) {
    AppFixture app(kSchema +
                   QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (5000000000, 'groß');"));
    app.clickButton(CMD_NEW);
    ASSERT_EQ(app.control()->gridRowCount(), 2);
    EXPECT_EQ(app.control()->selectedRow(), 1);
    EXPECT_FALSE(app.window->toolbarButton(CMD_NEW)->isChecked());

    AppFixture refused(kSchema.left(kSchema.indexOf(QLatin1String("Artikel TEXT"))) +
                       QStringLiteral("Artikel TEXT NOT NULL,") +
                       kSchema.mid(kSchema.indexOf(QLatin1String("Bemerkung BLOB"))) +
                       QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a');"));
    refused.clickCell(0, 3);
    refused.clickButton(CMD_NEW);
    EXPECT_EQ(refused.messages.messages().size(), 1u);
    EXPECT_EQ(refused.control()->gridRowCount(), 1);
    EXPECT_EQ(refused.control()->selectedRow(), 0);
}

TEST(DeleteRecord, WithAndWithoutSelectionAndWhenRefused) {
    AppFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b'), (3, 'c');
        CREATE TRIGGER keep BEFORE DELETE ON Lager WHEN OLD.ID = 3 BEGIN SELECT RAISE(ABORT, 'bleibt'); END;
    )sql"));
    QuestionAnswer answer(Answer::Yes);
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
    EXPECT_EQ(app.control()->selectedRow(), -1);

    app.clickCell(1, 3);
    app.clickButton(CMD_DELETE);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0],
              std::make_pair(QStringLiteral("Löschen gescheitert"),
                             QStringLiteral("DELETE FROM \"Lager\" WHERE \"ID\"=?\nbleibt")));
    EXPECT_EQ(app.control()->gridRowCount(), 2);
    EXPECT_TRUE(app.window->toolbarButton(CMD_DELETE)->isChecked());
}

TEST(DeleteRecord, HidesAnOpenEditor) {
    AppFixture app(kSchema +
                   QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    ASSERT_TRUE(app.view.editorShown);
    // The editor closes as Escape closes it, before the question comes.
    QuestionAnswer answer(Answer::No);
    auto* edit = qobject_cast<QLineEdit*>(app.editor());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("getippt"));
    dispatchCommand(app.loop, CMD_DELETE);
    EXPECT_EQ(answer.asked().size(), 1u);
    EXPECT_FALSE(app.view.editorShown);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("a"));
    EXPECT_EQ(app.control()->cellEditor(), nullptr);
    EXPECT_TRUE(app.control()->isEnabled());
}

// The content buffers belong to the record they were read from. Along every path where the row that
// is written differs from that record, the record written keeps its stored contents.
class ContentSafety : public ::testing::Test {
  protected:
    const QByteArray pictureA = QByteArray("PICTURE-OF-A") + QByteArray(1000, 'a');
    const QByteArray pictureB = QByteArray("PICTURE-OF-B") + QByteArray(500, 'b');
    const QByteArray pictureC = QByteArray("PICTURE-OF-C");
    AppFixture app{kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel, Bestand, Abbildung, Bemerkung)
            VALUES (1, 'A', 30, CAST('%1' AS BLOB), x'41000000'),
                   (2, 'B', 10, CAST('%2' AS BLOB), NULL),
                   (3, 'C', 20, CAST('%3' AS BLOB), x'43000000');
    )sql")
                                 .arg(QString::fromLatin1(pictureA), QString::fromLatin1(pictureB),
                                      QString::fromLatin1(pictureC))};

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
    EXPECT_EQ(stored(app, 4, "Abbildung"), QVariant());
}

TEST_F(ContentSafety, AfterAKeyboardSelection) {
    app.clickCell(0, 3);
    app.control()->setFocus();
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
    app.database.exec(QStringLiteral("UPDATE Lager SET ID = 0 WHERE ID = 3"));
    app.clickButton(CMD_RELOAD);  // row 1 now holds A
    app.clickCell(2, 3);
    EXPECT_EQ(stored(app, 1, "Abbildung"), pictureA);
    EXPECT_EQ(stored(app, 1, "Bemerkung"), QByteArray("A\0\0\0", 4));
    EXPECT_EQ(stored(app, 2, "Abbildung"), pictureB);
}

TEST_F(ContentSafety, TheLoadedRecordItselfIsWrittenWithItsContents) {
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    app.pressKey(Qt::Key_Escape);
    // As a take-over in the picture dialog.
    EXPECT_EQ(takeOverContent(app.grid, app.key(0), 1, QByteArray("NEW-PICTURE")), TakeOver::Taken);
    app.clickCell(1, 3);
    EXPECT_EQ(stored(app, 1, "Abbildung"), QByteArray("NEW-PICTURE"));
    EXPECT_EQ(stored(app, 2, "Abbildung"), pictureB);
}

// Where New cannot make a record the grid finds again, its button is off and says why, and the
// command (by key) is refused with that reason before anything is written.
TEST(NewRecordButton, OffWithItsReasonWhereTheKeyIsNoRowKey) {
    QString schema = kSchema;
    schema.replace(QStringLiteral("ID INTEGER PRIMARY KEY,"),
                   QStringLiteral("ID TEXT PRIMARY KEY,"));
    AppFixture app(schema + QStringLiteral("INSERT INTO Lager (ID) VALUES ('K-1');"));
    QAction* add = app.window->toolbarButton(CMD_NEW);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(app.grid.newRefusal.isEmpty());
    EXPECT_TRUE(add->toolTip().contains(app.grid.newRefusal));
    dispatchCommand(app.loop, CMD_NEW);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0],
              std::make_pair(QStringLiteral("Neuer Datensatz nicht möglich"), app.grid.newRefusal));
    EXPECT_EQ(app.control()->gridRowCount(), 1);
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")), 1);
}

// While a write waits for another program's lock the window shows the busy cursor and says why;
// both go when the wait ends.
TEST(LockWait, TheWindowSaysItWaits) {
    AppFixture app(kSchema +
                   QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(app.database.path()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The window's retries read the file for a moment each: the other program's commit waits
    // those out, as any program with a busy timeout does, instead of failing and keeping its lock.
    sqlite3_busy_timeout(other, 10000);
    QString shownWhileWaiting;
    Qt::CursorShape cursorWhileWaiting = Qt::ArrowCursor;
    const BusyWaitObserver window = setBusyWaitObserver({});
    setBusyWaitObserver([&](bool waiting) {
        window(waiting);
        if (!waiting || !shownWhileWaiting.isEmpty()) return;
        shownWhileWaiting = app.window->note();
        if (QApplication::overrideCursor())
            cursorWhileWaiting = QApplication::overrideCursor()->shape();
        // The other program lets go while the window waits outside the statement.
        QTimer::singleShot(0,
                           [other] { sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr); });
    });
    app.edit(0, 3, QStringLiteral("neu"));
    EXPECT_TRUE(app.save(0));
    setBusyWaitObserver(window);
    sqlite3_close(other);
    EXPECT_EQ(shownWhileWaiting, QStringLiteral("Datenbank gesperrt – warte …"));
    EXPECT_EQ(cursorWhileWaiting, Qt::WaitCursor);
    EXPECT_EQ(app.window->note(), QString()) << "gone after the wait";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
