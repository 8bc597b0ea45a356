// A table read in windows, in the window as the user works with it: the keyboard goes to its end
// and back, a sort and a filter go through the database, edits are written by the key, others'
// changes show, and find goes past the window.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include "app/find_bar.h"
#include "app/record_flow.h"
#include "app/sort_commands.h"
#include "app/view_choices.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"
#include "table/windowed_rows.h"

namespace {

constexpr int kArtikel = 3;
constexpr int kBestand = 8;
constexpr int kRecords = 5000;

// Files from this many records on are read in windows while the object lives.
class WindowedFiles {
  public:
    explicit WindowedFiles(int above) {
        userSettings().setValue(QStringLiteral("largeTables/fileWindowAbove"), above);
    }
    ~WindowedFiles() { userSettings().remove(QStringLiteral("largeTables/fileWindowAbove")); }
};

qint64 activeId(const AppFixture& app) {
    return app.activeRow() < 0 ? -1 : app.key(app.activeRow()).integer;
}

qint64 shownId(AppFixture& app, int shown) {
    app.grid.model->bringIntoWindow(shown);
    const int row = app.grid.model->storedRow(shown);
    return row < 0 ? -1 : app.key(row).integer;
}

void pressWith(AppFixture& app, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(app.control(), key, modifiers);
    app.runPending();
}

TEST(WindowedTable, ALargeFileIsReadInWindowsAndTheKeyboardReachesItsEnd) {
    const WindowedFiles windowed(1000);
    AppFixture app(lagerRecords(kRecords));
    ASSERT_TRUE(app.grid.window);
    EXPECT_TRUE(app.rows.windowed());
    EXPECT_LE(app.rows.storedRows(), WindowedRows::kWindowRows);
    app.grid.window->finishCount();
    app.runPending();
    EXPECT_EQ(app.rows.rowCount(), kRecords);
    EXPECT_EQ(activeId(app), 1);

    app.control()->setFocus();
    pressWith(app, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(activeId(app), kRecords);
    EXPECT_EQ(app.control()->currentIndex().row(), kRecords - 1);
    pressWith(app, Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(activeId(app), kRecords - 1);
    pressWith(app, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(activeId(app), 1);

    // The scroll bar dragged to the middle: the rows shown are read there.
    QScrollBar* bar = app.control()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    app.runPending();
    const int top = app.control()->topVisibleRow();
    EXPECT_GT(top, 1000);
    EXPECT_GE(app.rows.storedRow(top), 0) << "the top row shown is in the window";
}

TEST(WindowedTable, SortFilterAndFindGoThroughTheDatabase) {
    const WindowedFiles windowed(1000);
    AppFixture app(lagerRecords(kRecords));
    ASSERT_TRUE(app.grid.window);
    // "Artikel 1", "Artikel 10", "Artikel 100", "Artikel 1000", "Artikel 1001", … in German
    // order; descending from "Artikel 999".
    answerHeaderClick(app.loop, kArtikel);
    app.runPending();
    EXPECT_EQ(shownId(app, 0), 1);
    EXPECT_EQ(shownId(app, 1), 10);
    EXPECT_EQ(shownId(app, 3), 1000);
    answerHeaderClick(app.loop, kArtikel);
    app.runPending();
    EXPECT_EQ(shownId(app, 0), 999);

    app.clickButton(CMD_FILTER);
    auto* field = qobject_cast<QLineEdit*>(app.control()->filterHeader()->field(kBestand));
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("10"));
    app.runPending();
    app.grid.window->finishCount();
    app.runPending();
    // Bestand is (ID * 37) mod 11: 10 for every eleventh record.
    const int kept = static_cast<int>(
        app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager WHERE Bestand = 10"))
            .toInt());
    EXPECT_EQ(app.rows.rowCount(), kept);
    for (int shown = 0; shown < std::min(kept, 50); ++shown) {
        const qint64 id = shownId(app, shown);
        EXPECT_EQ((id * 37) % 11, 10) << "ID " << id;
    }
    app.clickButton(CMD_CLEAR_FILTERS);
    app.grid.window->finishCount();
    app.runPending();
    EXPECT_EQ(app.rows.rowCount(), kRecords);

    // Find goes past the window to a record far down.
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'Nadel' WHERE ID = 4321"));
    app.clickButton(CMD_FIND);
    FindBar* find = app.window->findBar();
    QTest::keyClicks(find->field(), QStringLiteral("nadel"));
    app.runPending();
    EXPECT_EQ(activeId(app), 4321);
}

TEST(WindowedTable, AnEditFarDownIsWrittenByItsKeyAndOthersChangesShow) {
    const WindowedFiles windowed(1000);
    AppFixture app(lagerRecords(kRecords));
    ASSERT_TRUE(app.grid.window);
    app.control()->setFocus();
    pressWith(app, Qt::Key_End, Qt::ControlModifier);
    const int row = app.activeRow();
    ASSERT_GE(row, 0);
    app.edit(row, kArtikel, QStringLiteral("Zuletzt geändert"));
    pressWith(app, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = %1").arg(kRecords))
            .toString(),
        QStringLiteral("Zuletzt geändert"));
    // Another program changes a record the window shows: the window reads it again.
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'Von außen' WHERE ID = 2"));
    app.loop.nextChangeLook = QDeadlineTimer(0);
    app.runPending();
    EXPECT_EQ(app.rows.cellText(app.rows.storedRow(1), kArtikel), QStringLiteral("Von außen"));
    EXPECT_EQ(app.loop.tableReads, 1) << "never read whole";
}

TEST(WindowedTable, NewShowsTheRecordInItsPlaceAndImportSaysWhyItCannot) {
    const WindowedFiles windowed(1000);
    AppFixture app(lagerRecords(kRecords));
    ASSERT_TRUE(app.grid.window);
    app.sendCommand(CMD_NEW);
    EXPECT_EQ(activeId(app), kRecords + 1) << "the new record, last in ID order";
    EXPECT_EQ(app.control()->currentIndex().row(), kRecords);
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toInt(),
              kRecords + 1);

    app.messages.clear();
    app.sendCommand(CMD_IMPORT);
    ASSERT_EQ(app.messages.messages().size(), 1U);
    EXPECT_EQ(app.messages.messages().front().first, QStringLiteral("Import nicht möglich"));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toInt(),
              kRecords + 1);
}

TEST(WindowedTable, AnEntryGoesToTheRecordItsEditorWasOpenedOnWhenTheRowsMoveUnderIt) {
    const WindowedFiles windowed(1000);
    AppFixture app(lagerRecords(kRecords));
    ASSERT_TRUE(app.grid.window);
    app.clickCell(5, kArtikel);  // ID 6
    app.clickButton(CMD_EDIT);
    auto* edit = qobject_cast<QLineEdit*>(app.view.editor);
    ASSERT_TRUE(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("neu"));
    // Another program deletes an earlier record; the window read again moves every record
    // after it up a row, under the open editor.
    app.database.exec(QStringLiteral("DELETE FROM Lager WHERE ID = 2"));
    ASSERT_FALSE(app.grid.window->refresh());
    ASSERT_EQ(shownId(app, 5), 7) << "the editor's row shows the next record now";
    app.pressKey(Qt::Key_Return);
    app.clickCell(20, kArtikel);
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 6")).toString(),
        QStringLiteral("neu"));
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 7")).toString(),
        QStringLiteral("Artikel 7"));
}

}  // namespace
