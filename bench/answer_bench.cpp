// How fast the window answers while it is busy: a click on a cell, a scroll step and opening the
// properties window, each while a table of 1,000,000 records loads, and again while another
// program holds the file locked; a Down key and a scroll step while the table is sorted in memory.
// The program's own window and main loop run as they do for a user; each action is due at a set
// time on a timer, and its delay runs from that time until the action took effect, so a slice the
// loop was busy with counts as the user would feel it.

#include <sqlite3.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "app/configuration.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/sort_commands.h"
#include "bench_grid.h"
#include "database/database.h"
#include "measuring.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/table_session.h"

static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

constexpr int kActionsPerKind = 7;
constexpr int kGapMs = 100;

struct Delays {
    std::vector<double> click, scroll, properties;
};

QWidget* propertiesWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QStringLiteral("columnProperties"))
            return widget;
    }
    return nullptr;
}

// The program's window on the file, its main loop run pass by pass by the benchmark.
class Program {
  public:
    explicit Program(const QString& path) {
        if (openDB(path, info_).outcome != OpenOutcome::Opened) {
            std::fprintf(stderr, "cannot open the database\n");
            std::exit(1);
        }
        grid_.model = &rows_;
        window_ = createMainWindow(kWindowLeft, kWindowTop, kWindowInnerWidth, kWindowInnerHeight,
                                   grid_, view_, QString::fromLatin1(kTableName), makeCellFont());
        defineConfiguredColumns(grid_, view_, info_, window_.get());
        window_->show();
        QApplication::processEvents();
    }

    EventLoopState& state() { return state_; }
    GridControl* grid() { return view_.gridControl; }
    bool loading() const { return state_.load != nullptr; }

    void start() { startEventLoop(state_); }
    bool waitingForLock() const { return state_.load && state_.load->waitingForLock(); }
    // One pass of the main loop, as runEventLoop makes it.
    void pass() {
        prepareWait(state_);
        answerEvent(state_, waitEvent());
    }
    // Passes until the load has ended and its rows are arranged.
    void finishLoad() {
        for (;;) {
            prepareWait(state_);
            if (!state_.load) return;
            answerEvent(state_, waitEvent());
        }
    }

  private:
    DBInfo info_;
    GridModel rows_;
    TableSession grid_;
    GridView view_;
    std::unique_ptr<MainWindow> window_;
    EventLoopState state_{info_, grid_, view_};
};

// The actions, one every kGapMs, each on a timer that is due at a known time. What takes effect
// at once in Qt (a scroll step) is timed where it is sent; a click when the loop has answered it;
// the properties window when it shows.
class Actions {
  public:
    Actions(Program& program, Delays& delays) : program_(program), delays_(delays) {}

    // Runs the loop until every action is done, or the load has ended when `whileLoading`.
    bool run(bool whileLoading) {
        clock_.start();
        for (int n = 0; n < 3 * kActionsPerKind; ++n)
            schedule(n, kGapMs * (n + 1));
        while (done_ < 3 * kActionsPerKind) {
            if (whileLoading && !program_.loading()) return false;
            program_.pass();
            checkClick();
        }
        return true;
    }

  private:
    void schedule(int n, int dueMs) {
        QTimer::singleShot(dueMs, Qt::PreciseTimer, &timers_, [this, n, dueMs] {
            switch (n % 3) {
                case 0:
                    click(n, dueMs);
                    break;
                case 1:
                    scroll(dueMs);
                    break;
                default:
                    openProperties(dueMs);
                    break;
            }
        });
    }

    double since(int dueMs) const { return static_cast<double>(clock_.elapsed() - dueMs); }

    void click(int n, int dueMs) {
        GridControl* grid = program_.grid();
        const int row = grid->rowAt(grid->viewport()->height() / 2) + n % 5;
        const QRect cell = grid->visualRect(grid->gridModel()->index(row, 1 + n % 4));
        clickDue_ = dueMs;
        clickColumn_ = 1 + n % 4;
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent mouse(
                type, cell.center(), grid->viewport()->mapToGlobal(cell.center()), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(grid->viewport(), &mouse);
        }
    }

    void checkClick() {
        if (clickDue_ < 0 || program_.state().view.current.col != clickColumn_) return;
        delays_.click.push_back(since(clickDue_));
        clickDue_ = -1;
        ++done_;
    }

    void scroll(int dueMs) {
        QScrollBar* bar = program_.grid()->verticalScrollBar();
        const int before = bar->value();
        QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), {}, {0, -120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(program_.grid()->viewport(), &wheel);
        if (bar->value() != before) delays_.scroll.push_back(since(dueMs));
        ++done_;
    }

    void openProperties(int dueMs) {
        // The window runs its own loop until it is closed: it is timed and closed from there.
        auto* look = new QTimer(&timers_);
        QObject::connect(look, &QTimer::timeout, [this, look, dueMs] {
            QWidget* shown = propertiesWindow();
            if (!shown) return;
            delays_.properties.push_back(since(dueMs));
            ++done_;
            look->deleteLater();
            postEvent({EventKind::CloseRequest, -1, shown, {}, -1, -1, {}});
        });
        look->start(1);
        postEvent({EventKind::Command, CMD_PROPERTIES, nullptr, {}, -1, -1, {}});
    }

    // Owns the timers, so that none outlives the run.
    QObject timers_;
    Program& program_;
    Delays& delays_;
    QElapsedTimer clock_;
    int done_ = 0;
    int clickDue_ = -1;
    int clickColumn_ = -1;
};

// While a sort runs on its thread: a Down key and a scroll step in turn, one every 37 ms from
// the sort's start until it has come into the grid. The Down key took effect when the loop made
// the next record active; a scroll step where it is sent.
class SortActions {
  public:
    SortActions(Program& program, Delays& delays) : program_(program), delays_(delays) {}

    // The sort's time, from its start until its order is in the grid.
    double run(int column) {
        // The first action is due as the sort starts (the user presses on at once): its delay
        // holds what the sort's start takes on the main thread.
        clock_.start();
        sorting_ = true;
        schedule(0);
        sortBy(program_.state(), column, false);
        sorting_ = program_.state().sorting.work.running();
        while (sorting_ || keyDue_ >= 0 || pending_) {
            program_.pass();
            checkKey();
            if (sorting_ && !program_.state().sorting.work.running()) {
                sorting_ = false;
                sortTook_ = static_cast<double>(clock_.elapsed()) / 1000.0;
            }
        }
        return sorting_ ? 0.0 : sortTook_;
    }

  private:
    void schedule(int n) {
        // Not a divisor of the frame or timer periods: the actions fall into every phase.
        constexpr int kSortGapMs = 37;
        const int dueMs = kSortGapMs * n;
        pending_ = true;
        QTimer::singleShot(std::max<qint64>(0, dueMs - clock_.elapsed()), Qt::PreciseTimer,
                           &timers_, [this, n, dueMs] {
                               pending_ = false;
                               if (n % 2 == 0) {
                                   down(dueMs);
                               } else {
                                   scroll(dueMs);
                               }
                               // Actions go on while the sort runs, and one more after its end.
                               if (sorting_) schedule(n + 1);
                               // The loop looks at what happened once it has an event to answer.
                               postEvent({EventKind::WorkDone, -1, nullptr, {}, -1, -1, {}});
                           });
    }

    double since(int dueMs) const { return static_cast<double>(clock_.elapsed() - dueMs); }

    void down(int dueMs) {
        if (keyDue_ >= 0) return;  // the one before has not taken effect yet
        keyFrom_ = program_.state().view.current.key;
        keyDue_ = dueMs;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(program_.grid(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(program_.grid(), &release);
    }

    void checkKey() {
        if (keyDue_ < 0 || program_.state().view.current.key == keyFrom_) return;
        delays_.click.push_back(since(keyDue_));
        keyDue_ = -1;
    }

    void scroll(int dueMs) {
        QScrollBar* bar = program_.grid()->verticalScrollBar();
        const int before = bar->value();
        QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), {}, {0, -120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(program_.grid()->viewport(), &wheel);
        if (bar->value() != before) delays_.scroll.push_back(since(dueMs));
    }

    QObject timers_;
    Program& program_;
    Delays& delays_;
    QElapsedTimer clock_;
    bool sorting_ = false;
    bool pending_ = false;
    double sortTook_ = 0;
    std::optional<RecordKey> keyFrom_;
    int keyDue_ = -1;
};

int columnNamed(EventLoopState& state, const char* name) {
    const auto& columns = state.grid.schema().columns;
    for (int k = 0; k < static_cast<int>(columns.size()); ++k) {
        if (columns[static_cast<std::size_t>(k)].ColName == QLatin1String(name)) return k;
    }
    return -1;
}

void report(const char* what, const Delays& delays) {
    const auto worst = [](const std::vector<double>& v) {
        return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end());
    };
    std::printf("%-28s %10.1f %10.1f %10.1f %10.1f %12.1f %12.1f\n", what, median(delays.click),
                worst(delays.click), median(delays.scroll), worst(delays.scroll),
                median(delays.properties), worst(delays.properties));
    std::fflush(stdout);
}

// Another connection that holds the file exclusively locked while it lives.
class ExclusiveLock {
  public:
    explicit ExclusiveLock(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ExclusiveLock() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool held() const { return held_; }

  private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initResources();
    int rows = 1000000;
    for (int k = 1; k + 1 < argc; ++k) {
        if (QByteArray(argv[k]) == "--rows") rows = QByteArray(argv[k + 1]).toInt();
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("DemoDB4.sqlite3"));
    if (!writeDemoDatabase(path, rows)) {
        std::fprintf(stderr, "the demo tool failed\n");
        return 1;
    }
    std::printf("%d records; delays in ms from when each action was due until it took effect\n",
                rows);
    std::printf("%-28s %10s %10s %10s %10s %12s %12s\n", "while", "click", "worst", "scroll",
                "worst", "properties", "worst");
    Program program(path);
    {
        Delays delays;
        program.start();
        Actions actions(program, delays);
        if (!actions.run(true))
            std::printf("(the load ended before all actions were done: %zu clicks)\n",
                        delays.click.size());
        report("the table loads", delays);
        program.finishLoad();
    }
    {
        ExclusiveLock lock(path);
        if (!lock.held()) {
            std::fprintf(stderr, "no lock on the file\n");
            return 1;
        }
        Delays delays;
        Actions actions(program, delays);
        actions.run(false);
        report("another program locks", delays);
    }
    {
        // F5 while the file is locked: the load waits for the lock and the window answers.
        ExclusiveLock lock(path);
        Delays delays;
        postEvent({EventKind::Command, CMD_RELOAD, nullptr, {}, -1, -1, {}});
        program.pass();
        Actions actions(program, delays);
        actions.run(false);
        report("a load waits for a lock", delays);
    }
    program.finishLoad();
    // Sorts in memory: the Down key's delays stand in the click columns.
    std::printf("%-28s %10s %10s %10s %10s %12s\n", "while", "Down key", "worst", "scroll", "worst",
                "sort [s]");
    for (const char* column : {"Artikel", "Einzelpreis"}) {
        Delays delays;
        SortActions actions(program, delays);
        const double took = actions.run(columnNamed(program.state(), column));
        const auto worst = [](const std::vector<double>& v) {
            return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end());
        };
        const QByteArray what = QByteArray("a sort by ") + column + " runs";
        std::printf("%-28s %10.1f %10.1f %10.1f %10.1f %12.2f\n", what.constData(),
                    median(delays.click), worst(delays.click), median(delays.scroll),
                    worst(delays.scroll), took);
        std::fflush(stdout);
    }
    return 0;
}
