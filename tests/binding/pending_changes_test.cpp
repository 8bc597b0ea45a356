/*
 * Checks how edits to a record are held back, written and kept when writing fails. The first tests
 * use the bookkeeping and the record keys on their own. The others drive a whole application
 * fixture: a click enters a record, an edit marks it as changed, and leaving it writes the changed
 * cells to the database. SQL triggers count the writes or make them fail, and the results are read
 * both from the grid and straight from the file. The last tests send a close request and follow
 * the question about unsaved changes.
 */
#include "binding/pending_changes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "app/commands.h"
#include "support/app_fixture.h"

namespace {

const QString kSchema = QString::fromLatin1(kLagerSchema);

// Bestand is scattered so that sorting by it moves the rows: IDs 1 to 5 get 4, 8, 1, 5 and 9. Both
// %1 markers are replaced by the same ID, and one transaction wraps all the inserts.
QString records(int count) {
    QString sql = kSchema + QStringLiteral("BEGIN;");
    for (int id = 1; id <= count; ++id) {
        sql += QStringLiteral(
                   "INSERT INTO Lager (ID, Artikel, Bestand) VALUES (%1, 'Artikel %1', %2);")
                   .arg(id)
                   .arg((id * 37) % 11);
    }
    return sql + QStringLiteral("COMMIT;");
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

// The column text goes into the statement as it is, so an expression such as length(Artikel) can
// be passed too.
QString storedText(const AppFixture& app, qint64 id, const char* column) {
    return app.database
        .scalar(
            QStringLiteral("SELECT %1 FROM Lager WHERE ID=%2").arg(QLatin1String(column)).arg(id))
        .toString();
}

// Types into the open editor over the active cell and confirms with Return.
void typeAndConfirm(AppFixture& app, const QString& text) {
    // A failing ASSERT leaves this helper alone; the test that called it goes on.
    auto* edit = qobject_cast<QLineEdit*>(app.grid.editor);
    ASSERT_TRUE(edit && edit->isVisible());
    edit->selectAll();
    edit->insert(text);
    app.pressKey(Qt::Key_Return);
}

void pickSortColumn(AppFixture& app, const QString& name) {
    QComboBox* sortBox = app.window->sortBox();
    const int index = sortBox->findText(name);
    sortBox->setCurrentIndex(index);
    // Qt emits activated when the user picks an entry, not on setCurrentIndex, so the signal is
    // sent by hand. The pending work then has to run before the grid is looked at.
    emit sortBox->activated(index);
    app.runPending();
}

TEST(PendingRecord, ChangedTextsAreThoseThatDifferFromTheLoadedText) {
    PendingChanges pending;
    const RecordKey key = RecordKey::fromInteger(5);
    // A mark says that the record was entered for editing. It does not mean that anything differs.
    pending.mark(key);
    EXPECT_TRUE(pending.isMarked(key));
    EXPECT_FALSE(pending.hasChanges(key));
    // The arguments after the column are the text before this change and the text after it. The
    // first call fixes "alt" as the loaded text. The next one passes "neu" as the text before, yet
    // the result must still be measured against "alt".
    pending.setText(key, 3, QStringLiteral("alt"), QStringLiteral("neu"));
    EXPECT_TRUE(pending.hasChanges(key));
    // Changed back to what was loaded: nothing to write any more.
    pending.setText(key, 3, QStringLiteral("neu"), QStringLiteral("alt"));
    EXPECT_FALSE(pending.hasChanges(key));
    EXPECT_TRUE(pending.changedKeys().empty());
    // A content taken over is a change whatever it holds, also its removal.
    pending.setContent(key, 1, std::nullopt);
    EXPECT_TRUE(pending.hasChanges(key));
    // The null argument exempts no record, but this one has a change and so stays.
    pending.forgetUnchanged(nullptr);
    EXPECT_TRUE(pending.isMarked(key));
    pending.forget(key);
    EXPECT_FALSE(pending.isMarked(key));
    pending.mark(key);
    pending.forgetUnchanged(&key);
    EXPECT_TRUE(pending.isMarked(key)) << "the record the user stays in keeps its mark";
    pending.forgetUnchanged(nullptr);
    EXPECT_FALSE(pending.isMarked(key));
}

TEST(RecordKeys, EncodedFormRoundTripsEveryType) {
    // The list holds keys that an encoding without a type would confuse, such as the text "3" next
    // to integers, an empty text next to the default key, and a blob with a zero byte. The
    // integers include both ends of the 64-bit range.
    const RecordKey keys[] = {
        RecordKey::fromInteger(0),
        RecordKey::fromInteger(-1),
        RecordKey::fromInteger(std::numeric_limits<qint64>::max()),
        RecordKey::fromInteger(std::numeric_limits<qint64>::min()),
        RecordKey::fromInteger(1LL << 62),
        RecordKey::fromText(QByteArray("3x")),
        RecordKey::fromText(QByteArray("3")),
        RecordKey::fromText(QByteArray()),
        RecordKey{RecordKey::Type::Real, 0, 2.5, {}},
        RecordKey{RecordKey::Type::Blob, 0, 0, QByteArray("\0\1", 2)},
        RecordKey{},
    };
    for (const RecordKey& key : keys) {
        std::string stored;
        key.encode(stored);
        EXPECT_EQ(RecordKey::decode(stored), key) << key.display().toStdString();
    }
    // SQLite keeps 3 and '3' apart as values, so keys that merely look alike must not address the
    // same record.
    EXPECT_NE(RecordKey::fromInteger(3), RecordKey::fromText(QByteArray("3")));
    EXPECT_EQ(RecordKey::fromText(QByteArray("K-21")).display(), QStringLiteral("'K-21'"));
}

// Values the user did not touch stay in the file exactly, whatever their type; only the changed
// cell is set.
TEST(ChangedCellsUpdate, UntouchedValuesSurviveAnEditOfAnotherColumn) {
    const QString longText(100000, QLatin1Char('L'));
    // Several values do not fit the usual type of their column, such as a word in Bestand and a
    // blob in Bemerkung. Reading them into cells and writing them back would change them.
    AppFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Abbildung, ausgemustert, Artikel, Bemerkung, ArtikelNr, Kaufdatum,
                           Zustand, Bestand, Einzelpreis, Abverkauf, WWW_Infos)
            VALUES (1, x'00FF10', NULL, '%1', x'4100000000', NULL, -553996800, 'gebraucht',
                    'zwölf', 1e300, 'nein', 'https://example.org/alt'),
                   (2, NULL, NULL, 'zwei', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    )sql")
                                 .arg(longText));
    const auto before = app.database.rows(QStringLiteral("SELECT * FROM Lager WHERE ID = 1"));
    // The types are compared separately because QVariant treats an integer and a real of the same
    // size as equal.
    const auto typesBefore = app.database.rows(QStringLiteral(
        "SELECT typeof(Abbildung), typeof(ausgemustert), typeof(ArtikelNr), typeof(Kaufdatum), "
        "typeof(Bestand), typeof(Einzelpreis) FROM Lager WHERE ID = 1"));
    // The record is entered first, so that the later click on row 1 counts as leaving it.
    app.clickCell(0, 3);
    app.edit(0, 11, QStringLiteral("https://example.org/neu"));
    app.clickCell(1, 3);  // leaving the record writes it
    EXPECT_TRUE(app.messages.empty());
    const auto after = app.database.rows(QStringLiteral("SELECT * FROM Lager WHERE ID = 1"));
    ASSERT_EQ(after.size(), 1u);
    // Columns 0 to 10 must be identical; column 11 is the edited one and is checked on its own.
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(after[0][static_cast<std::size_t>(k)], before[0][static_cast<std::size_t>(k)])
            << k;
    EXPECT_EQ(after[0][11].toString(), QStringLiteral("https://example.org/neu"));
    EXPECT_EQ(
        app.database.rows(QStringLiteral(
            "SELECT typeof(Abbildung), typeof(ausgemustert), typeof(ArtikelNr), "
            "typeof(Kaufdatum), typeof(Bestand), typeof(Einzelpreis) FROM Lager WHERE ID = 1")),
        typesBefore);
    EXPECT_EQ(storedText(app, 1, "length(Artikel)"), QStringLiteral("100000"));
}

TEST(ChangedCellsUpdate, ARecordWithoutChangeIsNotWritten) {
    // The trigger logs each updated row, even when an UPDATE sets the value that was already
    // there, so a needless write cannot go unseen.
    AppFixture app(records(3) + QStringLiteral(R"sql(
        CREATE TABLE writes (id INTEGER);
        CREATE TRIGGER count_writes AFTER UPDATE ON Lager BEGIN INSERT INTO writes VALUES (NEW.ID); END;
    )sql"));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    app.pressKey(Qt::Key_Return);  // the same text again
    app.clickCell(1, 8);
    // Record 2 was created with Bestand 8, so 7 is a real change.
    typeAndConfirm(app, QStringLiteral("7"));
    app.clickCell(2, 3);
    // A write of record 1 would have left "1,2" here.
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT group_concat(id) FROM writes")),
              QStringLiteral("2"));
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
             // The prepared answer lives until the end of the lambda, which covers the question
             // that the delete command asks.
             QuestionAnswer yes(Answer::Yes);
             app.control()->selectGridRow(6);
             app.clickButton(CMD_DELETE);
         }},
        {"edit mode off and on for another record",
         [](AppFixture& app) {
             // The first click switches edit mode off and the last one switches it on again, with
             // another row selected in between and no cell clicked.
             app.clickButton(CMD_EDIT);
             app.control()->selectGridRow(6);
             app.clickButton(CMD_EDIT);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture app(records(8));
        // Taken before any edit and without record 3, so a later difference means that a wrong
        // record was written.
        const QString others = othersFingerprint(app, 3);
        app.clickCell(2, 3);
        app.clickButton(CMD_EDIT);
        typeAndConfirm(app, QStringLiteral("geändert"));
        EXPECT_EQ(app.status(4), QStringLiteral("ID 3 geändert"));
        c.leave(app);
        EXPECT_TRUE(app.messages.empty());
        EXPECT_EQ(storedText(app, 3, "Artikel"), QStringLiteral("geändert"));
        // Deleting and adding change the set of the other records, so their fingerprint cannot
        // match. The row count is checked instead: 8 becomes 7 or 9.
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
    // The trigger refuses every UPDATE on the table, so the write fails whatever the cell holds.
    AppFixture app(records(5) + QStringLiteral(R"sql(
        CREATE TRIGGER guard BEFORE UPDATE ON Lager BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;
    )sql"));
    app.clickCell(1, 3);
    app.clickButton(CMD_EDIT);
    typeAndConfirm(app, QStringLiteral("bleibt"));
    // Reloading leaves the record and so attempts the write first, which gives the one message
    // expected below.
    app.clickButton(CMD_RELOAD);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("saveGridRow : Error"));
    EXPECT_EQ(app.control()->cellText(1, 3), QStringLiteral("bleibt"))
        << "the reload shows the edit over the stored text";
    pickSortColumn(app, QStringLiteral("Bestand"));
    // Sorting may have moved the record, so its row is found by key and not by the old index 1.
    const int row = rowOfKey(app.grid, RecordKey::fromInteger(2));
    ASSERT_GE(row, 0);
    EXPECT_EQ(app.control()->cellText(row, 3), QStringLiteral("bleibt"));
    EXPECT_EQ(app.status(4), QStringLiteral("ID 2 geändert"));
    EXPECT_EQ(storedText(app, 2, "Artikel"), QStringLiteral("Artikel 2"));

    app.database.exec(QStringLiteral("DROP TRIGGER guard"));
    // Cleared so that the check after the click speaks for the new attempt alone.
    app.messages.clear();
    // Any row but the edited one will do, because a click inside the record would not leave it.
    app.clickCell(row == 0 ? 1 : 0, 3);
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(storedText(app, 2, "Artikel"), QStringLiteral("bleibt"));
    EXPECT_FALSE(app.grid.pending.anyChanges());
}

// A click inside a record with changes never reads it again: the stored values would cover the
// edits.
TEST(PendingChangesFlow, AClickInsideAChangedRecordKeepsItsEdits) {
    AppFixture app(records(3));
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    typeAndConfirm(app, QStringLiteral("meins"));
    // Changes the stored text behind the grid's back, so that reading the record again would show
    // in the cell.
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'von außen' WHERE ID = 1"));
    app.clickCell(0, 8);
    app.pressKey(Qt::Key_Escape);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("meins"));
    app.clickCell(0, 3);
    // The editor must start from the edited cell text as well, not from the stored one.
    EXPECT_EQ(qobject_cast<QLineEdit*>(app.grid.editor)->text(), QStringLiteral("meins"));
}

TEST(PendingChangesFlow, ClosingAsksAndAnswersAsTheUserChose) {
    struct Case {
        Answer answer;
        bool failingWrite;
        bool ends;
        const char* stored;
    };
    // The program may end after Yes if the write succeeded, and after No, which drops the edits.
    // Cancel keeps it running, and so does a failed write, because ending then would lose the
    // edits.
    const Case cases[] = {
        {Answer::Yes, false, true, "geändert"},
        {Answer::No, false, true, "Artikel 1"},
        {Answer::Cancel, false, false, "Artikel 1"},
        {Answer::Yes, true, false, "Artikel 1"},
    };
    for (const Case& c : cases) {
        // Builds one number from the answer and the flag, so that the two Yes cases can be told
        // apart in the output.
        SCOPED_TRACE(static_cast<int>(c.answer) * 10 + c.failingWrite);
        AppFixture app(records(3));
        if (c.failingWrite) {
            app.database.exec(QStringLiteral(
                "CREATE TRIGGER guard BEFORE UPDATE ON Lager BEGIN SELECT RAISE(ABORT, 'nein'); "
                "END;"));
        }
        app.clickCell(0, 3);
        app.clickButton(CMD_EDIT);
        typeAndConfirm(app, QStringLiteral("geändert"));
        QuestionAnswer answer(c.answer);
        // The close request is handed straight to the event handling, without a real window event.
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
        AppFixture app(records(2));
        // Cancel would keep the program running if a question came, so the ended loop confirms
        // that none was asked.
        QuestionAnswer answer(Answer::Cancel);
        app.clickCell(0, 3);
        app.clickButton(CMD_EDIT);
        answerEvent(app.loop, {EventKind::CloseRequest, -1, app.window.get(), {}});
        EXPECT_TRUE(answer.asked().empty());
        EXPECT_TRUE(app.loop.ended);
    }
    AppFixture app(records(2));
    QuestionAnswer answer(Answer::Yes);
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    auto* edit = qobject_cast<QLineEdit*>(app.grid.editor);
    edit->selectAll();
    // The text is typed but never confirmed. The close request has to take it into the cell first,
    // or there would be no change to ask about.
    QTest::keyClicks(edit, QStringLiteral("nur getippt"));
    answerEvent(app.loop, {EventKind::CloseRequest, -1, app.window.get(), {}});
    EXPECT_EQ(answer.asked().size(), 1u);
    EXPECT_TRUE(app.loop.ended);
    EXPECT_EQ(storedText(app, 1, "Artikel"), QStringLiteral("nur getippt"));
}

}  // namespace
