// Keys as in a spreadsheet, through the real grid and its editors: what is typed reaches the file
// as typed or is refused whole, an editor opened by a click, an arrow, Tab or Return replaces its
// text, a click into it places the caret, Left and Right pass every column, nothing typed while a
// write waits is lost, and blocks of cells go to and from the clipboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/record_flow.h"
#include "database/database.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/event_queue.h"
#include "support/app_fixture.h"

namespace {

constexpr int kZustand = 7;
constexpr int kBestand = 8;
constexpr int kEinzelpreis = 9;
constexpr int kBemerkung = 4;

// Calls a function for every event the application hands to any object while it lives.
class EventSpy : public QObject {
  public:
    explicit EventSpy(std::function<void()> seen) : seen_(std::move(seen)) {
        QApplication::instance()->installEventFilter(this);
    }
    ~EventSpy() override { QApplication::instance()->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent*) override {
        seen_();
        return false;
    }

  private:
    std::function<void()> seen_;
};

// The demo table's records, record 2 (row 1) holding 12 in Bestand.
QString records() {
    return lagerRecords(6) + QStringLiteral("UPDATE Lager SET Bestand = 12 WHERE ID = 2;");
}

void typeKeys(AppFixture& app, const char* text) {
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text));
    app.runPending();
}

// How an editor comes to Bestand of row 1 in edit mode.
using Opening = std::function<void(AppFixture&)>;

const Opening kClick = [](AppFixture& app) { app.clickCell(1, kBestand); };
const Opening kDown = [](AppFixture& app) {
    app.clickCell(0, kBestand);
    app.pressKey(Qt::Key_Down);
};
const Opening kTab = [](AppFixture& app) {
    app.clickCell(1, kZustand);
    app.pressKey(Qt::Key_Tab);
};
const Opening kReturn = [](AppFixture& app) {
    app.clickCell(1, kBestand);
    app.pressKey(Qt::Key_Escape);
    app.pressKey(Qt::Key_Return);
};
// No editor yet: the first character typed opens it.
const Opening kTypingOnTheCell = [](AppFixture& app) {
    app.clickCell(1, kBestand);
    app.pressKey(Qt::Key_Escape);
};
// A click into the open editor puts the caret where it was made, here after the last digit.
const Opening kClickIntoTheEditor = [](AppFixture& app) {
    app.clickCell(1, kBestand);
    QWidget* editor = app.editor();
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier,
                      QPoint(editor->width() - 3, editor->height() / 2));
    app.runPending();
};

TEST(SpreadsheetKeys, WhatIsTypedIsStoredAsTypedOrRefusedWhole) {
    struct Case {
        const char* how;
        Opening open;
        const char* typed;
        std::optional<qint64> stored;  // none: refused, the file keeps 12
    };
    const Case cases[] = {
        {"a click", kClick, "12,5", std::nullopt},
        {"a click", kClick, "1.234", 1234},
        {"a click", kClick, "-7", -7},
        {"a click", kClick, "sieben", std::nullopt},
        {"a click", kClick, "7", 7},
        {"Down", kDown, "7", 7},
        {"Tab", kTab, "7", 7},
        {"Return", kReturn, "7", 7},
        {"typing on the cell", kTypingOnTheCell, "1000007", 1000007},
        {"typing on the cell", kTypingOnTheCell, "12,5", std::nullopt},
        {"a click into the editor", kClickIntoTheEditor, "7", 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + ", typed " + c.typed);
        AppFixture app(records());
        app.clickCell(0, 3);
        app.clickButton(CMD_EDIT);
        c.open(app);
        typeKeys(app, c.typed);
        ASSERT_TRUE(app.view.editorShown);
        app.pressKey(Qt::Key_Return);
        if (c.stored) {
            EXPECT_TRUE(app.messages.empty()) << app.messages.messages()[0].second.toStdString();
            app.clickCell(4, 3);  // leaving the record writes it
            EXPECT_EQ(stored(app, 2, "Bestand").toLongLong(), *c.stored);
            continue;
        }
        ASSERT_EQ(app.messages.messages().size(), 1u);
        EXPECT_EQ(app.messages.messages()[0],
                  std::make_pair(QStringLiteral("Zahl ungültig"),
                                 QStringLiteral("'%1' ist in 'Bestand' keine ganze Zahl. Möglich: "
                                                "ganze Zahlen, auch mit Vorzeichen und "
                                                "Tausenderpunkten (1234, -7, 1.234)")
                                     .arg(QString::fromUtf8(c.typed))));
        auto* edit = qobject_cast<QLineEdit*>(app.editor());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed)) << "the entry stays as typed";
        EXPECT_EQ(app.control()->cellText(1, kBestand), QStringLiteral("12"));
        app.pressKey(Qt::Key_Escape);
        app.clickCell(4, 3);
        EXPECT_EQ(stored(app, 2, "Bestand").toLongLong(), 12);
    }
}

// In edit mode Left and Right reach every column once, over dialog columns and the key alike,
// and no box takes the keys meant for the grid; Pos1 and Ende go to the first and last column.
// Space on a dialog's column opens its dialog.
TEST(SpreadsheetKeys, LeftAndRightPassEveryColumnWithoutABox) {
    AppFixture app(records());
    app.clickCell(1, 1);
    app.clickButton(CMD_EDIT);
    std::vector<int> reached;
    for (int step = 0; step < 11; ++step) {
        app.pressKey(Qt::Key_Right);
        reached.push_back(app.activeColumn());
    }
    app.pressKey(Qt::Key_Right);  // the last column stays
    reached.push_back(app.activeColumn());
    for (int step = 0; step < 11; ++step) {
        app.pressKey(Qt::Key_Left);
        reached.push_back(app.activeColumn());
    }
    EXPECT_EQ(reached, (std::vector<int>{2,  3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11,
                                         10, 9, 8, 7, 6, 5, 4, 3, 2,  1,  0}));
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(app.activeRow(), 1);
    app.pressKey(Qt::Key_End);
    EXPECT_EQ(app.activeColumn(), 11);
    app.pressKey(Qt::Key_Home);
    EXPECT_EQ(app.activeColumn(), 0);
    EXPECT_TRUE(app.messages.empty());

    for (int step = 0; step < kBemerkung; ++step)
        app.pressKey(Qt::Key_Right);
    ASSERT_EQ(app.activeColumn(), kBemerkung);
    bool opened = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible() || !widget->findChild<QPlainTextEdit*>()) continue;
            opened = true;
            postEvent({EventKind::CloseRequest, -1, widget, {}, -1, -1, {}});
        }
    });
    closer.start(5);
    app.pressKey(Qt::Key_Space);  // the dialog runs in here until it is closed
    EXPECT_TRUE(opened);
    EXPECT_TRUE(app.messages.empty());
}

// Seven digits typed into a cell while another program holds the file locked (the write of the
// record just left waits for it), and then lets go: all seven reach the file, in their order.
TEST(SpreadsheetKeys, NothingTypedDuringALockWaitIsLost) {
    AppFixture app(records());
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    typeKeys(app, "neu");
    app.pressKey(Qt::Key_Return);  // record 1 now holds a change to write
    const std::unique_ptr<Database> other = dbOpen(app.database.path());
    ASSERT_TRUE(other);
    {
        Statement begin(*other, QStringLiteral("BEGIN EXCLUSIVE"));
        ASSERT_EQ(begin.step(), Statement::Step::Done);
    }
    // No event may be handled inside a statement: the window waits outside it.
    int insideStep = 0;
    EventSpy spy([&insideStep] {
        if (insideStatementStep()) ++insideStep;
    });
    bool waited = false;
    const BusyWaitObserver before = setBusyWaitObserver([&](bool waiting) {
        if (!waiting || waited) return;
        waited = true;
        // While the write waits the user types on; then the other program lets go.
        QTimer::singleShot(0, [&] {
            QTest::keyClicks(app.control(), QStringLiteral("1000007"));
            QTimer::singleShot(0, [&] {
                Statement commit(*other, QStringLiteral("COMMIT"));
                EXPECT_EQ(commit.step(), Statement::Step::Done);
            });
        });
    });
    app.clickCell(1, kBestand);  // leaves record 1: its write waits for the lock
    setBusyWaitObserver(before);
    EXPECT_TRUE(waited);
    EXPECT_EQ(insideStep, 0) << "events were handled inside a statement";
    auto* edit = qobject_cast<QLineEdit*>(app.editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("1000007"));
    app.pressKey(Qt::Key_Return);
    app.clickCell(4, 3);
    EXPECT_EQ(stored(app, 1, "Artikel").toString(), QStringLiteral("neu"));
    EXPECT_EQ(stored(app, 2, "Bestand").toLongLong(), 1000007);
    EXPECT_TRUE(app.messages.empty());
}

// A rectangle of 3 x 2 cells, selected with Umschalt and the arrows, copied and pasted three
// records further down: the file holds the same values there, and the rest is as it was.
TEST(SpreadsheetKeys, ABlockOfCellsIsCopiedAndPasted) {
    AppFixture app(lagerRecords(8) + QStringLiteral("UPDATE Lager SET Einzelpreis = ID * 1.25;"));
    app.clickCell(0, kBestand);
    QTest::keyClick(app.control(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(app.control(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(app.control(), Qt::Key_Down, Qt::ShiftModifier);
    app.runPending();
    app.sendCommand(CMD_COPY);
    QString expected;
    for (int row = 0; row < 3; ++row)
        expected += app.control()->cellText(row, kBestand) + QLatin1Char('\t') +
                    app.control()->cellText(row, kEinzelpreis) + QLatin1Char('\n');
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    // Every record but the three pasted into, as the file holds it.
    const auto others = [&app] {
        QString all;
        for (const auto& row : app.database.rows(QStringLiteral(
                 "SELECT ID, quote(Bestand), quote(Einzelpreis), quote(Artikel), quote(Zustand) "
                 "FROM Lager WHERE ID NOT IN (4, 5, 6) ORDER BY ID"))) {
            for (const QVariant& value : row)
                all += value.toString() + QLatin1Char('|');
        }
        return all;
    };
    const QString untouched = others();
    app.clickCell(3, kBestand);
    app.clickButton(CMD_EDIT);
    app.pressKey(Qt::Key_Escape);
    app.sendCommand(CMD_PASTE);
    app.sendCommand(CMD_SAVE_ALL);
    EXPECT_TRUE(app.messages.empty());
    for (int offset = 0; offset < 3; ++offset) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(stored(app, 4 + offset, "Bestand"), stored(app, 1 + offset, "Bestand"));
        EXPECT_EQ(stored(app, 4 + offset, "Einzelpreis"), stored(app, 1 + offset, "Einzelpreis"));
    }
    EXPECT_EQ(others(), untouched);
}

}  // namespace
