// The whole program on a table on the server: what it shows, sorts and writes is what it does on
// the same records in a file, others' writes arrive through their notifications, and a server that
// goes away loses nothing.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/change_watch.h"
#include "app/record_flow.h"
#include "database/postgres/pg_connection.h"
#include "platform/desktop/command_numbers.h"
#include "platform/grid/filter_header.h"
#include "postgres/server_tables.h"
#include "support/app_fixture.h"

namespace {

constexpr int kAbbildung = 1;
constexpr int kArtikel = 3;
constexpr int kBemerkung = 4;
constexpr int kBestand = 8;

int rowOfId(const AppFixture& app, qint64 id) {
    return rowOfKey(app.grid, RecordKey::fromInteger(id));
}

// Every cell's text, row by row in the grid's order.
QStringList shownRows(const AppFixture& app) {
    QStringList rows;
    for (int row = 0; row < app.control()->gridRowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < app.grid.schema().colCount; ++column)
            cells << app.control()->cellText(row, column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QString bestandOnServer(qint64 id) {
    return serverValue(
        QStringLiteral("SELECT \"Bestand\" FROM \"Lager\" WHERE \"ID\" = %1").arg(id));
}

// Once the server has told the program of another desk's change, the look the program makes about
// once a second, made now.
void lookOnceTold(AppFixture& app) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.db()->othersChangeCount() != app.loop.changeCount; }, 60000));
    app.loop.nextChangeLook = QDeadlineTimer(0);
    app.runPending();
}

void runOnServer(const QString& sql) {
    const auto other = openTestServer();
    ASSERT_TRUE(other);
    ASSERT_FALSE(other->execute(sql)) << other->lastError().text().toStdString();
}

class ProgramOnServer : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        file = folder.filePath(QStringLiteral("DemoDB4.sqlite3"));
        ASSERT_TRUE(writeDemoToFileAndServer(file, {}));
    }

    QTemporaryDir folder;
    QString file;
};

TEST_F(ProgramOnServer, ShowsAndSortsTheRecordsAsFromTheFile) {
    QStringList fromFile, fromFileSorted;
    {
        AppFixture onFile(AppFixture::Named{file});
        fromFile = shownRows(onFile);
        pickSortColumn(onFile, QStringLiteral("Bestand"));
        fromFileSorted = shownRows(onFile);
    }
    AppFixture app(AppFixture::Named{testServerUri()});
    EXPECT_TRUE(app.messages.empty());
    ASSERT_EQ(app.control()->gridRowCount(), 31);
    EXPECT_EQ(shownRows(app), fromFile);
    pickSortColumn(app, QStringLiteral("Bestand"));
    EXPECT_EQ(shownRows(app), fromFileSorted);
}

TEST_F(ProgramOnServer, EditNewAndDeleteReachTheServer) {
    AppFixture app(AppFixture::Named{testServerUri()});
    app.clickCell(rowOfId(app, 2), kBestand);
    app.clickButton(CMD_EDIT);
    typeAndConfirm(app, QStringLiteral("4711"));
    app.clickCell(rowOfId(app, 5), kArtikel);  // leaves record 2: it is written
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(bestandOnServer(2), QStringLiteral("4711"));
    EXPECT_FALSE(app.grid.pending.hasChanges(RecordKey::fromInteger(2)));

    // New: the server's identity column gives the key, and the row is that record.
    const qint64 before =
        serverValue(QStringLiteral("SELECT max(\"ID\") FROM \"Lager\"")).toLongLong();
    app.clickButton(CMD_NEW);
    EXPECT_TRUE(app.messages.empty());
    const qint64 made =
        serverValue(QStringLiteral("SELECT max(\"ID\") FROM \"Lager\"")).toLongLong();
    EXPECT_GT(made, before);
    ASSERT_GE(rowOfId(app, made), 0);
    EXPECT_EQ(app.control()->gridRowCount(), 32);

    // Delete, after the question.
    QuestionAnswer answer(Answer::Yes);
    app.clickCell(rowOfId(app, 7), kArtikel);
    app.clickButton(CMD_DELETE);
    ASSERT_EQ(answer.asked().size(), 1u);
    EXPECT_EQ(serverValue(QStringLiteral("SELECT count(*) FROM \"Lager\" WHERE \"ID\" = 7")),
              QStringLiteral("0"));
    EXPECT_LT(rowOfId(app, 7), 0);
}

// A picture and a remark read from the server are the file's bytes; a deleted record brought back
// by undo has them again on the server, byte for byte.
TEST_F(ProgramOnServer, PicturesAndRemarksKeepTheirBytes) {
    std::vector<std::pair<QByteArray, QByteArray>> fileContents;
    {
        AppFixture onFile(AppFixture::Named{file});
        for (qint64 id = 1; id <= 31; ++id) {
            // As the program reads a record it goes into.
            ASSERT_FALSE(loadGridRow(onFile.db(), onFile.grid, RecordKey::fromInteger(id)));
            const auto bytes = [&](int column) {
                const auto& content = onFile.grid.content(column);
                return content ? *content : QByteArray();
            };
            fileContents.emplace_back(bytes(kAbbildung), bytes(kBemerkung));
        }
    }
    AppFixture app(AppFixture::Named{testServerUri()});
    int pictures = 0;
    for (qint64 id = 1; id <= 31; ++id) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(loadGridRow(app.db(), app.grid, RecordKey::fromInteger(id)));
        const auto& picture = app.grid.content(kAbbildung);
        const auto& remark = app.grid.content(kBemerkung);
        EXPECT_EQ(picture ? *picture : QByteArray(), fileContents[std::size_t(id - 1)].first);
        EXPECT_EQ(remark ? *remark : QByteArray(), fileContents[std::size_t(id - 1)].second);
        if (picture) ++pictures;
    }
    EXPECT_GT(pictures, 5);

    const QString pictureOf3 = QStringLiteral(
        "SELECT md5(\"Abbildung\") || md5(coalesce(\"Bemerkung\", ''::bytea)) "
        "FROM \"Lager\" WHERE \"ID\" = 3");
    const QString before = serverValue(pictureOf3);
    ASSERT_FALSE(before.isEmpty());
    QuestionAnswer answer(Answer::Yes);
    app.clickCell(rowOfId(app, 3), kArtikel);
    app.clickButton(CMD_DELETE);
    EXPECT_TRUE(serverValue(pictureOf3).isEmpty());
    app.sendCommand(CMD_UNDO);
    EXPECT_EQ(serverValue(pictureOf3), before);
    EXPECT_GE(rowOfId(app, 3), 0);
}

// Another desk writes the same record: the same answers as on a file (see the file's test).
TEST_F(ProgramOnServer, ACellBothChangedIsDecidedByTheUser) {
    enum Button { kMine = 0, kTheirs = 1, kCancel = 2, kNone = -1 };
    struct Case {
        const char* name;
        const char* other;  // what the other desk does to record 2 meanwhile
        int button;
        const char* bestandOnServer;
        bool stillPending;
        const char* message;
    };
    const Case cases[] = {
        {"same cell, mine is saved", "UPDATE \"Lager\" SET \"Bestand\"=99 WHERE \"ID\"=2", kMine,
         "7", false, nullptr},
        {"same cell, theirs is taken", "UPDATE \"Lager\" SET \"Bestand\"=99 WHERE \"ID\"=2",
         kTheirs, "99", false, nullptr},
        {"same cell, cancelled", "UPDATE \"Lager\" SET \"Bestand\"=99 WHERE \"ID\"=2", kCancel,
         "99", true, nullptr},
        {"another cell: both kept", "UPDATE \"Lager\" SET \"Artikel\"='Zange' WHERE \"ID\"=2",
         kNone, "7", false, nullptr},
        {"no other change", "SELECT 1", kNone, "7", false, nullptr},
        {"record deleted", "DELETE FROM \"Lager\" WHERE \"ID\"=2", kNone, "", true,
         "nicht gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runDemoTool({QStringLiteral("--postgres"), testServerUri()}), 0);
        AppFixture app(AppFixture::Named{testServerUri()});
        ChoiceAnswer answer(c.button);
        app.clickCell(rowOfId(app, 2), kBestand);
        app.clickButton(CMD_EDIT);
        typeAndConfirm(app, QStringLiteral("7"));
        runOnServer(QString::fromLatin1(c.other));
        app.clickCell(rowOfId(app, 4), kArtikel);
        EXPECT_EQ(answer.asked().size(), c.button == kNone ? 0u : 1u);
        EXPECT_EQ(bestandOnServer(2), QString::fromLatin1(c.bestandOnServer));
        EXPECT_EQ(app.grid.pending.hasChanges(RecordKey::fromInteger(2)), c.stillPending);
        if (c.message) {
            ASSERT_EQ(app.messages.messages().size(), 1u);
            EXPECT_TRUE(app.messages.messages()[0].second.contains(QString::fromUtf8(c.message)));
        } else {
            EXPECT_TRUE(app.messages.empty());
        }
    }
}

TEST_F(ProgramOnServer, AnotherDesksChangeShowsThroughItsNotification) {
    AppFixture app(AppFixture::Named{testServerUri()});
    app.clickCell(rowOfId(app, 12), kArtikel);
    app.edit(rowOfId(app, 12), kArtikel, QStringLiteral("meins"));
    runOnServer(
        QStringLiteral("UPDATE \"Lager\" SET \"Artikel\" = 'von drüben' WHERE \"ID\" = 6;"
                       "DELETE FROM \"Lager\" WHERE \"ID\" = 9"));
    lookOnceTold(app);
    EXPECT_EQ(app.control()->gridRowCount(), 30);
    EXPECT_EQ(app.control()->cellText(rowOfId(app, 6), kArtikel), QStringLiteral("von drüben"));
    EXPECT_EQ(app.control()->cellText(rowOfId(app, 12), kArtikel), QStringLiteral("meins"));
    EXPECT_TRUE(app.grid.pending.hasChanges(RecordKey::fromInteger(12)));
    EXPECT_TRUE(app.window->note().startsWith(QStringLiteral("Aktualisiert ")))
        << app.window->note().toStdString();

    // The program's own writes are no news to it.
    const std::optional<qint64> seen = app.db()->othersChangeCount();
    app.clickCell(rowOfId(app, 14), kArtikel);  // writes record 12
    EXPECT_EQ(serverValue(QStringLiteral("SELECT \"Artikel\" FROM \"Lager\" WHERE \"ID\" = 12")),
              QStringLiteral("meins"));
    // Notifications come in the order of the writes: had the program counted its own, another
    // desk's change that follows it would count twice.
    runOnServer(QStringLiteral("UPDATE \"Lager\" SET \"Bestand\" = 5 WHERE \"ID\" = 6"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.db()->othersChangeCount() != seen; }, 60000));
    EXPECT_EQ(app.db()->othersChangeCount(), *seen + 1);
}

// A notice that names its record's key reads that record again, not the table: a change, a new
// record and a deleted one. A notice without a key reads the table again, as before.
TEST_F(ProgramOnServer, AnotherDesksChangeIsReadByTheKeyItsNoticeNames) {
    AppFixture app(AppFixture::Named{testServerUri()});
    const int reads = app.loop.tableReads;
    app.edit(rowOfId(app, 12), kArtikel, QStringLiteral("meins"));
    runOnServer(QStringLiteral(
        "UPDATE \"Lager\" SET \"Artikel\" = 'von drüben' WHERE \"ID\" IN (6, 12);"
        "DELETE FROM \"Lager\" WHERE \"ID\" = 9;"
        "INSERT INTO \"Lager\" (\"ID\", \"Artikel\") VALUES (100, 'neu von drüben')"));
    lookOnceTold(app);
    EXPECT_EQ(app.loop.tableReads, reads) << "only the records named were read";
    EXPECT_EQ(app.control()->gridRowCount(), 31);
    EXPECT_EQ(rowOfId(app, 9), -1);
    EXPECT_EQ(app.control()->cellText(rowOfId(app, 6), kArtikel), QStringLiteral("von drüben"));
    EXPECT_EQ(app.control()->cellText(rowOfId(app, 100), kArtikel),
              QStringLiteral("neu von drüben"));
    // The user's change not yet written stays shown; the write decides about the other desk's.
    EXPECT_EQ(app.control()->cellText(rowOfId(app, 12), kArtikel), QStringLiteral("meins"));
    EXPECT_TRUE(app.grid.pending.hasChanges(RecordKey::fromInteger(12)));

    runOnServer(QStringLiteral("NOTIFY lager_changed"));
    lookOnceTold(app);
    EXPECT_EQ(app.loop.tableReads, reads + 1);
}

// Every record the grid holds as "ID|Artikel|Bestand", in ID order (a record held twice shows
// twice), and the same of every record on the server.
QString gridRecords(const AppFixture& app) {
    std::vector<std::pair<qint64, QString>> records;
    for (int row = 0; row < app.rows.storedRows(); ++row) {
        const qint64 id = app.key(row).integer;
        records.emplace_back(id, QString::number(id) + QLatin1Char('|') +
                                     app.rows.cellText(row, kArtikel) + QLatin1Char('|') +
                                     app.rows.cellText(row, kBestand));
    }
    std::sort(records.begin(), records.end());
    QStringList lines;
    for (const auto& record : records)
        lines << record.second;
    return lines.join(QLatin1Char('\n'));
}

QString serverRecords() {
    return serverValue(
        QStringLiteral("SELECT string_agg(\"ID\" || '|' || coalesce(\"Artikel\", '') || '|' || "
                       "coalesce(\"Bestand\"::text, ''), E'\\n' ORDER BY \"ID\") FROM \"Lager\""));
}

// The records another desk's notices name are found in the grid whatever it shows: in the table's
// order, sorted by another column, under a filter, with the user's change on one of them; also a
// record deleted and added again with its key (which then stands after the others), and a key no
// record has. Each time the grid holds what the server holds, every record once, without
// reading the table again.
TEST_F(ProgramOnServer, AnotherDesksRecordsAreFoundWhateverTheGridShows) {
    struct Case {
        const char* name;
        std::function<void(AppFixture&)> before;
        // The user's text in Artikel of record 6 not yet written, if any.
        const char* mine;
    };
    const Case cases[] = {
        {"the table's order", [](AppFixture&) {}, nullptr},
        {"sorted by Bestand",
         [](AppFixture& app) { pickSortColumn(app, QStringLiteral("Bestand")); }, nullptr},
        {"a filter on Artikel",
         [](AppFixture& app) {
             app.clickButton(CMD_FILTER);
             auto* field = qobject_cast<QLineEdit*>(app.control()->filterHeader()->field(kArtikel));
             ASSERT_TRUE(field);
             field->setFocus();
             QTest::keyClicks(field, QStringLiteral("e"));
             app.runPending();
             ASSERT_LT(app.control()->gridRowCount(), 31);
         },
         nullptr},
        {"the user's change on a changed record",
         [](AppFixture& app) { app.edit(rowOfId(app, 6), kArtikel, QStringLiteral("meins")); },
         "meins"},
    };
    const QString rounds[] = {
        QStringLiteral("UPDATE \"Lager\" SET \"Artikel\" = 'von drüben', \"Bestand\" = 77 "
                       "WHERE \"ID\" IN (6, 20);"
                       "DELETE FROM \"Lager\" WHERE \"ID\" IN (3, 9);"
                       "INSERT INTO \"Lager\" (\"ID\", \"Artikel\") VALUES (9, 'Ding da'), "
                       "(100, 'Tisch');"
                       "NOTIFY lager_changed, '555'"),
        // After a record that came again out of the key's order.
        QStringLiteral("UPDATE \"Lager\" SET \"Bestand\" = 1 WHERE \"ID\" IN (9, 25, 100);"
                       "DELETE FROM \"Lager\" WHERE \"ID\" IN (7, 30);"
                       "INSERT INTO \"Lager\" (\"ID\", \"Artikel\") VALUES (3, 'Stuhl')"),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runDemoTool({QStringLiteral("--postgres"), testServerUri()}), 0);
        AppFixture app(AppFixture::Named{testServerUri()});
        c.before(app);
        const int reads = app.loop.tableReads;
        for (const QString& round : rounds) {
            SCOPED_TRACE(round.toStdString());
            runOnServer(round);
            lookOnceTold(app);
            EXPECT_EQ(app.loop.tableReads, reads) << "only the records named were read";
            QString expected = serverRecords();
            if (c.mine)
                expected.replace(QRegularExpression(QStringLiteral("^6\\|[^|]*\\|"),
                                                    QRegularExpression::MultilineOption),
                                 QStringLiteral("6|%1|").arg(QString::fromUtf8(c.mine)));
            EXPECT_EQ(gridRecords(app), expected);
            EXPECT_EQ(rowOfId(app, 555), -1);
        }
        // A record new to the grid is shown whatever the filter says ("e" keeps neither): 100,
        // and 3, added again in a later look than the one that removed its row.
        for (const qint64 id : {3, 100})
            EXPECT_GE(app.rows.shownRow(rowOfId(app, id)), 0) << id;
    }
}

TEST_F(ProgramOnServer, AServerThatGoesAwayLosesNothingAndTheNextWriteReconnects) {
    AppFixture app(AppFixture::Named{testServerUri()});
    app.clickCell(rowOfId(app, 2), kBestand);
    app.clickButton(CMD_EDIT);
    typeAndConfirm(app, QStringLiteral("123"));
    ASSERT_TRUE(controlTestServer(QStringLiteral("stop")));
    app.clickCell(rowOfId(app, 4), kArtikel);  // the write fails: no server
    ASSERT_EQ(app.messages.messages().size(), 1u);
    const QString message = app.messages.messages()[0].second;
    EXPECT_TRUE(message.contains(QStringLiteral("Verbindung"))) << message.toStdString();
    EXPECT_FALSE(message.contains(qEnvironmentVariable("PGPASSWORD")));
    EXPECT_TRUE(app.grid.pending.hasChanges(RecordKey::fromInteger(2)));
    EXPECT_EQ(app.control()->cellText(rowOfId(app, 2), kBestand), QStringLiteral("123"));

    ASSERT_TRUE(controlTestServer(QStringLiteral("start")));
    app.sendCommand(CMD_SAVE_ALL);
    EXPECT_EQ(bestandOnServer(2), QStringLiteral("123"));
    EXPECT_FALSE(app.grid.pending.hasChanges(RecordKey::fromInteger(2)));
}

TEST(ProgramStart, AServerThatCannotBeReachedSaysWhyWithoutThePassword) {
    DBInfo info;
    const OpenResult opened =
        openDB(QStringLiteral("postgresql://someone:geheim123@127.0.0.1:1/lager"), info);
    EXPECT_EQ(opened.outcome, OpenOutcome::OpenFailed);
    EXPECT_TRUE(opened.error.text().contains(QStringLiteral("Keine Verbindung zur Datenbank")))
        << opened.error.text().toStdString();
    EXPECT_FALSE(opened.error.text().contains(QStringLiteral("geheim123")));
    EXPECT_FALSE(info.db);
}

}  // namespace
