/*
 * Follows a changed record from the edit to the database. Each case starts with a fresh
 * AppFixture, changes an Artikel in edit mode through typeAndConfirm or by typing into the editor,
 * and then leaves the record or asks to close. The outcome is read from the stored text, the
 * grid's cell and the pending changes with their mark in status field 4. A trigger that aborts
 * updates stands in for a failing write. Where closing may ask, a QuestionAnswer has to exist
 * before the event is answered.
 */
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

#include "app/record_flow.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

// Changes not yet written: every way of leaving a record writes them, a failed write keeps them
// until it lands, and closing asks what to do with them.
namespace {

// Everything that moves rows or leaves a record writes the changed record first; no other record
// changes.
TEST(PendingChangesFlow, EveryWayOfLeavingARecordWritesItFirst) {
    // The name is more than a label: its beginning, "delete" or "new", picks the check made after
    // leaving, so renaming a case can change what is tested.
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
             // Has to be there before the click, which asks the question. Row 6 is ID 7, so the
             // record deleted is not the changed ID 3.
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
        // Taken before the edit and without ID 3, so that any change to another record shows up in
        // the comparison.
        const QString others = othersFingerprint(app, 3);
        app.clickCell(2, 3);
        app.clickButton(CMD_EDIT);
        typeAndConfirm(app, QStringLiteral("geändert"));
        // The confirmed text is only pending here. The mark must be there before leaving, or its
        // absence at the end would prove nothing.
        EXPECT_EQ(app.status(4), QStringLiteral("ID 3 geändert"));
        c.leave(app);
        EXPECT_TRUE(app.messages.empty());
        EXPECT_EQ(storedText(app, 3, "Artikel"), QStringLiteral("geändert"));
        // Deleting and adding change the other records by design, so there the count is checked
        // instead: 8 - 1 = 7 and 8 + 1 = 9.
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
    // The trigger aborts every UPDATE on the table, while reading goes on working, so a reload
    // still succeeds.
    AppFixture app(lagerRecords(5) + QStringLiteral(R"sql(
        CREATE TRIGGER guard BEFORE UPDATE ON Lager BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;
    )sql"));
    app.clickCell(1, 3);
    app.clickButton(CMD_EDIT);
    typeAndConfirm(app, QStringLiteral("bleibt"));
    // The reload first tries to write the record. That gives the one message, and the rows are
    // read again all the same.
    app.clickButton(CMD_RELOAD);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("saveGridRow : Error"));
    EXPECT_EQ(app.control()->cellText(1, 3), QStringLiteral("bleibt"))
        << "the reload shows the edit over the stored text";
    pickSortColumn(app, QStringLiteral("Bestand"));
    // Sorting moves the rows, so ID 2 is looked up by its key instead of being expected in row 1.
    const int row = rowOfKey(app.grid, RecordKey::fromInteger(2));
    ASSERT_GE(row, 0);
    EXPECT_EQ(app.control()->cellText(row, 3), QStringLiteral("bleibt"));
    EXPECT_EQ(app.status(4), QStringLiteral("ID 2 geändert"));
    EXPECT_EQ(storedText(app, 2, "Artikel"), QStringLiteral("Artikel 2"));

    app.database.exec(QStringLiteral("DROP TRIGGER guard"));
    // Clears the messages of the failed tries, so the check below covers only the write that
    // should now succeed.
    app.messages.clear();
    // Picks a row other than the changed record's, since a click on that record itself would not
    // leave it.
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
    // The stored text now differs from the edit, so reading the record again on a click would show
    // as "von außen".
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'von außen' WHERE ID = 1"));
    // Another column of the same row, so the record is not left and nothing is written.
    app.clickCell(0, 8);
    app.pressKey(Qt::Key_Escape);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("meins"));
    // The editor opened again must start from the pending text, not from the stored one.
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
    // Yes writes and ends, No ends without writing, Cancel does neither. In the last case the
    // write fails after a Yes, and the window has to stay open so that the edit isn't lost.
    const Case cases[] = {
        {Answer::Yes, false, true, "geändert"},
        {Answer::No, false, true, "Artikel 1"},
        {Answer::Cancel, false, false, "Artikel 1"},
        {Answer::Yes, true, false, "Artikel 1"},
    };
    for (const Case& c : cases) {
        // Gives each case a number of its own: the answer in the tens, and a final 1 where the
        // write fails.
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
        // The close request goes straight to answerEvent, so it has been dealt with when the call
        // returns.
        answerEvent(app.loop, {EventKind::CloseRequest, -1, app.window.get(), {}});
        ASSERT_EQ(answer.asked().size(), 1u);
        EXPECT_EQ(answer.asked()[0].title, QStringLiteral("Änderungen speichern?"));
        EXPECT_TRUE(answer.asked()[0].offerCancel);
        EXPECT_EQ(answer.asked()[0].defaultAnswer, Answer::Yes);
        EXPECT_EQ(app.loop.ended, c.ends);
        EXPECT_EQ(storedText(app, 1, "Artikel"), QString::fromUtf8(c.stored));
        // While the program goes on, the edit must still be in the grid, although the table holds
        // the old text.
        if (!c.ends) {
            EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("geändert"));
        }
    }
}

TEST(PendingChangesFlow, ClosingWithoutChangesAsksNothingAndAnOpenEditorCountsAsReturn) {
    {
        // The inner block ends the first fixture and its answer before the second pair is created.
        AppFixture app(lagerRecords(2));
        // Cancel makes a needless question show twice: it would be recorded, and it would keep the
        // loop from ending.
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
    // No Return follows, so the text is only in the editor. Closing has to take it over first,
    // which leads to the one question, and the Yes then writes it.
    QTest::keyClicks(edit, QStringLiteral("nur getippt"));
    answerEvent(app.loop, {EventKind::CloseRequest, -1, app.window.get(), {}});
    EXPECT_EQ(answer.asked().size(), 1u);
    EXPECT_TRUE(app.loop.ended);
    EXPECT_EQ(storedText(app, 1, "Artikel"), QStringLiteral("nur getippt"));
}

}  // namespace
