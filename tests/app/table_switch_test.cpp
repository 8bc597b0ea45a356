// Strg+O and Strg+T as the window answers them: which table comes next, what is asked first, and
// a file that is no database, which leaves the window on its table.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/table_switch.h"
#include "dialogs/table_chooser.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

namespace {

// Answers the table chooser with a fixed table (empty: cancelled) and records what it offered.
struct TableAnswer {
    explicit TableAnswer(QString table) {
        setTableChoiceHandler([this, table](const QStringList& tables, const QString& current) {
            offered = tables;
            shownFirst = current;
            return table.isEmpty() ? std::nullopt : std::optional<QString>(table);
        });
    }
    ~TableAnswer() { setTableChoiceHandler({}); }
    QStringList offered;
    QString shownFirst;
};

TEST(TableSwitch, AnotherFileOpensItsInventoryOrTheTablePicked) {
    AppFixture app(QString::fromLatin1(kLagerSchema) +
                   QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a');"));
    const TempDatabase inventoryFile(QString::fromLatin1(kLagerSchema),
                                     QStringLiteral("inventar.sqlite3"));
    const TempDatabase otherFile(QStringLiteral("CREATE TABLE b (k TEXT PRIMARY KEY);"
                                                "CREATE TABLE A (k TEXT PRIMARY KEY);"),
                                 QStringLiteral("andere.sqlite3"));
    const QString inventory = inventoryFile.path();
    const QString other = otherFile.path();
    QTemporaryDir folder;
    const QString noDatabase = folder.filePath(QStringLiteral("text.sqlite3"));
    {
        QFile file(noDatabase);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Dies ist keine Datenbank, sondern ein Text von genug Länge.\n");
    }
    const struct {
        QString path;
        QString picked;  // what the chooser answers
        std::optional<QString> opened;
        QStringList offered;  // by the chooser; none: not asked
    } cases[] = {
        {inventory, {}, QStringLiteral("Lager"), {}},
        {other,
         QStringLiteral("b"),
         QStringLiteral("b"),
         {QStringLiteral("A"), QStringLiteral("b")}},
        {other, {}, std::nullopt, {QStringLiteral("A"), QStringLiteral("b")}},
        {noDatabase, {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.picked.toStdString());
        app.loop.ended = false;
        app.loop.reopen.reset();
        app.messages.clear();
        OpenFileAnswer file(c.path);
        TableAnswer table(c.picked);
        dispatchCommand(app.loop, CMD_OPEN_FILE);
        EXPECT_EQ(table.offered, c.offered);
        EXPECT_EQ(app.loop.ended, c.opened.has_value());
        ASSERT_EQ(app.loop.reopen.has_value(), c.opened.has_value());
        if (c.opened) {
            EXPECT_EQ(app.loop.reopen->database, c.path);
            EXPECT_EQ(app.loop.reopen->table, *c.opened);
        }
        EXPECT_EQ(app.messages.empty(), c.path != noDatabase)
            << "a file that is no database is named in a message";
    }
}

// Strg+T offers the file's tables, the current one first, and asks about changes not yet written
// before it leaves the table: Abbrechen stays, Nein drops them.
TEST(TableSwitch, AnotherTableAfterTheQuestionAboutChanges) {
    AppFixture app(QString::fromLatin1(kLagerSchema) +
                   QStringLiteral("CREATE TABLE Kunden (Nr TEXT PRIMARY KEY);"
                                  "INSERT INTO Lager (ID, Artikel) VALUES (1, 'a');"));
    TableAnswer table(QStringLiteral("Kunden"));
    app.edit(0, 3, QStringLiteral("neu"));
    {
        QuestionAnswer answer(Answer::Cancel);
        dispatchCommand(app.loop, CMD_CHOOSE_TABLE);
        ASSERT_EQ(answer.asked().size(), 1u);
        EXPECT_EQ(answer.asked()[0].title, QStringLiteral("Änderungen speichern?"));
    }
    EXPECT_EQ(table.offered, (QStringList{QStringLiteral("Kunden"), QStringLiteral("Lager")}));
    EXPECT_EQ(table.shownFirst, QStringLiteral("Lager"));
    EXPECT_FALSE(app.loop.ended);
    {
        QuestionAnswer answer(Answer::No);
        dispatchCommand(app.loop, CMD_CHOOSE_TABLE);
    }
    EXPECT_TRUE(app.loop.ended);
    ASSERT_TRUE(app.loop.reopen);
    EXPECT_TRUE(app.loop.reopen->database.isEmpty()) << "the same database";
    EXPECT_EQ(app.loop.reopen->table, QStringLiteral("Kunden"));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager")).toString(),
              QStringLiteral("a"));
}

// A table the window cannot show is named with the reason before anything is asked or left.
TEST(TableSwitch, ATableThatCannotBeReadIsRefusedAndTheWindowStays) {
    AppFixture app(QString::fromLatin1(kLagerSchema) +
                   QStringLiteral("CREATE TABLE weg (a); CREATE VIEW kaputt AS SELECT a FROM weg;"
                                  "DROP TABLE weg;"
                                  "INSERT INTO Lager (ID, Artikel) VALUES (1, 'a');"));
    TableAnswer table(QStringLiteral("kaputt"));
    app.edit(0, 3, QStringLiteral("neu"));
    QuestionAnswer answer(Answer::No);
    dispatchCommand(app.loop, CMD_CHOOSE_TABLE);
    EXPECT_TRUE(answer.asked().empty());
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_TRUE(app.messages.messages()[0].second.contains(QStringLiteral("no such table")));
    EXPECT_FALSE(app.loop.ended);
    EXPECT_FALSE(app.loop.reopen);
    EXPECT_TRUE(app.grid.pending.anyChanges()) << "the change is kept";
}

}  // namespace
