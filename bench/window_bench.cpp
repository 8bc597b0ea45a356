// A table read in windows: the inventory on a PostgreSQL server (--uri, default libpq's
// environment) or in a file (--file PATH), filled with the demo tool when it holds fewer records
// than --rows (default 100,000,000 on a server, 10,000,000 in a file). Each step as the user takes
// it, with its time and the resident memory after it: the first rows painted, Strg+Ende, 10,000
// screens scrolled, a sort by Artikel, a filter "contains" on Artikel with its first screen, find
// next, and an edit written and read back.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "app/configuration.h"
#include "bench_grid.h"
#include "database/column_definitions.h"
#include "database/database.h"
#include "measuring.h"
#include "pg_demo_table.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "table/row_filter.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"
#include "table/windowed_rows.h"

// Q_INIT_RESOURCE declares an external function, so it cannot stand inside a namespace; this
// wrapper stays outside the anonymous one below.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

// The file flag decides how database is read: as a path when set, as a connection URI otherwise. A
// rows value of -1 means none was given, and parseOptions then picks the default for the kind of
// database.
struct Options {
    QString database = QStringLiteral("postgresql://");
    bool file = false;
    long long rows = -1;
    int screens = 10000;
};

// Every option takes a value, so a name at the end of the line fails before it is even looked at.
// False makes main print the usage.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string_view value = argv[++i];
        // Takes a number only if it uses up the whole value: "500" passes, "500x" stops at the x
        // and fails, and so does a number too large for the type of the target.
        const auto number = [&](auto& out) {
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), out);
            return error == std::errc() && end == value.data() + value.size();
        };
        const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        if (name == "--uri") {
            options.database = text;
            // Reset here as well, so that the last of --uri and --file wins.
            options.file = false;
        } else if (name == "--file") {
            options.database = text;
            options.file = true;
        } else if (name == "--rows") {
            if (!number(options.rows) || options.rows < 1) return false;
        } else if (name == "--screens") {
            if (!number(options.screens) || options.screens < 1) return false;
        } else {
            return false;
        }
    }
    // An explicit value below 1 was refused above, so a negative one can only mean that --rows was
    // absent.
    if (options.rows < 0) options.rows = options.file ? 10'000'000 : 100'000'000;
    // The demo tool writes a file of up to 2^31 - 1 records.
    return !options.file || options.rows <= std::numeric_limits<int>::max();
}

bool fill(const Options& options) {
    if (!options.file) return fillInventory(options.database, options.rows);
    std::printf("filling the file with %lld generated records ...\n", options.rows);
    std::fflush(stdout);
    // The cast to int loses nothing, because parseOptions refuses larger counts for a file.
    return options.file ? writeDemoDatabase(options.database, static_cast<int>(options.rows))
                        : fillInventory(options.database, options.rows);
}

// The order of the members matters: they are destroyed from last to first, so the session goes
// before the view whose model it points to, and both go before the database info.
struct Bound {
    DBInfo info;
    GridControl view;
    TableSession grid;
};

// Opens the database and ties session, view and schema together. It creates no window of rows;
// main does that later, within the time of the first step.
bool bind(const QString& database, Bound& bound) {
    const OpenResult opened = openDB(database, bound.info);
    if (opened.outcome != OpenOutcome::Opened) {
        std::fprintf(stderr, "window_bench: %s\n", qPrintable(opened.error.text()));
        return false;
    }
    bound.grid.model = bound.view.gridModel();
    bound.view.setFont(makeCellFont());
    bound.view.addColumn(0, QStringLiteral("Datenfenster"), 60);
    bound.grid.bindSchema(std::make_shared<const TableSchema>(
        readTableSchema(bound.info, QString::fromLatin1(kTableName), 1, kInventoryColumns).schema));
    // The fixed size sets how many rows make a screen, which showRows and the scrolling loop both
    // work out from the viewport.
    bound.view.resize(1085, 420);
    bound.view.show();
    return true;
}

// Gives the index of the column in the schema, or -1 when no column has that name.
int columnNamed(const TableSession& grid, const char* name) {
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (grid.schema().column(k).ColName == QLatin1String(name)) return k;
    }
    return -1;
}

double residentMb() { return static_cast<double>(statusKb("VmRSS:")) / 1024.0; }

// The time is passed in finished, so reading the memory and printing do not count towards it. The
// goal is only printed, not compared.
void report(const char* step, double seconds, const char* goal) {
    std::printf("  %-34s %8.3f s  %7.1f MB resident   (goal: %s)\n", step, seconds, residentMb(),
                goal);
    std::fflush(stdout);
}

// Turns an optional error around: true means there was none. An error is printed here, so callers
// only have to stop.
bool check(const std::optional<DbError>& failed) {
    if (failed) std::fprintf(stderr, "window_bench: %s\n", qPrintable(failed->text()));
    return !failed;
}

// The rows the view shows, read as the grid reads them, then painted.
bool showRows(Bound& bound, int top) {
    // Whole rows only: a viewport of 390 pixels with rows of 20 gives 19. The lower limit of 1
    // covers a viewport shorter than a row.
    const int screen = std::max(1, bound.view.viewport()->height() / bound.view.rowHeightPx());
    if (!check(bound.grid.window->cover(top, top + screen))) return false;
    bound.view.scrollTo(bound.view.gridModel()->index(top, 0), QAbstractItemView::PositionAtTop);
    // repaint() paints before it returns, while update() would only queue the painting for an
    // event loop, and none runs here.
    bound.view.viewport()->repaint();
    return true;
}

}  // namespace

// Fills the table if needed, opens it, then runs the steps in a fixed order on one session, each
// starting from what the one before left. The first error ends the run with 1; a missed goal does
// not.
int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: window_bench [--uri URI | --file PATH] [--rows N] "
                     "[--screens N]\n");
        return 1;
    }
    // Has to come before the QApplication, which chooses its platform when it is constructed. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initResources();

    {
        // A separate session just for counting, gone at the end of this block; the measured steps
        // get a newly opened one.
        Bound probe;
        const bool opened =
            (!options.file || QFileInfo::exists(options.database)) && bind(options.database, probe);
        // A table that could not be opened counts as -1, which is below the limit for every
        // accepted --rows and so leads to filling.
        const qint64 held = opened ? probe.info.db->estimateRecords(probe.grid.schema()) : -1;
        // The count is an estimate, so one percent less is accepted: for 100,000,000 records,
        // 99,000,000 are enough.
        if (held < options.rows * 99 / 100 && !fill(options)) {
            std::fprintf(stderr, "window_bench: the demo tool could not fill the table\n");
            return 1;
        }
    }
    Bound bound;
    if (!bind(options.database, bound)) {
        std::fprintf(stderr, "window_bench: cannot open %s\n", qPrintable(options.database));
        return 1;
    }
    TableSession& grid = bound.grid;
    Database& db = *bound.info.db;
    // Fetched before the timer starts, so the first step does not include the estimate.
    const qint64 estimate = db.estimateRecords(grid.schema());
    std::printf("%s: about %lld records, read in windows\n", qPrintable(db.displayName()),
                static_cast<long long>(estimate));

    QElapsedTimer timer;
    timer.start();
    grid.window = std::make_unique<WindowedRows>(
        db, grid, options.file ? SqlDialect::File : SqlDialect::Server);
    if (!check(grid.window->open(estimate)) || !showRows(bound, 0)) return 1;
    report("first rows painted", seconds(timer), "at most 0.3 s");

    timer.restart();
    if (!check(grid.window->showEnd())) return 1;
    // The row count is asked for only after showEnd, so the last row is the one that call left in
    // the model.
    if (!showRows(bound, grid.model->rowCount() - 1)) return 1;
    report("Strg+Ende", seconds(timer), "at most 0.5 s");

    // Screen after screen from the start, as Bild ab goes.
    const int screen = std::max(1, bound.view.viewport()->height() / bound.view.rowHeightPx());
    // Starts the peak afresh, so that the figure printed after the loop belongs to the scrolling
    // and not to the steps before it.
    resetPeakResident();
    timer.restart();
    // Each round moves on by a full screen: with 19 rows to a screen, round 10 begins at row 190.
    for (int n = 0; n < options.screens; ++n) {
        if (!showRows(bound, n * screen)) return 1;
    }
    const double scrolled = seconds(timer);
    const std::string screens = std::to_string(options.screens) + " screens scrolled";
    report(screens.c_str(), scrolled, "resident at most 400 MB");
    // The average per screen: 25 s for 10,000 screens make 2.5 ms.
    std::printf("  %-34s %8.3f ms, peak %.1f MB resident\n", "  per screen",
                1000.0 * scrolled / options.screens,
                static_cast<double>(statusKb("VmHWM:")) / 1024.0);

    const int artikel = columnNamed(grid, "Artikel");
    timer.restart();
    if (!check(grid.window->setOrder({artikel, false})) || !showRows(bound, 0)) return 1;
    report("sort by Artikel", seconds(timer), "at most 1 s");

    timer.restart();
    RowFilter contains;
    contains.set(artikel, readFilterEntry(grid.schema().column(artikel), QStringLiteral("bohr")));
    if (!check(grid.window->setFilter(
            windowFilter(grid.schema(), grid.window->dialect(), contains.entries()))) ||
        !showRows(bound, 0))
        return 1;
    report("filter contains \"bohr\", first screen", seconds(timer), "at most 2 s");
    // Lifts the filter after its time was reported and before the timer restarts, so it counts for
    // neither step.
    if (!check(grid.window->setFilter({}))) return 1;

    timer.restart();
    WindowedRows::Found found;
    const std::optional<RecordKey> first = recordKeyOfRow(grid, grid.model->storedRow(0));
    if (!check(grid.window->findNext(QStringLiteral("Bohrer"), -1, first, 1, found))) return 1;
    report("find next \"Bohrer\"", seconds(timer), "at most 1 s");

    timer.restart();
    // A record of the window, wherever find left it.
    const RecordKey edited = recordKeyOfRow(grid, 3);
    // Kept so that the record can be put back below, and repeated runs do not pile up the added
    // text.
    const QString before = grid.model->cellText(3, artikel);
    // Two stages: the cell is changed in the session, then the row is saved to the database. The
    // message covers a failure of either.
    if (!setCellByUser(grid, edited, artikel, before + QStringLiteral(" (geprüft)")) ||
        !check(saveGridRow(&db, grid, edited))) {
        std::fprintf(stderr, "window_bench: the edit was not written\n");
        return 1;
    }
    report("edit written and read back", seconds(timer), "at most 0.1 s");
    // The record as it was.
    if (!setCellByUser(grid, edited, artikel, before) || !check(saveGridRow(&db, grid, edited)))
        return 1;
    // This peak counts from the reset before the scrolling, so filling and the first two steps are
    // not in it.
    std::printf("  peak resident %.1f MB\n", static_cast<double>(statusKb("VmHWM:")) / 1024.0);
    // Drops the window while the database and the session it was built with still exist.
    grid.window.reset();
    return 0;
}
