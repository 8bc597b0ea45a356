// Sorts and filters of many rows run on a thread of their own while the window answers: the new
// order or the rows kept come in one step, the active record stays active, a newer request wins,
// and what was found for other rows than the grid's is never put into it. The tests hold the
// thread until they let it go.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include <QLineEdit>
#include <QTest>

#include "app/find_filter_commands.h"
#include "app/record_flow.h"
#include "app/sort_commands.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/event_queue.h"
#include "support/app_fixture.h"
#include "table/rows_work.h"

namespace {

constexpr int kArtikel = 3;
constexpr int kBestand = 8;

const QString kRecords = kSchema + QStringLiteral(R"sql(
INSERT INTO Lager (ID, Artikel, Bestand) VALUES
 (1, 'Schraubendreher', 12), (2, 'Akku-Bohrschrauber', 3), (3, 'Straßenbesen', 20),
 (4, 'Äpfelkiste', 0), (5, 'Gießkanne', 4), (6, 'Handkurbel-Bohrmaschine', 1);
)sql");

// Every sort and filter goes to the thread, which waits before its work until the test opens its
// gate: the n-th one started (from 1) passes gate n. Declared after the program, so that the gates
// open before the program waits for its threads.
class HeldSorts {
  public:
    HeldSorts()
        : sortFrom_(RunningSort::threadFromRows), filterFrom_(RunningFilter::threadFromRows) {
        RunningSort::threadFromRows = 0;
        RunningFilter::threadFromRows = 0;
        RowsWork::beforeWork = [this] {
            std::unique_lock lock(mutex_);
            const int mine = ++started_;
            arrived_.notify_all();
            opened_.wait(lock, [this, mine] { return all_ || open_.contains(mine); });
        };
    }
    ~HeldSorts() {
        openAll();
        RowsWork::beforeWork = {};
        RunningSort::threadFromRows = sortFrom_;
        RunningFilter::threadFromRows = filterFrom_;
    }
    // Waits until n threads wait at their gates: a test that starts another one after this knows
    // which gate is whose.
    void waitArrived(int n) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this, n] { return started_ >= n; });
    }
    // Lets the n-th pass.
    void open(int n) {
        const std::lock_guard lock(mutex_);
        open_.insert(n);
        opened_.notify_all();
    }
    void openAll() {
        const std::lock_guard lock(mutex_);
        all_ = true;
        opened_.notify_all();
    }

  private:
    const int sortFrom_;
    const int filterFrom_;
    std::mutex mutex_;
    std::condition_variable opened_;
    std::condition_variable arrived_;
    int started_ = 0;
    std::set<int> open_;
    bool all_ = false;
};

// Answers events as the main loop does until a sort thread reports its end.
void answerUntilWorkDone(AppFixture& app) {
    for (;;) {
        const Event event = waitEvent();
        answerEvent(app.loop, event);
        prepareWait(app.loop);
        if (event.kind == EventKind::WorkDone) return;
    }
}

void answerUntilSorted(AppFixture& app) {
    while (app.loop.sorting.work.running())
        answerUntilWorkDone(app);
}

void answerUntilFiltered(AppFixture& app) {
    while (app.loop.filtering.work.running())
        answerUntilWorkDone(app);
}

void typeFilter(AppFixture& app, int column, const QString& text) {
    auto* field = qobject_cast<QLineEdit*>(app.control()->filterHeader()->field(column));
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    app.runPending();
}

QList<qint64> rowIds(const AppFixture& app) {
    QList<qint64> ids;
    for (int row = 0; row < app.grid.model->rowCount(); ++row)
        ids << app.key(app.grid.model->storedRow(row)).integer;
    return ids;
}

qint64 activeId(const AppFixture& app) {
    return app.activeRow() < 0 ? -1 : app.key(app.activeRow()).integer;
}

TEST(BackgroundSort, WindowAnswersMeanwhileAndTheActiveRecordStaysActive) {
    AppFixture app(kRecords);
    HeldSorts held;
    app.clickCell(1, kBestand);  // ID 2
    sortBy(app.loop, kArtikel, false);
    app.runPending();

    // The rows stand as they stood while the sort runs; the window says so and takes keys.
    EXPECT_EQ(rowIds(app), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(app.window->note(), QStringLiteral("Sortiere …"));
    app.pressKey(Qt::Key_Down);
    EXPECT_EQ(activeId(app), 3);

    held.openAll();
    answerUntilSorted(app);
    EXPECT_EQ(rowIds(app), (QList<qint64>{2, 4, 5, 6, 1, 3}));
    EXPECT_EQ(activeId(app), 3) << "the record moved to, not the row it stood in";
    EXPECT_EQ(app.activeRow(), 5);
    EXPECT_EQ(app.activeColumn(), kBestand);
    EXPECT_EQ(app.control()->currentIndex().row(), 5);
    EXPECT_EQ(app.window->note(), QString());
}

TEST(BackgroundSort, ANewerSortWinsWhicheverEndsFirst) {
    for (const bool olderEndsLast : {true, false}) {
        SCOPED_TRACE(olderEndsLast ? "older ends last" : "older ends first");
        AppFixture app(kRecords);
        HeldSorts held;
        sortBy(app.loop, kArtikel, false);
        held.waitArrived(1);
        sortBy(app.loop, kBestand, true);
        app.runPending();
        if (olderEndsLast) {
            held.open(2);
            answerUntilSorted(app);
            EXPECT_EQ(rowIds(app), (QList<qint64>{3, 1, 5, 2, 6, 4}));
            held.open(1);
            answerUntilWorkDone(app);  // the older thread's end
        } else {
            held.open(1);
            answerUntilWorkDone(app);
            EXPECT_TRUE(app.loop.sorting.work.running());
            EXPECT_EQ(rowIds(app), (QList<qint64>{1, 2, 3, 4, 5, 6}));
            held.open(2);
            answerUntilSorted(app);
        }
        EXPECT_EQ(rowIds(app), (QList<qint64>{3, 1, 5, 2, 6, 4}));
        EXPECT_EQ(app.grid.orderBy, QStringLiteral("Bestand"));
    }
}

TEST(BackgroundSort, RowsThatCameOrWentMeanwhileAreSortedAgain) {
    AppFixture app(kRecords);
    HeldSorts held;
    app.clickCell(4, kArtikel);  // ID 5, Gießkanne
    sortBy(app.loop, kBestand, false);
    app.runPending();
    // Another program's changes, as the watch puts them into the grid: ID 3 deleted, ID 7 new.
    app.grid.model->removeRowAt(2);
    std::vector<CellValue> cells(static_cast<std::size_t>(app.grid.model->columnCount()));
    cells[0] = CellValue::ofInteger(7);
    cells[kArtikel] = CellValue("Zange");
    cells[kBestand] = CellValue::ofInteger(2);
    std::string key;
    RecordKey::fromInteger(7).encode(key);
    app.grid.model->appendRow(cells, key);
    app.runPending();

    held.openAll();
    answerUntilSorted(app);
    EXPECT_EQ(rowIds(app), (QList<qint64>{4, 6, 7, 2, 5, 1}));
    EXPECT_EQ(activeId(app), 5);
    EXPECT_EQ(app.activeColumn(), kArtikel);
}

TEST(BackgroundSort, AChangeTypedMeanwhileStaysWithItsRecord) {
    AppFixture app(kRecords);
    HeldSorts held;
    sortBy(app.loop, kArtikel, false);
    app.runPending();
    app.edit(0, kBestand, QStringLiteral("99"));  // ID 1, still in the first row
    app.runPending();

    held.openAll();
    answerUntilSorted(app);
    const int row = rowOfKey(app.grid, RecordKey::fromInteger(1));
    EXPECT_EQ(row, 4);
    EXPECT_TRUE(app.changed(row));
    EXPECT_EQ(app.grid.model->cellText(row, kBestand), QStringLiteral("99"));
    EXPECT_TRUE(app.save(row));
    EXPECT_EQ(stored(app, 1, "Bestand").toInt(), 99);
}

TEST(BackgroundFilter, WindowAnswersMeanwhileAndTheActiveRecordStaysActive) {
    AppFixture app(kRecords);
    app.sendCommand(CMD_FILTER);
    HeldSorts held;
    app.clickCell(1, kBestand);  // ID 2
    typeFilter(app, kArtikel, QStringLiteral("sch"));
    EXPECT_EQ(rowIds(app), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(app.window->note(), QStringLiteral("Filtere …"));
    app.clickCell(5, kBestand);  // ID 6
    EXPECT_EQ(activeId(app), 6);

    held.openAll();
    answerUntilFiltered(app);
    EXPECT_EQ(rowIds(app), (QList<qint64>{1, 2, 6}));
    EXPECT_EQ(activeId(app), 6);
    EXPECT_EQ(app.activeColumn(), kBestand);
    EXPECT_EQ(app.control()->currentIndex().row(), 2);
    EXPECT_EQ(app.window->note(), QString());
}

TEST(BackgroundFilter, ANewerFilterOrNoneWins) {
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "filter row switched off" : "typed on");
        AppFixture app(kRecords);
        app.sendCommand(CMD_FILTER);
        HeldSorts held;
        typeFilter(app, kArtikel, QStringLiteral("sch"));
        held.waitArrived(1);
        if (cleared) {
            app.sendCommand(CMD_FILTER);
        } else {
            typeFilter(app, kArtikel, QStringLiteral("schr"));
            held.open(2);
            answerUntilFiltered(app);
        }
        held.open(1);
        answerUntilWorkDone(app);  // the older thread's end
        EXPECT_EQ(rowIds(app), cleared ? (QList<qint64>{1, 2, 3, 4, 5, 6}) : (QList<qint64>{1, 2}));
        EXPECT_FALSE(app.loop.filtering.work.running());
    }
}

TEST(BackgroundFilter, CellsChangedMeanwhileAreFilteredAgain) {
    AppFixture app(kRecords);
    app.sendCommand(CMD_FILTER);
    HeldSorts held;
    typeFilter(app, kArtikel, QStringLiteral("sch"));
    app.edit(2, kArtikel, QStringLiteral("Schere"));  // ID 3, Straßenbesen before
    app.runPending();

    held.openAll();
    answerUntilFiltered(app);
    EXPECT_EQ(rowIds(app), (QList<qint64>{1, 2, 3, 6}));
}

}  // namespace
