// Long-cell benchmark: a table of 10,000 records whose Artikel holds 100,000 characters against the
// same table with 100-character names. For each: the full load, the first paint of the window,
// and how long a click on a cell takes to be answered, in view mode and in edit mode (which reads
// the record again and fills its editor with the whole text).

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/configuration.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "database/database.h"
#include "database/sqlite/sqlite_database.h"
#include "database/sqlite/sqlite_table_load.h"
#include "measuring.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/table_session.h"

// Kept outside the unnamed namespace because Q_INIT_RESOURCE declares a function of its own, which
// inside a namespace would not match the generated one at link time.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

constexpr int kRecords = 10000;

// Lets the demo tool write the whole file, then overwrites every Artikel in place, so both tables
// differ only in the length of that column. False when the tool or a statement fails.
bool makeTable(const QString& path, int nameLength) {
    QProcess demo;
    demo.start(
        QString::fromUtf8(GRIDEDIT_DEMO_TOOL),
        {QStringLiteral("--rows"), QString::number(kRecords), QStringLiteral("--out"), path});
    // Waits up to ten minutes (600,000 ms) for the tool.
    if (!demo.waitForFinished(600000) || demo.exitCode() != 0) return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
    // arg() puts the length into SQLite's own printf format: 100 gives '%.100c', which repeats one
    // character 100 times. The letter follows the ID: 27 % 26 = 1, so record 27 is filled with
    // 'b'. VACUUM then rebuilds the file, so that the scan does not read pages left scattered by
    // the update.
    const QByteArray sql =
        QStringLiteral("UPDATE Lager SET Artikel = printf('%.%1c', char(97 + ID % 26)); VACUUM;")
            .arg(nameLength)
            .toUtf8();
    const bool done = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// The same query stepped through bare, reading every column as the load does and keeping nothing:
// what SQLite itself costs.
double bareScan(Database& db, const TableSession& grid) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray sql = fullLoadQuery(grid.schema()).toUtf8();
    sqlite3_stmt* statement = nullptr;
    // The cast is unchecked: db has to be a SqliteDatabase.
    sqlite3_prepare_v2(static_cast<SqliteDatabase&>(db).handle(), sql.constData(), -1, &statement,
                       nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int k = 0; k < grid.schema().colCount; ++k) {
            // The text is asked for before its size, since this call turns a number into UTF-8 and
            // the size then counts that form. A NULL adds 0 bytes.
            sqlite3_column_text(statement, k);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, k));
        }
    }
    sqlite3_finalize(statement);
    // The byte sum decides the result, so the reads have a use. A scan that saw no bytes gives 0
    // instead of a time.
    return bytes > 0 ? milliseconds(timer) : 0;
}

// Medians over the runs of one table, all in milliseconds.
struct Result {
    double bare = 0;
    double load = 0;
    double firstPaint = 0;
    double viewClick = 0;
    double editClick = 0;
};

// Answers a left click on a cell as the main loop does, and paints what it changed.
double clickCell(EventLoopState& state, int row, int column) {
    GridControl* grid = state.view.gridControl;
    // Scrolling and its repaint come before the clock starts, so only the answer to the click is
    // timed. The cell's rectangle is taken afterwards because scrolling moves it.
    grid->scrollTo(grid->gridModel()->index(row, column));
    grid->viewport()->repaint();
    const QRect cell = grid->visualRect(grid->gridModel()->index(row, column));
    QElapsedTimer timer;
    timer.start();
    // visualRect counts from the viewport, the event from the grid itself, hence the mapping.
    answerEvent(state,
                {EventKind::GridClick, -1, grid, grid->viewport()->mapTo(grid, cell.center())});
    prepareWait(state);
    state.view.window->repaint();
    // Events posted while answering still belong to the measured time.
    QApplication::processEvents();
    return milliseconds(timer);
}

Result measure(const QString& path, int runs) {
    Result result;
    DBInfo info;
    if (openDB(path, info).outcome != OpenOutcome::Opened) {
        std::fprintf(stderr, "cannot open the database\n");
        std::exit(1);
    }
    // Declared before the window, which is built on them: locals are destroyed in reverse order,
    // so the window goes first.
    GridModel rows;
    TableSession grid;
    grid.model = &rows;
    GridView view;
    std::unique_ptr<MainWindow> window =
        createMainWindow(kWindowLeft, kWindowTop, kWindowInnerWidth, kWindowInnerHeight, grid, view,
                         QString::fromLatin1(kTableName), makeCellFont());
    defineConfiguredColumns(grid, view, info, window.get());
    // Handles the events left from creating the window before anything is timed.
    QApplication::processEvents();

    std::vector<double> bares, loads, paints;
    // Scan, load and paint take turns, so a busy moment weighs on all three. From the second run
    // on, the load refills a grid that already holds the rows.
    for (int run = 0; run < runs; ++run) {
        bares.push_back(bareScan(*info.db, grid));
        QElapsedTimer timer;
        timer.start();
        if (auto failed = DB_to_GRID(info.db.get(), grid)) {
            std::fprintf(stderr, "%s\n", qPrintable(failed->text()));
            std::exit(1);
        }
        loads.push_back(milliseconds(timer));
        timer.restart();
        // repaint() paints at once instead of queueing an update, so the clock covers the painting
        // itself.
        window->repaint();
        paints.push_back(milliseconds(timer));
    }
    result.bare = median(bares);
    result.load = median(loads);
    result.firstPaint = median(paints);

    EventLoopState state(info, grid, view);
    clearEvents();
    std::vector<double> viewClicks, editClicks;
    // Each run clicks another row, 5 to 9 for five runs, in the name column.
    for (int run = 0; run < runs; ++run)
        viewClicks.push_back(clickCell(state, 5 + run, 3));
    // Edit mode on over a cell of the name column; each click then reads its record again.
    window->toolbarButton(CMD_EDIT)->setChecked(true);
    dispatchCommand(state, CMD_EDIT);
    for (int run = 0; run < runs; ++run) {
        // Sent before clickCell starts its clock, so the command is not part of the edit click's
        // time.
        dispatchCommand(state, CMD_ESCAPE);
        editClicks.push_back(clickCell(state, 20 + run, 3));
        const auto* editor = qobject_cast<const QLineEdit*>(view.editor);
        // A QLineEdit holds 32,767 characters unless its limit is raised, so a long name cut short
        // would fail here. Only the lengths are compared, not the characters.
        if (!view.editorShown || !editor ||
            editor->text().size() != view.gridControl->cellText(20 + run, 3).size()) {
            std::fprintf(stderr, "the editor did not open with the whole name\n");
            std::exit(1);
        }
    }
    dispatchCommand(state, CMD_ESCAPE);
    result.viewClick = median(viewClicks);
    result.editClick = median(editClicks);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, which picks its platform plugin when constructed. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initResources();
    const int runs = 5;
    QTemporaryDir folder;
    std::printf("%10s %10s %10s %12s %14s %14s\n", "name", "bare [ms]", "load [ms]", "paint [ms]",
                "view click [ms]", "edit click [ms]");
    std::vector<Result> results;
    // Short names first: the ratios at the end take results[0] as the short table and results[1]
    // as the long one.
    for (const int length : {100, 100000}) {
        const QString path = folder.filePath(QStringLiteral("names_%1.sqlite3").arg(length));
        if (!makeTable(path, length)) {
            std::fprintf(stderr, "could not build the table with %d-character names\n", length);
            return 1;
        }
        const Result r = measure(path, runs);
        results.push_back(r);
        std::printf("%10d %10.1f %10.1f %12.1f %14.1f %14.1f\n", length, r.bare, r.load,
                    r.firstPaint, r.viewClick, r.editClick);
        std::fflush(stdout);
    }
    // The first ratio shows how the load grows with the text: 50 ms against 400 ms prints 8.00.
    // The second shows how much of the long load is more than SQLite's own reading.
    std::printf("load, long names / short names: %.2f; long names, load / bare scan: %.2f\n",
                results[1].load / results[0].load, results[1].load / results[1].bare);
    return 0;
}
