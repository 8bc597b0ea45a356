#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <chrono>

#include "app/event_loop.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/user_dialogs.h"
#include "support/app_fixture.h"
#include "support/recorders.h"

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
    const QString progress = app.window->note();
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
    EXPECT_EQ(app.window->note(), QString());
    EXPECT_FALSE(app.control()->viewport()->testAttribute(Qt::WA_SetCursor));
}

// What needs every row is noted while the rows arrive and runs once, after the last one: the
// window answers meanwhile, and a second sort replaces the first.
TEST(StreamedLoad, CommandsThatNeedEveryRowRunOnceAfterTheLoad) {
    AppFixture app(lagerRecords(kRows, 101));
    startSlowReload(app);
    int previews = 0;
    setPrintPreviewHandler([&](QPrinter&, const PaintPages&, const PreviewSwitch*) {
        ++previews;
        return false;
    });
    QuestionAnswer yes(Answer::Yes);

    app.clickCell(3, 0);
    app.sendCommand(CMD_DELETE);
    QComboBox* sortBox = app.window->sortBox();
    for (const char* column : {"Artikel", "Bestand"}) {
        const int index = sortBox->findText(QString::fromLatin1(column));
        sortBox->setCurrentIndex(index);
        emit sortBox->activated(index);
        app.runPending();
    }
    app.sendCommand(CMD_PRINT);
    ASSERT_TRUE(app.loop.load && app.loop.load->reading()) << "nothing waited for the rest";
    const QString status = app.window->note();
    for (const char* note : {"Gelöscht, sobald", "Sortiert, sobald", "Gedruckt, sobald"})
        EXPECT_TRUE(status.contains(QString::fromUtf8(note))) << status.toStdString();
    EXPECT_EQ(status.count(QStringLiteral("Sortiert")), 1) << status.toStdString();
    EXPECT_EQ(previews, 0);
    ASSERT_EQ(yes.asked().size(), 1U) << "the delete asks at once";

    // The window answers: a click moves the active cell while the commands wait.
    app.clickCell(7, 2);
    EXPECT_EQ(app.activeRow(), 7);
    EXPECT_EQ(app.activeColumn(), 2);

    while (loadSlice(app.loop)) {
    }
    app.runPending();
    EXPECT_FALSE(app.loop.load);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(yes.asked().size(), 1U);
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT COUNT(*) FROM Lager WHERE ID = 4")),
              QStringLiteral("0"));
    ASSERT_EQ(app.control()->gridRowCount(), kRows - 1);
    for (int row = 1; row < kRows - 1; ++row) {
        ASSERT_LE(app.control()->cellText(row - 1, 8).toInt(),
                  app.control()->cellText(row, 8).toInt());
    }
    EXPECT_EQ(app.window->note(), QString());
    // The record clicked during the load is still the active one, wherever the sort put it.
    EXPECT_EQ(app.control()->cellText(app.activeRow(), 0), QStringLiteral("8"));
    setPrintPreviewHandler({});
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
