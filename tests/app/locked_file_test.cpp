#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "app/event_loop.h"
#include "database/database.h"
#include "dialogs/dialog_frame.h"
#include "formats/remark_text.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "support/app_fixture.h"
#include "table/row_loading.h"
#include "table/table_session.h"

// Another program holding the file locked never freezes the window: reads that the window would
// wait for are tried again later, and the user's clicks are answered meanwhile.
namespace {

constexpr int kRows = 3000;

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

// Whether the action kept the window waiting for the lock: every such wait tells the busy
// observer, the brief looks that are tried again later do not.
bool waitsForTheLock(const std::function<void()>& action) {
    bool waited = false;
    const BusyWaitObserver before = setBusyWaitObserver([&](bool waiting) { waited |= waiting; });
    action();
    setBusyWaitObserver(before);
    return waited;
}

TEST(LockedFile, TheLoadWaitsForTheLockWhileTheWindowAnswers) {
    AppFixture app(lagerRecords(kRows, 101));
    OtherProgramsLock lock(app.database.path());
    ASSERT_TRUE(lock.held());
    app.finishLoads = false;
    EXPECT_FALSE(waitsForTheLock([&] { app.clickButton(CMD_RELOAD); }));
    ASSERT_TRUE(app.loop.load && app.loop.load->reading());
    EXPECT_TRUE(app.loop.load->waitingForLock());
    const QString status = app.window->note();
    EXPECT_TRUE(status.contains(QStringLiteral("gesperrt"))) << status.toStdString();

    // Slices give the window back at once, and the rows read before stay clickable.
    EXPECT_FALSE(waitsForTheLock([&] { EXPECT_TRUE(loadSlice(app.loop)); }));
    EXPECT_EQ(app.control()->gridRowCount(), kRows);
    EXPECT_FALSE(waitsForTheLock([&] { app.clickCell(5, 3); }));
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

    EXPECT_FALSE(waitsForTheLock([&] { app.clickCell(8, 3); }));
    EXPECT_EQ(app.activeRow(), 8);
    EXPECT_TRUE(app.view.editorShown);
    EXPECT_TRUE(app.messages.empty());
    EXPECT_NE(app.grid.contentKey, app.key(8)) << "nothing was read under the lock";
    EXPECT_NE(app.control()->cellText(8, 3), QStringLiteral("anderswo"));

    lock.release();
    // The look after the lock comes with a pass of the loop that its timer starts.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            app.runPending();
            return app.grid.contentKey == app.key(8);
        },
        60000));
    EXPECT_EQ(app.grid.contentKey, app.key(8));
    EXPECT_EQ(app.control()->cellText(8, 3), QStringLiteral("anderswo"));
    EXPECT_TRUE(app.messages.empty());
}

// The remark button of a record entered under a lock reads the record then, waiting for the lock
// as a write does: the dialog shows the stored text, not an empty one, and no message.
TEST(LockedFile, ARemarkOpenedUnderALockIsReadForItsDialog) {
    AppFixture app(lagerRecords(50, 7));
    app.database.exec(
        QStringLiteral("UPDATE Lager SET Bemerkung = X'%1' WHERE ID = 9")
            .arg(QString::fromLatin1(textToBuffer(QStringLiteral("gespeichert")).toHex())));
    app.clickCell(1, 4);
    app.clickButton(CMD_EDIT);
    OtherProgramsLock lock(app.database.path());
    ASSERT_TRUE(lock.held());
    app.clickCell(8, 4);
    ASSERT_NE(app.grid.contentKey, app.key(8)) << "nothing was read under the lock";

    // The other program lets go once the read waits for it.
    bool waited = false;
    const BusyWaitObserver before = setBusyWaitObserver([&](bool waiting) {
        if (waiting && !waited) {
            waited = true;
            lock.release();
        }
    });
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* editor = widget->isVisible() ? widget->findChild<QPlainTextEdit*>() : nullptr;
            if (!editor) continue;
            shown = editor->toPlainText();
            postEvent({EventKind::CloseRequest, -1, widget, {}, -1, -1, {}});
        }
    });
    poll.start(5);
    app.clickCellButton();  // the dialog runs to its end in here
    setBusyWaitObserver(before);

    EXPECT_TRUE(waited);
    EXPECT_EQ(shown, QStringLiteral("gespeichert"));
    EXPECT_EQ(app.grid.contentKey, app.key(8));
    EXPECT_TRUE(app.messages.empty()) << app.messages.messages()[0].second.toStdString();
}

}  // namespace
