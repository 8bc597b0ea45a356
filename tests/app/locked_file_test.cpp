#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTest>
#include <chrono>

#include "app/event_loop.h"
#include "binding/database.h"
#include "binding/grid_table.h"
#include "binding/row_loading.h"
#include "platform/desktop/command_numbers.h"
#include "platform/grid/grid_control.h"
#include "support/app_fixture.h"

// Another program holding the file locked never freezes the window: reads that the window would
// wait for are tried again later, and the user's clicks are answered meanwhile.
namespace {

constexpr int kRows = 3000;
// Far below the lock timeout of a write: the window did not wait for the lock.
constexpr qint64 kAnswersWithinMs = 500;

// A second connection that holds the file exclusively locked until released.
class OtherProgramsLock {
  public:
    explicit OtherProgramsLock(const QString& path) : db_(dbOpen(path)) {
        if (db_) exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    bool held() const { return held_; }
    void release() {
        if (held_) exec(QStringLiteral("ROLLBACK"));
        held_ = false;
    }

  private:
    void exec(const QString& sql) {
        Statement statement(*db_, sql);
        held_ = statement && statement.step() != Statement::Step::Error;
    }

    std::unique_ptr<Database> db_;
    bool held_ = false;
};

qint64 millisecondsFor(const std::function<void()>& action) {
    QElapsedTimer clock;
    clock.start();
    action();
    return clock.elapsed();
}

TEST(LockedFile, TheLoadWaitsForTheLockWhileTheWindowAnswers) {
    AppFixture app(lagerRecords(kRows, 101));
    OtherProgramsLock lock(app.database.path());
    ASSERT_TRUE(lock.held());
    app.finishLoads = false;
    EXPECT_LT(millisecondsFor([&] { app.clickButton(CMD_RELOAD); }), kAnswersWithinMs);
    ASSERT_TRUE(app.loop.load && app.loop.load->reading());
    EXPECT_TRUE(app.loop.load->waitingForLock());
    const QString status = app.window->statusBar()->currentMessage();
    EXPECT_TRUE(status.contains(QStringLiteral("gesperrt"))) << status.toStdString();

    // Slices give the window back at once, and the rows read before stay clickable.
    EXPECT_LT(millisecondsFor([&] { EXPECT_TRUE(loadSlice(app.loop)); }), kAnswersWithinMs);
    EXPECT_EQ(app.control()->gridRowCount(), kRows);
    EXPECT_LT(millisecondsFor([&] { app.clickCell(5, 3); }), kAnswersWithinMs);
    EXPECT_EQ(app.activeRow(), 5);
    EXPECT_TRUE(app.messages.empty());

    lock.release();
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'danach' WHERE ID = 1"));
    while (loadSlice(app.loop)) {
    }
    app.runPending();
    EXPECT_FALSE(app.loop.load);
    EXPECT_EQ(app.control()->gridRowCount(), kRows);
    EXPECT_EQ(app.control()->cellText(0, 3), QStringLiteral("danach"));
    EXPECT_TRUE(app.messages.empty());
}

// In edit mode going into a record reads it; under a lock the editor opens on what the grid shows
// and the record is read once the lock has gone, without a message and without a second wait.
TEST(LockedFile, ARecordEnteredUnderALockIsReadWhenTheLockGoes) {
    AppFixture app(lagerRecords(50, 7));
    app.clickCell(1, 3);
    app.clickButton(CMD_EDIT);
    ASSERT_TRUE(app.view.editMode);
    app.database.exec(QStringLiteral("UPDATE Lager SET Artikel = 'anderswo' WHERE ID = 9"));
    OtherProgramsLock lock(app.database.path());
    ASSERT_TRUE(lock.held());

    EXPECT_LT(millisecondsFor([&] { app.clickCell(8, 3); }), kAnswersWithinMs);
    EXPECT_EQ(app.activeRow(), 8);
    EXPECT_TRUE(app.view.editorShown);
    EXPECT_TRUE(app.messages.empty());
    EXPECT_NE(app.grid.contentKey, app.key(8)) << "nothing was read under the lock";
    EXPECT_NE(app.control()->cellText(8, 3), QStringLiteral("anderswo"));

    lock.release();
    // The look after the lock comes with the next pass of the loop.
    QElapsedTimer clock;
    clock.start();
    while (app.grid.contentKey != app.key(8) && clock.elapsed() < 5000) {
        QTest::qWait(20);
        app.runPending();
    }
    EXPECT_EQ(app.grid.contentKey, app.key(8));
    EXPECT_EQ(app.control()->cellText(8, 3), QStringLiteral("anderswo"));
    EXPECT_TRUE(app.messages.empty());
}

}  // namespace
