// Another desk's change on a large server table: the program's window on the table "Lager" of a
// PostgreSQL server, loaded whole, while another connection changes one record, adds one and
// deletes one. For each change: the time from its commit until the window's model shows it, and
// the processor time the whole process (all its threads) used meanwhile. The program's main loop
// runs as it does for a user, waiting for its events; it looks for others' notices about once a
// second. A table with fewer records than asked for is filled with the demo tool first. The
// server comes from --uri, or from libpq's environment (PGHOST, PGUSER, ...).

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "app/configuration.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/view_choices.h"
#include "database/database.h"
#include "database/postgres/pg_connection.h"
#include "database/record_key.h"
#include "measuring.h"
#include "pg_demo_table.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "table/row_loading.h"
#include "table/row_order.h"
#include "table/table_session.h"

static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

constexpr int kArtikel = 3;
// A change not shown by then counts as never shown.
constexpr int kGiveUpMs = 30000;

struct Options {
    QString uri = QStringLiteral("postgresql://");
    long long rows = 10000000;
    int runs = 3;
    // The grid sorted by this column before the changes; empty: the table's own order.
    QString sortColumn;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string_view value = argv[++i];
        const auto number = [&](auto& out) {
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), out);
            return error == std::errc() && end == value.data() + value.size();
        };
        const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        if (name == "--uri") {
            options.uri = text;
        } else if (name == "--rows") {
            if (!number(options.rows) || options.rows < 1) return false;
        } else if (name == "--runs") {
            if (!number(options.runs) || options.runs < 1) return false;
        } else if (name == "--sort") {
            options.sortColumn = text;
        } else {
            return false;
        }
    }
    return true;
}

// The program's window on the server's table, its main loop run pass by pass by the benchmark.
class Program {
  public:
    explicit Program(const QString& uri) {
        if (openDB(uri, info_).outcome != OpenOutcome::Opened) {
            std::fprintf(stderr, "pg_notice_bench: cannot open %s\n", qPrintable(uri));
            std::exit(1);
        }
        grid_.model = &rows_;
        window_ = createMainWindow(kWindowLeft, kWindowTop, kWindowInnerWidth, kWindowInnerHeight,
                                   grid_, view_, QString::fromLatin1(kTableName), makeCellFont());
        defineConfiguredColumns(grid_, view_, info_, window_.get());
        window_->show();
        QApplication::processEvents();
        startEventLoop(state_);
        for (;;) {
            prepareWait(state_);
            if (!state_.load) break;
            answerEvent(state_, waitEvent());
        }
    }

    TableSession& grid() { return grid_; }
    GridModel& rows() { return rows_; }

    // Passes of the main loop, each waiting for its event as the program does, until `shown`
    // holds once the pass has prepared its wait (where others' changes are read); false when it
    // did not within kGiveUpMs.
    bool runUntil(const std::function<bool()>& shown) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            prepareWait(state_);
            if (shown()) return true;
            if (waited.elapsed() > kGiveUpMs) return false;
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

struct Figures {
    std::vector<double> shown, cpu;
};

// Runs the other desk's statement and the program's main loop until `shown` holds; the time
// and processor time from the commit on.
bool measure(Program& program, PgConnection& otherDesk, const QString& sql,
             const std::vector<DbValue>& values, const std::function<bool()>& shown,
             Figures& figures) {
    const PgResult done = otherDesk.exec(sql, values);
    if (!done.ok()) {
        std::fprintf(stderr, "pg_notice_bench: %s\n", qPrintable(otherDesk.lastError().text()));
        return false;
    }
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    if (!program.runUntil(shown)) {
        std::fprintf(stderr, "pg_notice_bench: the change was not shown within %d s\n",
                     kGiveUpMs / 1000);
        return false;
    }
    figures.shown.push_back(seconds(clock));
    figures.cpu.push_back(processCpuSeconds() - cpuBefore);
    return true;
}

void report(const char* what, const Figures& figures) {
    std::printf("  %-8s shown after %6.3f s (worst %6.3f s)   processor %7.4f s (worst %7.4f s)\n",
                what, median(figures.shown),
                *std::max_element(figures.shown.begin(), figures.shown.end()), median(figures.cpu),
                *std::max_element(figures.cpu.begin(), figures.cpu.end()));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: pg_notice_bench [--uri URI] [--rows N] [--runs R] [--sort COLUMN]\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initResources();

    QString error;
    const auto otherDesk = PgConnection::open(options.uri, &error);
    if (!otherDesk) {
        std::fprintf(stderr, "pg_notice_bench: %s\n", qPrintable(error));
        return 1;
    }
    if (inventoryRows(*otherDesk) < options.rows && !fillInventory(options.uri, options.rows)) {
        std::fprintf(stderr, "pg_notice_bench: the demo tool could not fill the table\n");
        return 1;
    }

    // The user's settings stay as they are: the benchmark keeps its own, in which the table is
    // loaded whole, as a user who set the size of large tables above it has it.
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    userSettings().setValue(QStringLiteral("largeTables/serverWindowAbove"), 2000000000);

    QElapsedTimer loading;
    loading.start();
    Program program(options.uri);
    GridModel& rows = program.rows();
    TableSession& grid = program.grid();
    std::printf("%d records from %s loaded in %.1f s\n", rows.storedRows(),
                qPrintable(otherDesk->displayName()), seconds(loading));
    if (!options.sortColumn.isEmpty()) {
        const auto& columns = grid.schema().columns;
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
            return c.ColName == options.sortColumn;
        });
        if (column == columns.end()) {
            std::fprintf(stderr, "pg_notice_bench: no column %s\n", qPrintable(options.sortColumn));
            return 1;
        }
        sortRows(grid, column->ColNr - 1, false);
        std::printf("sorted by %s\n", qPrintable(options.sortColumn));
    }

    // What the other desk deletes, to be put back.
    if (const auto failed =
            otherDesk->execute(QStringLiteral("CREATE TEMPORARY TABLE kept (LIKE \"Lager\")"))) {
        std::fprintf(stderr, "pg_notice_bench: %s\n", qPrintable(failed->text()));
        return 1;
    }
    Figures updated, inserted, deleted;
    const qint64 middle = rows.storedRows() / 2;
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    for (int run = 0; run < options.runs; ++run) {
        // A record in the middle gets a new name: its row stays where it is.
        const qint64 changedId = middle + run;
        const int changedRow = rowOfKey(grid, RecordKey::fromInteger(changedId));
        // A name the record never had, also after earlier runs of the benchmark.
        const QString name = QStringLiteral("von drüben %1 %2").arg(stamp).arg(run);
        if (changedRow < 0 ||
            !measure(
                program, *otherDesk,
                QStringLiteral("UPDATE \"Lager\" SET \"Artikel\" = $1 WHERE \"ID\" = $2"),
                {DbValue::fromText(name), DbValue::fromInteger(changedId)},
                [&] { return rows.cellText(changedRow, kArtikel) == name; }, updated))
            return 1;

        // A record deleted and added again with its key and values, as a desk that undoes a
        // delete does; the table ends as it began.
        const qint64 goneId = middle / 2 + run;
        const int before = rows.storedRows();
        if (otherDesk->execute(QStringLiteral("DELETE FROM kept")) ||
            !otherDesk
                 ->exec(
                     QStringLiteral("INSERT INTO kept SELECT * FROM \"Lager\" WHERE \"ID\" = $1"),
                     {DbValue::fromInteger(goneId)})
                 .ok())
            return 1;
        if (!measure(
                program, *otherDesk, QStringLiteral("DELETE FROM \"Lager\" WHERE \"ID\" = $1"),
                {DbValue::fromInteger(goneId)}, [&] { return rows.storedRows() == before - 1; },
                deleted) ||
            !measure(
                program, *otherDesk, QStringLiteral("INSERT INTO \"Lager\" SELECT * FROM kept"), {},
                [&] { return rows.storedRows() == before; }, inserted))
            return 1;
        if (rowOfKey(grid, RecordKey::fromInteger(goneId)) < 0 ||
            rows.cellText(rowOfKey(grid, RecordKey::fromInteger(changedId)), kArtikel) != name) {
            std::fprintf(stderr, "pg_notice_bench: the window shows another record\n");
            return 1;
        }
    }
    std::printf(
        "another desk's change of one record, median of %d runs (goal: shown within 1 s, "
        "at most 0.05 s of processor time)\n",
        options.runs);
    report("UPDATE", updated);
    report("DELETE", deleted);
    report("INSERT", inserted);
    return 0;
}
