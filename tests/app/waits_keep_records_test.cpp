// Whatever holds a record while the program waits for the user (a content dialog, the delete
// question) holds the record itself: rows that arrive or move meanwhile cannot turn the user's
// change into a change of another record.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <chrono>
#include <functional>

#include "app/table_loading.h"
#include "dialogs/dialog_frame.h"
#include "picture_writers.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/event_queue.h"
#include "support/app_fixture.h"
#include "table/row_loading.h"
#include "table/row_order.h"

namespace {

constexpr int kRows = 5000;
constexpr int kBestand = 8;
constexpr qint64 kId = 11;

QWidget* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Editor")) return widget;
    }
    return nullptr;
}

// Once a dialog is open and its own loop has read the last row (the load's idle work goes on
// while it waits), and `ready` holds, `act` runs on the dialog window. A dialog still open after a
// minute is closed, so that a failing test ends.
class WhenAllRowsAreIn {
  public:
    WhenAllRowsAreIn(AppFixture& app, std::function<bool(QWidget*)> ready,
                     std::function<void(QWidget*)> act) {
        clock_.start();
        QObject::connect(&poll_, &QTimer::timeout, [this, &app, ready, act] {
            QWidget* dialog = openDialog();
            if (dialog && clock_.elapsed() > 60000) {
                ADD_FAILURE() << "the dialog did not end";
                postEvent({EventKind::CloseRequest, -1, dialog, {}, -1, -1});
                return;
            }
            if (acted_ || !dialog || (app.loop.load && app.loop.load->reading()) || !ready(dialog))
                return;
            acted_ = true;
            rowWhenIn = rowOfKey(app.grid, RecordKey::fromInteger(kId));
            act(dialog);
        });
        poll_.start(5);
    }

    int rowWhenIn = -1;

  private:
    QTimer poll_;
    QElapsedTimer clock_;
    bool acted_ = false;
};

struct DialogCase {
    const char* name;
    int column;
    std::function<bool(QWidget*)> ready;
    std::function<void(QWidget*)> act;
    const char* changed;  // the SQL that reads the change back
    QVariant expected;
};

class WaitsKeepRecords : public ::testing::Test {
  protected:
    WaitsKeepRecords() : app(lagerRecords(kRows, 101)) {}

    // Sorted by Bestand, then read again: the rows arrive in ID order and are sorted again once
    // the last one is in. ID 11 stands in row 10 meanwhile.
    void reloadSortedSlowly() {
        QTest::mouseClick(app.control()->horizontalHeader()->viewport(), Qt::LeftButton,
                          Qt::NoModifier, headerPoint(kBestand));
        app.runPending();
        ASSERT_EQ(app.grid.orderBy, QStringLiteral("Bestand"));
        app.finishLoads = false;
        app.clickButton(CMD_RELOAD);
        ASSERT_TRUE(app.loop.load);
        ASSERT_TRUE(app.loop.load->readFor(std::chrono::milliseconds(0)));
        ASSERT_EQ(rowOfKey(app.grid, RecordKey::fromInteger(kId)), kId - 1);
    }

    QPoint headerPoint(int column) const {
        QHeaderView* header = app.control()->horizontalHeader();
        return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->height() / 2};
    }

    // The stored values of every record but ID 11 that the change must not reach.
    QVariant othersChanged(const char* sql) const {
        return app.database.scalar(QString::fromLatin1(sql) +
                                   QStringLiteral(" AND ID <> %1").arg(kId));
    }

    AppFixture app;
};

TEST_F(WaitsKeepRecords, AContentDialogTakesOverIntoItsOwnRecordWhileRowsArrive) {
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("bild.png"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodePicture(samplePicture(8, 8, 1), PictureFormat::Png));
    }
    const auto trigger = [](QWidget* dialog, int command) {
        dialogButton(dialog, command)->trigger();
    };
    const auto always = [](QWidget*) { return true; };
    const DialogCase cases[] = {
        {"remark", 4, always,
         [trigger](QWidget* dialog) {
             dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Bemerkung"));
             trigger(dialog, CMD_TAKE_OVER);
         },
         "SELECT count(*) FROM Lager WHERE Bemerkung IS NOT NULL", 1},
        {"picture", 1, always,
         [trigger](QWidget* dialog) {
             trigger(dialog, CMD_LOAD_FILE);
             trigger(dialog, CMD_TAKE_OVER);
         },
         "SELECT count(*) FROM Lager WHERE Abbildung IS NOT NULL", 1},
        {"web address", 11,
         [](QWidget* dialog) {
             auto* view = dialog->findChild<QWebEngineView*>();
             return view && view->url() == QUrl(QStringLiteral("about:blank"));
         },
         [trigger](QWidget* dialog) { trigger(dialog, CMD_TAKE_OVER); },
         "SELECT count(*) FROM Lager WHERE WWW_Infos <> ''", 1},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFileAnswer file(picture);
        reloadSortedSlowly();
        app.clickCell(kId - 1, c.column);
        app.clickButton(CMD_EDIT);
        WhenAllRowsAreIn dialogAction(app, c.ready, c.act);
        app.clickCellButton();  // the dialog runs to its end in here

        EXPECT_EQ(openDialog(), nullptr);
        EXPECT_EQ(dialogAction.rowWhenIn, kId - 1) << "rows do not move under a dialog";
        EXPECT_FALSE(app.loop.load) << "once the dialog has ended the rows are sorted";
        EXPECT_NE(app.activeRow(), kId - 1);
        EXPECT_EQ(app.key(app.activeRow()), RecordKey::fromInteger(kId))
            << "the active cell follows its record";
        app.clickButton(CMD_EDIT);
        app.clickCell(0, 3);  // leaving the record writes it
        EXPECT_TRUE(app.messages.empty()) << app.messages.messages()[0].second.toStdString();
        EXPECT_EQ(app.database.scalar(QString::fromLatin1(c.changed) +
                                      QStringLiteral(" AND ID = %1").arg(kId)),
                  c.expected);
        EXPECT_EQ(othersChanged(c.changed), 0);
    }
}

// The question names one record; rows that move before it is answered do not make it delete
// another.
TEST_F(WaitsKeepRecords, TheDeleteQuestionDeletesTheRecordItAskedAbout) {
    reloadSortedSlowly();
    app.clickCell(kId - 1, 3);
    const QString described = app.control()->cellText(kId - 1, 3);
    QString asked;
    setQuestionHandler([&](const QString&, const QString& text, bool, Answer) {
        asked = text;
        // Meanwhile the rows move (as a load that ends would sort them).
        sortRows(app.grid, kBestand, true);
        return Answer::Yes;
    });
    app.clickButton(CMD_DELETE);
    setQuestionHandler({});
    EXPECT_TRUE(asked.contains(QStringLiteral("ID=%1").arg(kId))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(described));
    // The delete waits for the rest of the rows, which move again when they are in.
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager WHERE ID = %1").arg(kId)),
        1);
    while (loadSlice(app.loop)) {
    }
    app.runPending();
    EXPECT_FALSE(app.loop.load);
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager WHERE ID = %1").arg(kId)),
        0);
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")), kRows - 1);
    EXPECT_EQ(rowOfKey(app.grid, RecordKey::fromInteger(kId)), -1);
    EXPECT_EQ(app.control()->gridRowCount(), kRows - 1);
}

// A click or a key that moves the active cell names the record it was made on: rows that move
// before it is answered (the load ends and sorts them, another program's change is read) do not
// turn it into a visit, and an edit, of another record.
TEST_F(WaitsKeepRecords, AClickOrAKeyGoesToTheRecordItWasMadeOnThoughTheRowsMoveFirst) {
    constexpr int kArtikel = 3;
    struct Case {
        const char* name;
        std::function<void()> queue;  // makes the event without answering it
        bool recordGone;              // another program deletes the record meanwhile
    };
    const auto clickRow = [this](int row) {
        const QRect cell = app.control()->visualRect(
            app.control()->gridModel()->index(app.control()->shownPosition(row), kArtikel));
        QTest::mouseClick(app.control()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };
    const auto keyDownFromRowAbove = [this] {
        app.clickCell(kId - 2, kArtikel);
        QTest::keyClick(app.control(), Qt::Key_Down);
    };
    const Case cases[] = {
        {"click", [&] { clickRow(kId - 1); }, false},
        {"key", keyDownFromRowAbove, false},
        {"click on a record deleted meanwhile", [&] { clickRow(kId - 1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reloadSortedSlowly();
        app.clickCell(0, kArtikel);
        const RecordKey before = app.key(app.activeRow());
        c.queue();
        // Before the event is answered, the rows move.
        if (c.recordGone) {
            app.database.exec(QStringLiteral("DELETE FROM Lager WHERE ID = %1").arg(kId));
            startLoading(app.loop);
        }
        finishLoading(app.loop);
        ASSERT_NE(rowOfKey(app.grid, RecordKey::fromInteger(kId)), kId - 1);
        app.runPending();

        EXPECT_TRUE(app.messages.empty());
        const RecordKey active = app.key(app.activeRow());
        if (c.recordGone) {
            EXPECT_EQ(active, before) << "the click is dropped";
            continue;
        }
        EXPECT_EQ(active, RecordKey::fromInteger(kId));
        app.edit(app.activeRow(), kArtikel, QStringLiteral("Geklickt"));
        app.clickCell(app.activeRow() == 0 ? 1 : 0, kArtikel);  // leaving the record writes it
        EXPECT_EQ(
            app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = %1").arg(kId)),
            QStringLiteral("Geklickt"));
        EXPECT_EQ(app.database.scalar(
                      QStringLiteral("SELECT count(*) FROM Lager WHERE Artikel = 'Geklickt'")),
                  1);
    }
}

}  // namespace
