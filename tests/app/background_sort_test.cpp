// A sort of many rows runs on a thread of its own while the window answers: the new order comes in
// one step, the active record stays active, a newer sort wins, and an order computed for other
// rows than the grid's is never put into it. The tests hold the thread until they let it go.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/record_flow.h"
#include "app/sort_commands.h"
#include "platform/desktop/event_queue.h"
#include "support/app_fixture.h"
#include "table/row_order_work.h"

namespace {

constexpr int kArtikel = 3;
constexpr int kBestand = 8;

const QString kRecords = kSchema + QStringLiteral(R"sql(
INSERT INTO Lager (ID, Artikel, Bestand) VALUES
 (1, 'Schraubendreher', 12), (2, 'Akku-Bohrschrauber', 3), (3, 'Straßenbesen', 20),
 (4, 'Äpfelkiste', 0), (5, 'Gießkanne', 4), (6, 'Handkurbel-Bohrmaschine', 1);
)sql");

// Every sort goes to the thread, which waits before its work until the test opens its gate: the
// n-th sort started (from 1) passes gate n. Declared after the program, so that the gates open
// before the program waits for its threads.
class HeldSorts {
  public:
    HeldSorts() : threadFrom_(RowOrderWork::threadFromRows) {
        RowOrderWork::threadFromRows = 0;
        RowOrderWork::beforeWork = [this] {
            std::unique_lock lock(mutex_);
            const int mine = ++started_;
            opened_.wait(lock, [this, mine] { return all_ || mine <= passable_; });
        };
    }
    ~HeldSorts() {
        openAll();
        RowOrderWork::beforeWork = {};
        RowOrderWork::threadFromRows = threadFrom_;
    }
    // Lets sorts up to the n-th pass.
    void open(int n) {
        const std::lock_guard lock(mutex_);
        passable_ = std::max(passable_, n);
        opened_.notify_all();
    }
    void openAll() {
        const std::lock_guard lock(mutex_);
        all_ = true;
        opened_.notify_all();
    }

  private:
    const int threadFrom_;
    std::mutex mutex_;
    std::condition_variable opened_;
    int started_ = 0;
    int passable_ = 0;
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
    while (app.loop.rowOrder.running())
        answerUntilWorkDone(app);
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
            EXPECT_TRUE(app.loop.rowOrder.running());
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

}  // namespace
