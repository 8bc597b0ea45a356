// Undo and redo of every kind of change, with the file checked after each step; several records
// deleted at once; copy and paste of cell blocks.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <map>

#include "app/record_flow.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

namespace {

// The column constants are grid positions counted from 0 and follow the order of the SELECT in
// dump(): ID is 0, Abbildung 1, Artikel 3, Kaufdatum 6, Einzelpreis 9. If the column order of
// Lager changes, these must change with it.
constexpr int kAbbildung = 1;
constexpr int kArtikel = 3;
constexpr int kBemerkung = 4;
constexpr int kKaufdatum = 6;
constexpr int kBestand = 8;

// Five records; the third holds a picture, a remark, a date before 1970 and 1e300, the fourth
// NULLs where the table allows them.
QString fixture() {
    // The UPDATEs run in the same script after the records are inserted, so IDs 3 and 4 must be
    // among those asked for. Kaufdatum=-86400 is one day before the epoch, which the copy test
    // expects to see as 31.12.1969.
    return lagerRecords(5) +
           QStringLiteral(
               "UPDATE Lager SET Abbildung=x'89504E470D0A1A0A00FF', "
               "Bemerkung=x'5A00650069006C006500200031000A005A00650069006C006500200032000000', "
               "Kaufdatum=-86400, Einzelpreis=1e300, Artikel='Straße \"X\";\t1' "
               "WHERE ID=3;"
               "UPDATE Lager SET Artikel=NULL, Zustand=NULL, Bestand=NULL, "
               "Einzelpreis=NULL WHERE ID=4;");
}

// Every value of every record, storage classes and bytes included.
QString dump(const AppFixture& app) {
    QString all;
    // SQLite's quote() turns each value into an SQL literal, so NULL, '' and 0 all look different,
    // as do 5 and '5', and blobs come out as hex. Sorting by ID lets a record that was deleted and
    // put back compare equal wherever it now lies in the file.
    for (const auto& row : app.database.rows(QStringLiteral(
             "SELECT quote(ID), quote(Abbildung), quote(ausgemustert), quote(Artikel), "
             "quote(Bemerkung), quote(ArtikelNr), quote(Kaufdatum), quote(Zustand), "
             "quote(Bestand), quote(Einzelpreis), quote(Abverkauf), quote(WWW_Infos) "
             "FROM Lager ORDER BY ID"))) {
        for (const QVariant& value : row)
            all += value.toString() + QLatin1Char('|');
        all += QLatin1Char('\n');
    }
    return all;
}

// Midnight is taken in UTC, so the time zone of the machine running the tests cannot shift the
// result: 2 January 1970 gives 86400.
qint64 secondsOf(const QDate& day) {
    return QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

// Looks the row up by key each time, because rows move when records are deleted or restored. The
// result is the stored row that cellText() takes, and it is negative when the grid has no such
// record.
int rowOfId(const AppFixture& app, qint64 id) {
    return rowOfKey(app.grid, RecordKey::fromInteger(id));
}

// The IDs in the order the grid shows them.
QString gridIds(const AppFixture& app) {
    QStringList ids;
    // Counts through the rows as shown and maps each to its stored row, since cellText() takes the
    // latter. Column 0 holds the ID.
    for (int shown = 0; shown < app.control()->gridRowCount(); ++shown)
        ids << app.control()->cellText(app.control()->gridModel()->storedRow(shown), 0);
    return ids.join(QLatin1Char(','));
}

// Leaves the new value pending in the grid; the file changes only once the record is left or
// saved. Edit mode is switched on only when it is off, so several edits can follow one another.
void editCell(AppFixture& app, qint64 id, int column, const QString& text) {
    app.clickCell(rowOfId(app, id), column);
    if (!app.view.editMode) app.clickButton(CMD_EDIT);
    typeAndConfirm(app, text);
}

// Leaving the record writes it.
void leave(AppFixture& app) { app.clickCell(rowOfId(app, 5), kArtikel); }

// Each step acts, then the file must hold what a dump taken at a named earlier point held (or,
// for a forward step, what the step's own check says).
TEST(Undo, EveryKindOfChangeGoesBackAndComesAgain) {
    AppFixture app(fixture());
    QuestionAnswer yes(Answer::Yes);
    // Dumps by name, filled in while the steps run. A name not yet filled yields an empty string,
    // which never equals the dump of a file with records, so a mistyped name fails the step.
    std::map<QString, QString> at;
    at["start"] = dump(app);

    // One step of a chain sharing a single app, grid and history. The step's act runs first, then
    // its check, then the comparison of the file with the named dump.
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* fileAsAt;  // nullptr: the check below
        std::function<void()> check;
    };
    // The order matters: each undo or redo here refers to the step before it, and "bestand 77"
    // exists only after the written edit has run. A new step must leave the file as the following
    // ones expect it.
    const std::vector<Step> steps = {
        {"edit not yet written", [&] { editCell(app, 2, kArtikel, QStringLiteral("Hammer")); },
         "start", [] {}},
        {"its undo changes the cell back", [&] { app.sendCommand(CMD_UNDO); }, "start",
         [&] {
             EXPECT_EQ(app.control()->cellText(rowOfId(app, 2), kArtikel),
                       QStringLiteral("Artikel 2"));
             // The undo must also clear the pending entry, not just show the old text again;
             // otherwise leaving the record would still count it as changed.
             EXPECT_FALSE(app.grid.pending.hasChanges(RecordKey::fromInteger(2)));
         }},
        {"written edit",
         [&] {
             editCell(app, 2, kBestand, QStringLiteral("77"));
             leave(app);
             // Taken after leave(), when 77 is in the file. Most later undos are measured against
             // this state and not against "start".
             at["bestand 77"] = dump(app);
         },
         nullptr, [&] { EXPECT_EQ(stored(app, 2, "Bestand").toInt(), 77); }},
        {"undo of a written edit writes the old value",
         [&] {
             // The caption is read before the command is sent, because the undo itself moves the
             // history on to another step.
             EXPECT_EQ(app.window->toolbarButton(CMD_UNDO)->text(),
                       QStringLiteral("Rückgängig: Bestand von ID 2"));
             app.sendCommand(CMD_UNDO);
         },
         "start", [] {}},
        {"redo writes it again", [&] { app.sendCommand(CMD_REDO); }, "bestand 77", [] {}},
        {"a picture taken over and written",
         [&] {
             EXPECT_FALSE(loadGridRow(app.db(), app.grid, RecordKey::fromInteger(3)));
             // The length 8 is given because the data ends in a zero byte; without it QByteArray
             // would stop there and hold only 7 bytes.
             EXPECT_EQ(takeOverContent(app.grid, RecordKey::fromInteger(3), kAbbildung,
                                       QByteArray("GIF89a\x01\x00", 8)),
                       TakeOver::Taken);
             EXPECT_FALSE(saveGridRow(app.db(), app.grid, RecordKey::fromInteger(3)));
         },
         nullptr,
         [&] {
             EXPECT_EQ(stored(app, 3, "Abbildung").toByteArray(), QByteArray("GIF89a\x01\x00", 8));
         }},
        {"its undo brings the old picture back", [&] { app.sendCommand(CMD_UNDO); }, "bestand 77",
         [] {}},
        {"a paste of two rows, written with Strg+S",
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("Zange\nFeile\n"));
             // The paste starts at the active cell, so the first line goes to record 1 and the
             // second to record 2, both in Artikel.
             app.clickCell(rowOfId(app, 1), kArtikel);
             app.sendCommand(CMD_PASTE);
             app.sendCommand(CMD_SAVE_ALL);
         },
         nullptr,
         [&] {
             EXPECT_EQ(storedText(app, 1, "Artikel"), QStringLiteral("Zange"));
             EXPECT_EQ(storedText(app, 2, "Artikel"), QStringLiteral("Feile"));
         }},
        {"one undo takes the whole paste back", [&] { app.sendCommand(CMD_UNDO); }, "bestand 77",
         [] {}},
        {"New", [&] { app.clickButton(CMD_NEW); }, nullptr,
         [&] { EXPECT_EQ(app.database.scalar("SELECT count(*) FROM Lager").toInt(), 6); }},
        {"its undo deletes the new record", [&] { app.sendCommand(CMD_UNDO); }, "bestand 77",
         [&] { EXPECT_LT(rowOfId(app, 6), 0); }},
        {"delete of the record with a picture, a remark, NULLs and 1e300",
         [&] {
             app.clickCell(rowOfId(app, 3), kArtikel);
             app.clickButton(CMD_DELETE);
         },
         nullptr, [&] { EXPECT_FALSE(stored(app, 3, "ID").isValid()); }},
        {"its undo brings it back byte for byte", [&] { app.sendCommand(CMD_UNDO); }, "bestand 77",
         [&] { EXPECT_EQ(app.control()->cellText(rowOfId(app, 3), kBemerkung), "[TXT]"); }},
        {"three records deleted in one transaction",
         [&] {
             app.clickCell(rowOfId(app, 2), kArtikel);
             // Shift+Down twice stretches the selection from record 2 over 3 and 4, leaving only 1
             // and 5 after the delete.
             QTest::keyClick(app.control(), Qt::Key_Down, Qt::ShiftModifier);
             QTest::keyClick(app.control(), Qt::Key_Down, Qt::ShiftModifier);
             app.runPending();
             app.clickButton(CMD_DELETE);
             // The last question is the one looked at, as the same object answers for the whole
             // test. The dialog must offer No as its default even though Yes is the answer given
             // here.
             EXPECT_EQ(yes.asked().back().title, QStringLiteral("3 Datensätze löschen?"));
             EXPECT_EQ(yes.asked().back().defaultAnswer, Answer::No);
         },
         nullptr,
         [&] {
             EXPECT_EQ(app.database.scalar("SELECT group_concat(ID) FROM Lager").toString(),
                       QStringLiteral("1,5"));
         }},
        {"one undo brings all three back, each into the row it stood in",
         [&] { app.sendCommand(CMD_UNDO); }, "bestand 77",
         [&] { EXPECT_EQ(gridIds(app), QStringLiteral("1,2,3,4,5")); }},
        {"and a redo deletes them again", [&] { app.sendCommand(CMD_REDO); }, nullptr,
         [&] { EXPECT_EQ(app.control()->gridRowCount(), 2); }},
        {"and an undo brings them back again", [&] { app.sendCommand(CMD_UNDO); }, "bestand 77",
         [] {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        step.check();
        // Steps without a named dump rely on their own check alone.
        if (step.fileAsAt) {
            EXPECT_EQ(dump(app), at[step.fileAsAt]);
        }
        // No step may raise a message. The inner test for empty keeps back() from being called on
        // an empty list.
        EXPECT_TRUE(app.messages.empty())
            << (app.messages.empty() ? "" : app.messages.messages().back().second.toStdString());
        // Cleared so that a message from one step is not counted against all the following ones.
        app.messages.clear();
    }
}

// An undo never overwrites unseen what another program wrote after this one: it asks, Nein
// leaves the file and the step as they are, Ja overwrites.
TEST(Undo, AnotherProgramsChangeIsAskedAbout) {
    AppFixture app(fixture());
    editCell(app, 2, kBestand, QStringLiteral("77"));
    leave(app);
    // This write bypasses the grid, so the undo step still believes that 77 is in the file while
    // it now holds 99.
    app.database.exec(QStringLiteral("UPDATE Lager SET Bestand=99 WHERE ID=2"));
    QuestionAnswer no(Answer::No);
    app.sendCommand(CMD_UNDO);
    ASSERT_EQ(no.asked().size(), 1u);
    // The question must name the record and field with both values, so the user can tell what
    // would be overwritten.
    EXPECT_TRUE(
        no.asked()[0].text.contains(QStringLiteral("Bestand von ID 2: jetzt '99', von hier '77'")))
        << no.asked()[0].text.toStdString();
    // After Nein the other program's 99 stands, and the step remains in the history for the second
    // attempt below.
    EXPECT_EQ(stored(app, 2, "Bestand").toInt(), 99);
    EXPECT_TRUE(app.grid.history.canUndo()) << "the step stays to be undone";
    no.setAnswer(Answer::Yes);
    app.sendCommand(CMD_UNDO);
    // The Bestand the record started with: 74 % 11 = 8. The undo thus restores the value before
    // the edit, not the 99 it replaced.
    EXPECT_EQ(stored(app, 2, "Bestand").toInt(), (2 * 37) % 11);
    EXPECT_FALSE(app.grid.history.canUndo());
    EXPECT_TRUE(app.grid.history.canRedo());
}

// A step whose record another program deleted can never be undone: it is skipped with a word,
// and the steps before it stay within reach.
TEST(Undo, AStepWhoseRecordIsGoneIsSkipped) {
    AppFixture app(fixture());
    editCell(app, 2, kBestand, QStringLiteral("77"));
    // Going to record 1 leaves record 2 and so writes it. The history then holds the step for ID 2
    // below the newer one for ID 1, whose record is deleted next.
    editCell(app, 1, kBestand, QStringLiteral("66"));
    leave(app);
    app.database.exec(QStringLiteral("DELETE FROM Lager WHERE ID=1"));
    app.sendCommand(CMD_UNDO);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_TRUE(app.messages.messages()[0].second.contains(QStringLiteral("übersprungen")));
    // The first undo uses up only the skipped step; the one for ID 2 is now next in line and needs
    // an undo of its own.
    EXPECT_EQ(app.window->toolbarButton(CMD_UNDO)->text(),
              QStringLiteral("Rückgängig: Bestand von ID 2"));
    app.sendCommand(CMD_UNDO);
    EXPECT_EQ(stored(app, 2, "Bestand").toInt(), (2 * 37) % 11);
}

// Änderungen verwerfen drops the active record's unwritten changes; an undo brings them back.
TEST(Undo, DiscardDropsTheActiveRecordsChanges) {
    AppFixture app(fixture());
    const QString before = dump(app);
    editCell(app, 2, kArtikel, QStringLiteral("Hammer"));
    editCell(app, 2, kBestand, QStringLiteral("5"));
    // Both edits are still pending together, because the active cell has not left record 2.
    ASSERT_TRUE(app.grid.pending.hasChanges(RecordKey::fromInteger(2)));
    EXPECT_EQ(app.window->toolbarButton(CMD_DISCARD)->text(),
              QStringLiteral("Änderungen verwerfen (ID 2)"));
    app.sendCommand(CMD_DISCARD);
    EXPECT_FALSE(app.grid.pending.hasChanges(RecordKey::fromInteger(2)));
    EXPECT_EQ(app.control()->cellText(rowOfId(app, 2), kArtikel), QStringLiteral("Artikel 2"));
    // Leaving the record would write anything still pending, so an unchanged file afterwards shows
    // that the discard dropped both edits.
    leave(app);
    EXPECT_EQ(dump(app), before);
    // Record 5 is active by now, yet the undo puts the text back into record 2, where it was
    // discarded.
    app.sendCommand(CMD_UNDO);
    EXPECT_EQ(app.control()->cellText(rowOfId(app, 2), kArtikel), QStringLiteral("Hammer"));
}

// Copy gives the active cell, or several records whole, as tab-separated text and a table.
TEST(Clipboard, CopyGivesTabSeparatedTextAndATable) {
    AppFixture app(fixture());
    app.clickCell(rowOfId(app, 3), kKaufdatum);
    app.sendCommand(CMD_COPY);
    // A lone plain cell is copied without a line end, unlike the quoted cell and the blocks below,
    // whose rows each end in one.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("31.12.1969"))
        << "one plain cell as its text alone";
    app.clickCell(rowOfId(app, 3), kArtikel);
    app.sendCommand(CMD_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\"Straße \"\"X\"\";\t1\"\n"))
        << "one cell with quotes and a tab quoted, to paste back as one cell";
    // Two cells of one column: those two cells.
    app.clickCell(rowOfId(app, 3), kKaufdatum);
    // Record 4 has no Kaufdatum, so its row in the copied text is an empty line.
    QTest::keyClick(app.control(), Qt::Key_Down, Qt::ShiftModifier);
    app.runPending();
    app.sendCommand(CMD_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("31.12.1969\n\n"));
    // Two records, chosen by their keys: the records whole.
    app.clickCell(rowOfId(app, 3), 0);
    QTest::keyClick(app.control(), Qt::Key_Down, Qt::ShiftModifier);
    app.runPending();
    app.sendCommand(CMD_COPY);
    // All twelve columns in grid order. The picture is only a placeholder, but the remark is
    // copied in full, quoted because of its line break, where the grid shows just [TXT]. Bestand
    // is 111 % 11 = 1.
    const QStringList third = {"3",
                               "[PIC]",
                               "NEIN",
                               "\"Straße \"\"X\"\";\t1\"",
                               "\"Zeile 1\nZeile 2\"",
                               "",
                               "31.12.1969",
                               "neu",
                               QString::number((3 * 37) % 11),
                               "1e+300",
                               "NEIN",
                               ""};
    // NULLs become empty fields, but their tabs remain, so the columns stay aligned.
    const QStringList fourth = {"4", "", "NEIN", "", "", "", "", "", "", "", "NEIN", ""};
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              third.join('\t') + '\n' + fourth.join('\t') + '\n');
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasHtml());
    // In the table a line break within a cell becomes <br>, so the remark stays in one cell.
    EXPECT_TRUE(data->html().contains(QStringLiteral("<td>Zeile 1<br>Zeile 2</td>")));
}

// A block goes in from the active cell on, every value checked as if typed.
TEST(Clipboard, PasteChecksEveryValueFirst) {
    struct Case {
        const char* name;
        QString block;
        int startId;
        Answer answer;  // to the question whether to add records
        // Empty when the paste must succeed; otherwise part of the one message that must appear,
        // with the file left untouched.
        QString expectedMessage;
        int records;  // in the file after the paste and Strg+S
    };
    // The blocks start at Kaufdatum, so four fields reach Zustand, Bestand and Einzelpreis. Three
    // lines from record 4 on fill 4 and 5 and leave one over: Yes makes it record 6, No drops it.
    // The closing line break does not count as a further row.
    const Case cases[] = {
        {"3 x 4 across dates, lists, numbers and decimals",
         "01.02.2020\tgebraucht\t5\t12,5\n2.3.2021\tWERTLOS\t6\t1.234,5\n\tneu\t\t7\n",
         1,
         Answer::Yes,
         {},
         5},
        {"one bad number stops it before anything changes",
         "01.02.2020\tgebraucht\t5\t12,5\n2.3.2021\twertlos\tsechs\t1\n", 1, Answer::Yes,
         "Zeile 2, Spalte 'Bestand': 'sechs' ist keine ganze Zahl", 5},
        {"past the last record, new ones",
         "01.01.2001\n02.01.2001\n03.01.2001\n",
         4,
         Answer::Yes,
         {},
         6},
        {"past the last record, only the existing",
         "01.01.2001\n02.01.2001\n03.01.2001\n",
         4,
         Answer::No,
         {},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture app(fixture());
        QuestionAnswer answer(c.answer);
        const QString before = dump(app);
        app.clickCell(rowOfId(app, c.startId), kKaufdatum);
        app.clickButton(CMD_EDIT);
        QGuiApplication::clipboard()->setText(c.block);
        app.sendCommand(CMD_PASTE);
        // Sent after a refused paste as well: had the valid first line been left pending, it would
        // be written now and show up in the dump.
        app.sendCommand(CMD_SAVE_ALL);
        if (!c.expectedMessage.isEmpty()) {
            ASSERT_EQ(app.messages.messages().size(), 1u);
            EXPECT_TRUE(app.messages.messages()[0].second.contains(c.expectedMessage))
                << app.messages.messages()[0].second.toStdString();
            EXPECT_EQ(dump(app), before) << "nothing changed";
            continue;
        }
        EXPECT_EQ(app.database.scalar("SELECT count(*) FROM Lager").toInt(), c.records);
        // The case with the bad number also starts at record 1 but has already gone on to the next
        // case, so only the 3 x 4 block gets here.
        if (c.startId == 1) {
            EXPECT_EQ(storedText(app, 2, "Zustand"), QStringLiteral("wertlos"));
            // The input was 1.234,5, with the point grouping thousands and the comma marking
            // decimals. The line above likewise shows WERTLOS stored in the spelling of the list.
            EXPECT_EQ(stored(app, 2, "Einzelpreis").toDouble(), 1234.5);
            EXPECT_EQ(stored(app, 1, "Kaufdatum").toLongLong(), secondsOf(QDate(2020, 2, 1)));
            EXPECT_TRUE(stored(app, 3, "Kaufdatum").isNull()) << "an empty date is no date";
            EXPECT_TRUE(stored(app, 3, "Bestand").isNull()) << "an empty cell empties it";
            EXPECT_EQ(stored(app, 3, "Einzelpreis").toDouble(), 7.0);
            // The paste is one step: one undo takes every cell back.
            app.sendCommand(CMD_UNDO);
            // The paste had already been saved, so this undo has to write the old values back to
            // the file.
            EXPECT_EQ(dump(app), before);
        } else {
            // Record 5 takes the second line whichever answer is given; the answer decides only
            // about the line beyond the last record.
            EXPECT_EQ(stored(app, 5, "Kaufdatum").toLongLong(), secondsOf(QDate(2001, 1, 2)));
            ASSERT_EQ(answer.asked().size(), 1u);
            EXPECT_EQ(answer.asked()[0].title, QStringLiteral("Neue Datensätze anlegen?"));
            if (c.answer == Answer::Yes) {
                EXPECT_EQ(stored(app, 6, "Kaufdatum").toLongLong(), secondsOf(QDate(2001, 1, 3)));
            }
        }
    }
}

}  // namespace
