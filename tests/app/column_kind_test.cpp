#include <gtest/gtest.h>

#include "database/user_kinds.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

namespace {

const char* const kVisits =
    "CREATE TABLE Besuch (Nr INTEGER PRIMARY KEY, Am TEXT, Menge INTEGER);"
    "INSERT INTO Besuch VALUES (1, '14.03.2024', 5), (2, 'bald', 6), (3, NULL, 7);";

QString stored(AppFixture& app, int nr) {
    return app.database.scalar(QStringLiteral("SELECT quote(Am) FROM Besuch WHERE Nr = %1").arg(nr))
        .toString();
}

// The user says a text column holds dates as dd.mm.yyyy: the table opens anew with the date
// editor on it, kept for the next time; values that are no such date show and stay as stored,
// and a date typed is written as that text.
TEST(ColumnKind, ATextColumnTheUserSaysHoldsDates) {
    AppFixture app(QString::fromLatin1(kVisits), QStringLiteral("Besuch"));
    app.clickCell(0, 1);
    ChoiceAnswer datum(3);  // Text, Text mit Zeilen, Webadresse, Datum TT.MM.JJJJ, …
    app.sendCommand(CMD_COLUMN_KIND);
    ASSERT_EQ(datum.asked().size(), 1u);
    EXPECT_EQ(datum.asked()[0].buttons.value(3), QStringLiteral("Datum TT.MM.JJJJ"));
    EXPECT_EQ(datum.asked()[0].defaultIndex, 0) << "the column holds text now";
    ASSERT_TRUE(app.loop.reopen);
    EXPECT_EQ(app.loop.reopen->table, QStringLiteral("Besuch"));
    EXPECT_TRUE(app.loop.ended);

    AppFixture again(AppFixture::Named{app.database.path()}, QStringLiteral("Besuch"));
    const GridColumn& am = again.grid.schema().column(1);
    EXPECT_EQ(am.kind, GridKind::Date);
    EXPECT_EQ(am.kindReason, QStringLiteral("Datum TT.MM.JJJJ (gewählt)"));
    EXPECT_EQ(again.rows.cellText(0, 1), QStringLiteral("14.03.2024"));
    EXPECT_EQ(again.rows.cellText(1, 1), QStringLiteral("bald"));
    again.edit(2, 1, QStringLiteral("01.04.2024"));
    ASSERT_TRUE(again.save(2));
    EXPECT_EQ(stored(app, 3), QStringLiteral("'01.04.2024'"));
    EXPECT_EQ(stored(app, 2), QStringLiteral("'bald'"));
    EXPECT_EQ(stored(app, 1), QStringLiteral("'14.03.2024'"));

    // A number column's kind is the database's.
    again.clickCell(0, 2);
    again.sendCommand(CMD_COLUMN_KIND);
    ASSERT_EQ(again.messages.messages().size(), 1u);
    EXPECT_TRUE(
        again.messages.messages()[0].second.contains(QStringLiteral("folgt aus der Datenbank")));

    // A reset forgets the kind, with the table opened anew.
    again.sendCommand(CMD_RESET_COLUMNS);
    ASSERT_TRUE(again.loop.reopen);
    AppFixture reset(AppFixture::Named{app.database.path()}, QStringLiteral("Besuch"));
    EXPECT_EQ(reset.grid.schema().column(1).kind, GridKind::String);
}

// Only text columns of another table take a kind from the user, and only kinds written as text.
TEST(ColumnKind, WhichColumnsTakeAKind) {
    AppFixture app(QString::fromLatin1(kVisits), QStringLiteral("Besuch"));
    EXPECT_TRUE(userKindsFor(app.grid.schema(), 0).empty()) << "the key";
    EXPECT_EQ(userKindsFor(app.grid.schema(), 1).size(), 5u);
    EXPECT_TRUE(userKindsFor(app.grid.schema(), 2).empty()) << "a whole number";
    AppFixture lager(QString::fromLatin1(kLagerSchema));
    for (int k = 0; k < lager.grid.schema().colCount; ++k)
        EXPECT_TRUE(userKindsFor(lager.grid.schema(), k).empty()) << k;
}

}  // namespace
