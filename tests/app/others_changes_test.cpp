#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>

#include <QLineEdit>
#include <QStatusBar>
#include <QTest>

#include "app/event_loop.h"
#include "app/sort_commands.h"
#include "editing/cell_ref.h"
#include "platform/desktop/command_numbers.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "support/app_fixture.h"
#include "table/row_loading.h"
#include "table/table_session.h"

// What another program writes to the file shows by itself, once the program is idle, and the
// user keeps their place: the active record, the selection, the scroll position, the sort and the
// changes not yet written.
namespace {

constexpr int kRows = 300;
constexpr int kArtikel = 3;
constexpr int kBestand = 8;

// The look at the file that the watch makes about once a second, made now.
void lookNow(AppFixture& app) {
    app.loop.nextChangeLook = QDeadlineTimer(0);
    app.runPending();
}

std::vector<qint64> idsOf(const AppFixture& app, const std::vector<int>& rows) {
    std::vector<qint64> ids;
    for (const int row : rows)
        ids.push_back(app.control()->cellText(row, 0).toLongLong());
    return ids;
}

TEST(OthersChanges, ShowWithoutTheUserLosingTheirPlace) {
    AppFixture app(lagerRecords(kRows, 13));
    // Sorted by Bestand, scrolled down, a record active and three selected, one change pending.
    answerHeaderClick(app.loop, kBestand);
    app.clickCell(150, kArtikel);
    const RecordKey active = app.key(150);
    app.control()->selectGridRows({150, 151, 152});
    const std::vector<qint64> selected = idsOf(app, {150, 151, 152});
    app.control()->scrollRowToTop(140, 0);
    const qint64 topId =
        app.control()
            ->cellText(app.control()->gridModel()->storedRow(app.control()->topVisibleRow()), 0)
            .toLongLong();
    app.edit(150, kArtikel, QStringLiteral("meins"));

    app.database.exec(
        QStringLiteral("UPDATE Lager SET Artikel = 'von drüben' WHERE ID = 7;"
                       "DELETE FROM Lager WHERE ID = 9;"));
    lookNow(app);

    EXPECT_FALSE(app.loop.load);
    ASSERT_EQ(app.control()->gridRowCount(), kRows - 1) << "the other program's delete shows";
    const int seven = rowOfKey(app.grid, RecordKey::fromInteger(7));
    ASSERT_GE(seven, 0);
    EXPECT_EQ(app.control()->cellText(seven, kArtikel), QStringLiteral("von drüben"));
    for (int row = 1; row < app.control()->gridRowCount(); ++row) {
        ASSERT_LE(app.control()->cellText(row - 1, kBestand).toInt(),
                  app.control()->cellText(row, kBestand).toInt());
    }
    const int activeRow = rowOfKey(app.grid, active);
    EXPECT_EQ(app.view.current.key, active);
    EXPECT_EQ(app.control()->cellText(activeRow, kArtikel), QStringLiteral("meins"));
    EXPECT_TRUE(app.grid.pending.hasChanges(active)) << "the user's change stays theirs";
    std::vector<qint64> nowSelected = idsOf(app, app.control()->selectedRows());
    std::sort(nowSelected.begin(), nowSelected.end());
    std::vector<qint64> wanted = selected;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(nowSelected, wanted);
    const int top = app.control()->gridModel()->storedRow(app.control()->topVisibleRow());
    EXPECT_EQ(app.control()->cellText(top, 0).toLongLong(), topId);
    EXPECT_TRUE(app.window->note().startsWith(QStringLiteral("Aktualisiert ")))
        << app.window->note().toStdString();
}

// The note of others' changes stands in a field of its own: the fields the status bar always shows
// stay there, with what they say, and follow the next click.
TEST(OthersChanges, TheNoteLeavesTheStatusFieldsShown) {
    AppFixture app(lagerRecords(20, 7));
    app.clickCell(2, kArtikel);
    app.window->show();
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'von drüben' WHERE ID = 5"));
    lookNow(app);
    ASSERT_TRUE(app.window->note().startsWith(QStringLiteral("Aktualisiert ")));
    const auto* bar = app.window->statusBar();
    EXPECT_TRUE(bar->currentMessage().isEmpty()) << "no message over the fields";
    QStringList shown;
    for (const QLabel* label : bar->findChildren<QLabel*>()) {
        if (label->isVisible()) shown << label->text();
    }
    for (int field = 0; field < 3; ++field)
        EXPECT_TRUE(shown.contains(app.status(field))) << app.status(field).toStdString();
    EXPECT_TRUE(shown.contains(app.window->note()));
    const QString before = app.status(0);
    app.clickCell(4, kArtikel);
    EXPECT_NE(app.status(0), before) << "the active cell's field follows the click";
    EXPECT_TRUE(bar->findChild<QLabel*>(QStringLiteral("statusNote"))->isVisible());
}

// An editor the user has not typed into holds nothing back: the other program's change shows, in
// its cell and in the editor, which opens again on the same cell. One with typed text keeps it,
// and the rows are read again once it is closed. A look that finds nothing new reads nothing.
TEST(OthersChanges, ShowInAnUntouchedEditorAndWaitForATypedOne) {
    AppFixture app(lagerRecords(20, 7));
    app.clickCell(2, kArtikel);
    app.clickButton(CMD_EDIT);
    ASSERT_TRUE(app.view.editorShown);
    app.database.exec(
        QStringLiteral("UPDATE Lager SET Artikel = 'von drüben' WHERE ID = 5;"
                       "UPDATE Lager SET Artikel = 'auch hier' WHERE ID = 3"));
    lookNow(app);
    EXPECT_EQ(app.control()->cellText(4, kArtikel), QStringLiteral("von drüben"));
    ASSERT_TRUE(app.view.editorShown);
    EXPECT_EQ(app.activeCell(), (CellRef{kArtikel, 2}));
    EXPECT_EQ(app.editedColumn(), kArtikel);
    EXPECT_EQ(qobject_cast<QLineEdit*>(app.editor())->text(), QStringLiteral("auch hier"));

    QTest::keyClicks(app.editor(), QStringLiteral("meins"));
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'zweimal' WHERE ID = 6"));
    lookNow(app);
    EXPECT_NE(app.control()->cellText(5, kArtikel), QStringLiteral("zweimal"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(app.editor())->text(), QStringLiteral("meins"));
    app.pressKey(Qt::Key_Escape);
    lookNow(app);
    EXPECT_EQ(app.control()->cellText(5, kArtikel), QStringLiteral("zweimal"));

    // No change since: the rows stay exactly as they are (a reload would replace the model's rows).
    app.control()->gridModel()->setCell(4, kArtikel, QStringLiteral("nur hier"));
    lookNow(app);
    EXPECT_EQ(app.control()->cellText(4, kArtikel), QStringLiteral("nur hier"));
}

}  // namespace
