#include <gtest/gtest.h>

#include "dialogs/new_key_dialog.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

namespace {

QString orders(AppFixture& app) {
    return app.database
        .scalar(QStringLiteral("SELECT group_concat(Kunde || '|' || Nr || '|' || "
                               "coalesce(Menge, '-'), ' / ') "
                               "FROM (SELECT * FROM Bestellung ORDER BY Kunde, Nr)"))
        .toString();
}

// Where the database gives a new record no key, New asks for each part of it, checks each as if
// typed into its cell, and makes the record with it; a key taken already, a part that is no value
// of its column and a cancel make none.
TEST(NewRecordKey, NewAsksForTheKeyTheDatabaseDoesNotGive) {
    AppFixture app(QStringLiteral("CREATE TABLE Bestellung (Kunde TEXT, Nr INTEGER, Menge INTEGER, "
                                  "PRIMARY KEY (Kunde, Nr));"
                                  "INSERT INTO Bestellung VALUES ('A', 1, 5);"),
                   QStringLiteral("Bestellung"));
    ASSERT_TRUE(app.grid.newAsksKey);
    EXPECT_TRUE(app.grid.newRefusal.isEmpty());
    const struct {
        const char* name;
        std::optional<QStringList> answer;
        const char* message;  // part of the message, none when the record is made
        const char* after;
    } cases[] = {
        {"a key of two parts", QStringList{QStringLiteral("B"), QStringLiteral("7")}, nullptr,
         "A|1|5 / B|7|-"},
        {"the key of a record there is", QStringList{QStringLiteral("A"), QStringLiteral("1")},
         "UNIQUE", "A|1|5 / B|7|-"},
        {"a part that is no whole number", QStringList{QStringLiteral("C"), QStringLiteral("x")},
         "ganze Zahl", "A|1|5 / B|7|-"},
        {"an empty part", QStringList{QString(), QStringLiteral("3")}, "kein Wert",
         "A|1|5 / B|7|-"},
        {"cancelled", std::nullopt, nullptr, "A|1|5 / B|7|-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.messages.clear();
        QStringList asked;
        setNewKeyHandler([&](const QStringList& columns) {
            asked = columns;
            return c.answer;
        });
        const int rows = app.rows.rowCount();
        app.sendCommand(CMD_NEW);
        setNewKeyHandler({});
        EXPECT_EQ(asked, (QStringList{QStringLiteral("Kunde"), QStringLiteral("Nr")}));
        EXPECT_EQ(orders(app).toStdString(), c.after);
        if (c.message) {
            ASSERT_FALSE(app.messages.empty());
            EXPECT_TRUE(
                app.messages.messages().back().second.contains(QString::fromUtf8(c.message)))
                << app.messages.messages().back().second.toStdString();
            EXPECT_EQ(app.rows.rowCount(), rows);
        } else if (c.answer) {
            EXPECT_TRUE(app.messages.empty());
            EXPECT_EQ(app.rows.rowCount(), rows + 1);
            const RecordKey made =
                RecordKey::fromParts({RecordKey::fromText("B"), RecordKey::fromInteger(7)});
            EXPECT_GE(rowOfKey(app.grid, made), 0);
        }
    }
    // The undo of the New takes the record away again.
    app.sendCommand(CMD_UNDO);
    EXPECT_EQ(orders(app), QStringLiteral("A|1|5"));
}

}  // namespace
