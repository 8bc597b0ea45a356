// Steps of many records: all selected records deleted at once and brought back, the table read
// again instead of each row put back on its own.

#include <gtest/gtest.h>

#include "app/record_flow.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

namespace {

QString everything(const AppFixture& app) {
    QString all;
    // quote() keeps a NULL apart from an empty text here too.
    for (const auto& row : app.database.rows(
             QStringLiteral("SELECT quote(ID), quote(Artikel), quote(Bestand) FROM Lager")))
        all += row[0].toString() + row[1].toString() + row[2].toString() + QLatin1Char('\n');
    return all;
}

TEST(UndoMany, AllRecordsDeletedAndBroughtBack) {
    AppFixture app(lagerRecords(600));
    const QString before = everything(app);
    QuestionAnswer yes(Answer::Yes);
    app.clickCell(10, 3);
    // The selection is made on the control itself, so pending events are run before the delete
    // command to let the window take it in.
    app.control()->selectAll();
    app.runPending();
    app.sendCommand(CMD_DELETE);
    ASSERT_EQ(yes.asked().size(), 1u);
    EXPECT_EQ(yes.asked()[0].title, QStringLiteral("600 Datensätze löschen?"));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toInt(), 0);
    EXPECT_EQ(app.control()->gridRowCount(), 0);
    app.sendCommand(CMD_UNDO);
    EXPECT_EQ(everything(app), before);
    ASSERT_EQ(app.control()->gridRowCount(), 600);
    // Position 599 is the last one shown. Finding record 600 there means the rows came back in
    // their old order, not just in the right number.
    EXPECT_EQ(app.control()->cellText(app.control()->gridModel()->storedRow(599), 3),
              QStringLiteral("Artikel 600"));
    // The redo must work on the records the undo has just brought back, and again without a
    // message.
    app.sendCommand(CMD_REDO);
    EXPECT_EQ(app.control()->gridRowCount(), 0);
    EXPECT_TRUE(app.messages.empty());
}

}  // namespace
