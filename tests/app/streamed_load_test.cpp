#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <chrono>

#include "app/event_loop.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

// A table loads in slices while the window answers: rows arrive in their order, the loaded ones
// can be clicked and edited, and what needs every row waits for the rest.
namespace {

constexpr int kRows = 5000;

// A reload whose rows the test hands out itself, a few at a time.
void startSlowReload(AppFixture& app) {
    app.finishLoads = false;
    app.clickButton(CMD_RELOAD);
    ASSERT_TRUE(app.loop.load);
    // One look at the clock after the first rows: the smallest slice there is.
    ASSERT_TRUE(app.loop.load->readFor(std::chrono::milliseconds(0)));
}

TEST(StreamedLoad, RowsArriveInOrderAndTheLoadedOnesCanBeEdited) {
    AppFixture app(lagerRecords(kRows, 101));
    startSlowReload(app);
    const int shown = app.control()->gridRowCount();
    EXPECT_GT(shown, 20);
    EXPECT_LT(shown, kRows);
    const QString progress = app.window->statusBar()->currentMessage();
    EXPECT_TRUE(progress.startsWith(QStringLiteral("Lade "))) << progress.toStdString();
    EXPECT_TRUE(progress.endsWith(QStringLiteral(" von 5.000 Datensätzen")))
        << progress.toStdString();
    EXPECT_EQ(app.control()->viewport()->cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(app.window->testAttribute(Qt::WA_SetCursor)) << "only the grid is busy";

    // A record already there is clicked, edited and left while the rest still loads.
    app.clickCell(10, 3);
    app.clickButton(CMD_EDIT);
    auto* edit = qobject_cast<QLineEdit*>(app.view.editor);
    ASSERT_TRUE(edit && edit->isVisible());
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("neu"));
    app.pressKey(Qt::Key_Return);
    app.clickCell(12, 3);
    EXPECT_TRUE(app.loop.load) << "the load still runs";
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 11")),
              QStringLiteral("neu"));

    while (loadSlice(app.loop)) {
    }
    // The main loop arranges the rows before it waits again, but not under an open editor.
    app.runPending();
    EXPECT_TRUE(app.loop.load);
    app.pressKey(Qt::Key_Escape);
    EXPECT_FALSE(app.loop.load);
    ASSERT_EQ(app.control()->gridRowCount(), kRows);
    for (int row = 0; row < kRows; ++row)
        ASSERT_EQ(app.control()->cellText(row, 0), QString::number(row + 1));
    EXPECT_EQ(app.control()->cellText(10, 3), QStringLiteral("neu"));
    EXPECT_EQ(app.window->statusBar()->currentMessage(), QString());
    EXPECT_FALSE(app.control()->viewport()->testAttribute(Qt::WA_SetCursor));
}

// What needs every row waits for them: a sort, printing, a new record.
TEST(StreamedLoad, ASortDuringTheLoadWaitsForTheRest) {
    AppFixture app(lagerRecords(kRows, 101));
    startSlowReload(app);
    QComboBox* sortBox = app.window->sortBox();
    const int bestand = sortBox->findText(QStringLiteral("Bestand"));
    sortBox->setCurrentIndex(bestand);
    emit sortBox->activated(bestand);
    app.runPending();
    EXPECT_FALSE(app.loop.load);
    ASSERT_EQ(app.control()->gridRowCount(), kRows);
    for (int row = 1; row < kRows; ++row) {
        ASSERT_LE(app.control()->cellText(row - 1, 8).toInt(),
                  app.control()->cellText(row, 8).toInt());
    }
}

// Reload during a load starts over: the table is never shown half old and half new.
TEST(StreamedLoad, AReloadDuringTheLoadStartsOver) {
    AppFixture app(lagerRecords(kRows, 101));
    startSlowReload(app);
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'anders' WHERE ID = 1"));
    app.clickButton(CMD_RELOAD);
    ASSERT_TRUE(app.loop.load);
    EXPECT_LT(app.control()->gridRowCount(), 100) << "the rows of the first load are gone";
    while (loadSlice(app.loop)) {
    }
    EXPECT_EQ(app.control()->gridRowCount(), kRows);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("anders"));
}

TEST(StreamedLoad, ClosingDuringTheLoadEndsAtOnce) {
    AppFixture app(lagerRecords(kRows, 101));
    startSlowReload(app);
    answerEvent(app.loop, {EventKind::CloseRequest, -1, app.window.get(), {}});
    EXPECT_TRUE(app.loop.ended);
    EXPECT_LT(app.control()->gridRowCount(), kRows) << "nothing more was read first";
}

}  // namespace
