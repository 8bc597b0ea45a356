#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <functional>

#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

// How records reach the file as the user works in the window: edits written when a record is
// left, by every way of leaving it; failed writes kept and retried; the questions at closing and
// deleting; contents written only into their own record.
namespace {

const QString kSchema = QString::fromLatin1(kLagerSchema);

QVariant stored(const AppFixture& app, qint64 id, const char* column) {
    return app.database.scalar(
        QStringLiteral("SELECT %1 FROM Lager WHERE ID=%2").arg(QLatin1String(column)).arg(id));
}

// Every value of every record, types included, but the given record's.
QString othersFingerprint(const AppFixture& app, qint64 id) {
    QString all;
    for (const auto& row : app.database.rows(
             QStringLiteral(
                 "SELECT ID, quote(Abbildung), quote(ausgemustert), quote(Artikel), "
                 "quote(Bemerkung), quote(ArtikelNr), quote(Kaufdatum), quote(Zustand), "
                 "quote(Bestand), quote(Einzelpreis), quote(Abverkauf), quote(WWW_Infos) "
                 "FROM Lager WHERE ID <> %1 ORDER BY ID")
                 .arg(id))) {
        for (const QVariant& value : row)
            all += value.toString() + QLatin1Char('|');
        all += QLatin1Char('\n');
    }
    return all;
}

QString storedText(const AppFixture& app, qint64 id, const char* column) {
    return app.database
        .scalar(
            QStringLiteral("SELECT %1 FROM Lager WHERE ID=%2").arg(QLatin1String(column)).arg(id))
        .toString();
}

// Types into the open editor over the active cell and confirms with Return.
void typeAndConfirm(AppFixture& app, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(app.view.editor);
    ASSERT_TRUE(edit && edit->isVisible());
    edit->selectAll();
    edit->insert(text);
    app.pressKey(Qt::Key_Return);
}

void pickSortColumn(AppFixture& app, const QString& name) {
    QComboBox* sortBox = app.window->sortBox();
    const int index = sortBox->findText(name);
    sortBox->setCurrentIndex(index);
    emit sortBox->activated(index);
    app.runPending();
}

TEST(SaveRow, FailedWriteKeepsTheEditsAndRetriesOnTheNextRowChange) {
    AppFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Artikel) VALUES (1, 'Hammer'), (2, 'Zange'), (3, 'Feile');
        CREATE TRIGGER guard BEFORE UPDATE ON Lager WHEN NEW.Artikel = 'verboten'
        BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;
    )sql"));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    auto* edit = qobject_cast<QLineEdit*>(app.view.gadget(3));
    ASSERT_TRUE(edit && edit->isVisible());
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("verboten"));
    app.pressKey(Qt::Key_Return);
    app.clickCell(1, 3);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("saveGridRow : Error"));
    EXPECT_TRUE(app.messages.messages()[0].second.startsWith(QStringLiteral("UPDATE \"Lager\" SET ")));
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
    auto* edit = qobject_cast<QLineEdit*>(app.view.gadget(3));
    edit->setText(QStringLiteral("getippt"));
    dispatchCommand(app.loop, CMD_DELETE);
    EXPECT_EQ(answer.asked().size(), 1u);
    EXPECT_FALSE(app.view.editorShown);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("a"));
    EXPECT_FALSE(app.view.gadget(3)->isVisible());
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
    takeOverContent(app.grid, app.key(0), 1, QByteArray("NEW-PICTURE"));
    app.clickCell(1, 3);
    EXPECT_EQ(stored(app, 1, "Abbildung"), QByteArray("NEW-PICTURE"));
    EXPECT_EQ(stored(app, 2, "Abbildung"), pictureB);
}

// Everything that moves rows or leaves a record writes the changed record first; no other record
// changes.
TEST(PendingChangesFlow, EveryWayOfLeavingARecordWritesItFirst) {
    struct Case {
        const char* name;
        std::function<void(AppFixture&)> leave;
    };
    const Case cases[] = {
        {"click on another record", [](AppFixture& app) { app.clickCell(6, 3); }},
        {"sort pick", [](AppFixture& app) { pickSortColumn(app, QStringLiteral("Bestand")); }},
        {"reload", [](AppFixture& app) { app.clickButton(CMD_RELOAD); }},
        {"new record", [](AppFixture& app) { app.clickButton(CMD_NEW); }},
        {"delete of another record",
         [](AppFixture& app) {
             QuestionAnswer yes(Answer::Yes);
             app.control()->selectGridRow(6);
             app.clickButton(CMD_DELETE);
         }},
        {"edit mode off and on for another record",
         [](AppFixture& app) {
             app.clickButton(CMD_EDIT);
             app.control()->selectGridRow(6);
             app.clickButton(CMD_EDIT);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture app(lagerRecords(8));
        const QString others = othersFingerprint(app, 3);
        app.clickCell(2, 3);
        app.clickButton(CMD_EDIT);
        typeAndConfirm(app, QStringLiteral("geändert"));
        EXPECT_EQ(app.status(4), QStringLiteral("ID 3 geändert"));
        c.leave(app);
        EXPECT_TRUE(app.messages.empty());
        EXPECT_EQ(storedText(app, 3, "Artikel"), QStringLiteral("geändert"));
        if (QString(c.name).startsWith(QLatin1String("delete"))) {
            EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")), 7);
        } else if (QString(c.name).startsWith(QLatin1String("new"))) {
            EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")), 9);
        } else {
            EXPECT_EQ(othersFingerprint(app, 3), others);
        }
        EXPECT_FALSE(app.grid.pending.anyChanges());
        EXPECT_EQ(app.status(4), QString());
    }
}

// A write that fails keeps the edits and the mark; a reload shows them over what it reads, and
// the next time the user leaves a record the write is tried again.
TEST(PendingChangesFlow, FailedWriteKeepsItsEditsThroughReloadsUntilItLands) {
    AppFixture app(lagerRecords(5) + QStringLiteral(R"sql(
        CREATE TRIGGER guard BEFORE UPDATE ON Lager BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;
    )sql"));
    app.clickCell(1, 3);
    app.clickButton(CMD_EDIT);
    typeAndConfirm(app, QStringLiteral("bleibt"));
    app.clickButton(CMD_RELOAD);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("saveGridRow : Error"));
    EXPECT_EQ(app.control()->cellText(1, 3), QStringLiteral("bleibt"))
        << "the reload shows the edit over the stored text";
    pickSortColumn(app, QStringLiteral("Bestand"));
    const int row = rowOfKey(app.grid, RecordKey::fromInteger(2));
    ASSERT_GE(row, 0);
    EXPECT_EQ(app.control()->cellText(row, 3), QStringLiteral("bleibt"));
    EXPECT_EQ(app.status(4), QStringLiteral("ID 2 geändert"));
    EXPECT_EQ(storedText(app, 2, "Artikel"), QStringLiteral("Artikel 2"));

    app.database.exec(QStringLiteral("DROP TRIGGER guard"));
    app.messages.clear();
    app.clickCell(row == 0 ? 1 : 0, 3);
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(storedText(app, 2, "Artikel"), QStringLiteral("bleibt"));
    EXPECT_FALSE(app.grid.pending.anyChanges());
}

// A click inside a record with changes never reads it again: the stored values would cover the
// edits.
TEST(PendingChangesFlow, AClickInsideAChangedRecordKeepsItsEdits) {
    AppFixture app(lagerRecords(3));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    typeAndConfirm(app, QStringLiteral("meins"));
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'von außen' WHERE ID = 1"));
    app.clickCell(0, 8);
    app.pressKey(Qt::Key_Escape);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("meins"));
    app.clickCell(0, 3);
    EXPECT_EQ(qobject_cast<QLineEdit*>(app.view.editor)->text(), QStringLiteral("meins"));
}

TEST(PendingChangesFlow, ClosingAsksAndAnswersAsTheUserChose) {
    struct Case {
        Answer answer;
        bool failingWrite;
        bool ends;
        const char* stored;
    };
    const Case cases[] = {
        {Answer::Yes, false, true, "geändert"},
        {Answer::No, false, true, "Artikel 1"},
        {Answer::Cancel, false, false, "Artikel 1"},
        {Answer::Yes, true, false, "Artikel 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer) * 10 + c.failingWrite);
        AppFixture app(lagerRecords(3));
        if (c.failingWrite) {
            app.database.exec(QStringLiteral(
                "CREATE TRIGGER guard BEFORE UPDATE ON Lager BEGIN SELECT RAISE(ABORT, 'nein'); "
                "END;"));
        }
        app.clickCell(0, 3);
        app.clickButton(CMD_EDIT);
        typeAndConfirm(app, QStringLiteral("geändert"));
        QuestionAnswer answer(c.answer);
        answerEvent(app.loop, {EventKind::CloseRequest, -1, app.window.get(), {}});
        ASSERT_EQ(answer.asked().size(), 1u);
        EXPECT_EQ(answer.asked()[0].title, QStringLiteral("Änderungen speichern?"));
        EXPECT_TRUE(answer.asked()[0].offerCancel);
        EXPECT_EQ(answer.asked()[0].defaultAnswer, Answer::Yes);
        EXPECT_EQ(app.loop.ended, c.ends);
        EXPECT_EQ(storedText(app, 1, "Artikel"), QString::fromUtf8(c.stored));
        if (!c.ends) {
            EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("geändert"));
        }
    }
}

TEST(PendingChangesFlow, ClosingWithoutChangesAsksNothingAndAnOpenEditorCountsAsReturn) {
    {
        AppFixture app(lagerRecords(2));
        QuestionAnswer answer(Answer::Cancel);
        app.clickCell(0, 3);
        app.clickButton(CMD_EDIT);
        answerEvent(app.loop, {EventKind::CloseRequest, -1, app.window.get(), {}});
        EXPECT_TRUE(answer.asked().empty());
        EXPECT_TRUE(app.loop.ended);
    }
    AppFixture app(lagerRecords(2));
    QuestionAnswer answer(Answer::Yes);
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    auto* edit = qobject_cast<QLineEdit*>(app.view.editor);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("nur getippt"));
    answerEvent(app.loop, {EventKind::CloseRequest, -1, app.window.get(), {}});
    EXPECT_EQ(answer.asked().size(), 1u);
    EXPECT_TRUE(app.loop.ended);
    EXPECT_EQ(storedText(app, 1, "Artikel"), QStringLiteral("nur getippt"));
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
    QString shownWhileWaiting;
    Qt::CursorShape cursorWhileWaiting = Qt::ArrowCursor;
    int rounds = 0;
    const BusyWaitObserver window = setBusyWaitObserver({});
    setBusyWaitObserver([&](bool waiting) {
        window(waiting);
        if (!waiting) return;
        if (shownWhileWaiting.isEmpty())
            shownWhileWaiting = app.window->statusBar()->currentMessage();
        if (QApplication::overrideCursor())
            cursorWhileWaiting = QApplication::overrideCursor()->shape();
        if (++rounds == 3) sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    });
    app.edit(0, 3, QStringLiteral("neu"));
    EXPECT_TRUE(app.save(0));
    setBusyWaitObserver(window);
    sqlite3_close(other);
    EXPECT_EQ(shownWhileWaiting, QStringLiteral("Datenbank gesperrt – warte …"));
    EXPECT_EQ(cursorWhileWaiting, Qt::WaitCursor);
    EXPECT_EQ(app.window->statusBar()->currentMessage(), QString()) << "gone after the wait";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
