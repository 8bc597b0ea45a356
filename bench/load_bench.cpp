// Full-load benchmark, for each table size: the median time of a bare sqlite3_step loop over the
// query the grid runs (touching every column as the load does, storing nothing); the load as the
// program runs it, in slices between events, with the time until the first screen of rows is
// there and until all are; their ratio to the bare scan; the heap the model holds per row; the
// time to page through the whole grid with a repaint per page; and the time to sort the rows in
// memory by a column of each kind. No main window: a grid view over the model, offscreen.
// With --process: the real program instead, in a fresh process from its start until every row is
// loaded and it waits for input, against the bare scan in the same run (--program: another build
// of it).

#include <malloc.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/configuration.h"
#include "bench_grid.h"
#include "database/column_definitions.h"
#include "database/database.h"
#include "database/sqlite/sqlite_table_load.h"
#include "measuring.h"
#include "platform/grid/grid_control.h"
#include "program_run.h"
#include "table/row_loading.h"
#include "table/row_order.h"
#include "table/row_writing.h"
#include "table/table_session.h"

static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

struct Result {
    int rows = 0;
    double bare = 0;
    double load = 0;
    double firstScreen = 0;
    double firstLoad = 0;
    double bytesPerRow = 0;
    double storePerRow = 0;
    double budgetPerRow = 0;
    double textPerRow = 0;
    double scroll = 0;
    // Resident memory of the whole process per row: after the first load, at its peak during
    // that load, and at the peak of the sorts (--workflow only).
    double residentPerRow = 0;
    double loadPeakPerRow = 0;
    double sortPeakPerRow = 0;
    const char* sortPeakColumn = "";
    double bestRatio = 0;  // the fastest load against the fastest scan: what noise cannot add to
};

// The load as the program runs it: slices of 20 ms with Qt's events between them. Gives the time
// until the first screen of rows is shown and the time until all rows are in.
std::pair<double, double> streamedLoad(BoundGrid& bound) {
    QElapsedTimer timer;
    timer.start();
    SqliteTableLoad load(bound.info.db.get(), loadTarget(bound.grid));
    double firstScreen = -1;
    double inRead = 0, inEvents = 0;
    QElapsedTimer startClock;
    startClock.start();
    const bool started = !load.start();
    const double inStart = seconds(startClock);
    if (started) {
        for (;;) {
            QElapsedTimer part;
            part.start();
            const bool more = load.readFor(std::chrono::milliseconds(20));
            inRead += seconds(part);
            if (!more) break;
            if (firstScreen < 0 && bound.grid.model->rowCount() >= 40) {
                bound.view->viewport()->repaint();
                firstScreen = seconds(timer);
            }
            part.restart();
            QApplication::processEvents();
            inEvents += seconds(part);
        }
    }
    load.arrange();
    if (std::getenv("LOAD_BENCH_PARTS"))
        std::printf("  [start %.3f s, read %.3f s, events %.3f s]\n", inStart, inRead, inEvents);
    if (firstScreen < 0) firstScreen = seconds(timer);
    return {firstScreen, seconds(timer)};
}

Result measure(const QString& path, int runs, bool workflow, const QString& table = {}) {
    Result result;
    std::unique_ptr<BoundGrid> made = table.isEmpty() ? std::make_unique<BoundGrid>(path)
                                                      : std::make_unique<BoundGrid>(path, table);
    BoundGrid& bound = *made;
    DBInfo& info = bound.info;
    TableSession& grid = bound.grid;
    QApplication::processEvents();
    const QString sql = fullLoadQuery(grid.schema());
    const std::vector<Read> reads = readsOf(grid);

    std::size_t checksum = 0;
    std::vector<double> bare, load, first;
    // One scan before measuring fills SQLite's page cache, so that its memory is not the model's.
    bareScan(*info.db, reads, sql, checksum);

    // The first load fills the empty grid, as at start: its heap growth is the model's memory.
    // The later ones are reloads, which reuse that memory as a reload does. Scans and loads take
    // turns, so that a busy moment of a shared machine weighs on both alike.
    malloc_trim(0);
    const std::size_t heapBefore = heapInUse();
    std::size_t heapAfter = 0;
    long residentAfterKb = 0;
    long loadPeakKb = 0;
    for (int run = 0; run < runs; ++run) {
        const double cpuBefore = processCpuSeconds();
        bare.push_back(bareScan(*info.db, reads, sql, checksum));
        const double cpuBare = processCpuSeconds();
        if (run == 0) resetPeakResident();
        const auto [firstScreen, all] = streamedLoad(bound);
        // On a busy machine the processor time tells more than the clock (of every thread: the
        // load's helper and the threads that make blocks ahead count too).
        if (std::getenv("LOAD_BENCH_PARTS")) {
            const double cpuLoad = processCpuSeconds() - cpuBare;
            std::printf("  [processor time: bare %.3f s, load %.3f s, ratio %.3f]\n",
                        cpuBare - cpuBefore, cpuLoad, cpuLoad / (cpuBare - cpuBefore));
        }
        first.push_back(firstScreen);
        load.push_back(all);
        if (run == 0) {
            heapAfter = heapInUse();
            residentAfterKb = statusKb("VmRSS:");
            loadPeakKb = statusKb("VmHWM:");
        }
    }
    result.rows = grid.model->rowCount();
    result.bare = median(bare);
    result.load = median(load);
    result.bestRatio =
        *std::min_element(load.begin(), load.end()) / *std::min_element(bare.begin(), bare.end());
    result.firstScreen = median(first);
    result.firstLoad = load.front();

    const CellStore& cells = grid.model->cells();
    std::size_t text = 0;
    CellChars room;
    for (int row = 0; row < cells.rowCount(); ++row) {
        for (int column = 0; column < cells.columnCount(); ++column)
            text += cells.utf8(row, column, room).size();
    }
    result.textPerRow = static_cast<double>(text) / result.rows;
    result.bytesPerRow = static_cast<double>(heapAfter - heapBefore) / result.rows;
    result.storePerRow = static_cast<double>(cells.heapBytes()) / result.rows;
    result.budgetPerRow = 1.5 * result.textPerRow + 16;
    result.residentPerRow = static_cast<double>(residentAfterKb) * 1024 / result.rows;
    result.loadPeakPerRow = static_cast<double>(loadPeakKb) * 1024 / result.rows;

    // Page from the top to the bottom in 50 steps, painting each page.
    QScrollBar* bar = bound.view->verticalScrollBar();
    std::vector<double> scrolls;
    for (int run = 0; run < runs; ++run) {
        bar->setValue(0);
        bound.view->viewport()->repaint();
        QElapsedTimer timer;
        timer.start();
        for (int step = 1; step <= 50; ++step) {
            bar->setValue(static_cast<int>(static_cast<qint64>(bar->maximum()) * step / 50));
            bound.view->viewport()->repaint();
        }
        scrolls.push_back(seconds(timer));
    }
    result.scroll = median(scrolls);

    // Sorting in memory by a column of each kind, and the heap the sort takes on top while it runs.
    if (workflow && table.isEmpty()) {
        std::printf("  %d rows, sort in memory [s] (peak extra heap per row):", result.rows);
        for (const char* name :
             {"Artikel", "Bestand", "Einzelpreis", "Kaufdatum", "Zustand", "WWW_Infos", "ID"}) {
            const auto column =
                std::find_if(grid.schema().columns.begin(), grid.schema().columns.end(),
                             [&](const GridColumn& c) { return c.ColName == QLatin1String(name); });
            malloc_trim(0);
            resetPeakResident();
            const long before = statusKb("VmRSS:");
            QElapsedTimer timer;
            timer.start();
            sortRows(grid, column->ColNr - 1, false);
            bound.view->viewport()->repaint();
            const double took = seconds(timer);
            const long peakKb = statusKb("VmHWM:");
            std::printf(" %s %.3f (%.0f B)", name, took,
                        static_cast<double>(peakKb - before) * 1024 / result.rows);
            std::fflush(stdout);
            const double peakPerRow = static_cast<double>(peakKb) * 1024 / result.rows;
            if (peakPerRow > result.sortPeakPerRow) {
                result.sortPeakPerRow = peakPerRow;
                result.sortPeakColumn = name;
            }
        }
        std::printf("\n  resident memory %ld MiB\n", statusKb("VmRSS:") / 1024);
    }
    if (checksum == 42) std::puts("");  // keeps the bare scan's reads
    return result;
}

// The process's resident memory per row, the program's own included (the goal: 80 bytes at
// 10,000,000 rows, after the load and at the peak of a sort).
void printResident(const Result& r) {
    std::printf("  resident per row [B]: after the load %.1f, load peak %.1f", r.residentPerRow,
                r.loadPeakPerRow);
    if (r.sortPeakPerRow > 0)
        std::printf(", sort peak %.1f (%s)", r.sortPeakPerRow, r.sortPeakColumn);
    std::printf("\n");
}

// The program started on the file, from its start until it rests with every row loaded, taking
// turns with the bare scan; prints the medians, their ratio and the program's resident memory.
bool measureProcess(const QString& path, int runs, const QString& programPath) {
    BoundGrid bound(path);
    const QString sql = fullLoadQuery(bound.grid.schema());
    const std::vector<Read> reads = readsOf(bound.grid);
    std::size_t checksum = 0;
    bareScan(*bound.info.db, reads, sql, checksum);
    const QString folder = QFileInfo(path).absolutePath();
    std::vector<double> bare, program, resident, bareCpu, programCpu;
    long rows = 0;
    for (int run = 0; run < runs; ++run) {
        const double cpuBefore = processCpuSeconds();
        bare.push_back(bareScan(*bound.info.db, reads, sql, checksum));
        bareCpu.push_back(processCpuSeconds() - cpuBefore);
        const ProgramRun started =
            runProgramUntil(programPath, folder, "GRIDEDIT_REPORT_LOADED", "loaded");
        if (started.seconds < 0) {
            std::fprintf(stderr, "the program did not report its rows loaded\n");
            return false;
        }
        const QList<QByteArray> fields = started.report.split(' ');
        rows = fields.value(0).toLong();
        resident.push_back(static_cast<double>(fields.value(1).toLong()) / 1024);
        program.push_back(started.seconds);
        programCpu.push_back(started.cpuSeconds);
    }
    // On a busy machine the processor times tell more than the clock.
    std::printf("%9ld %10.4f %12.4f %7.3f %14.1f %10.4f %12.4f %7.3f\n", rows, median(bare),
                median(program), median(program) / median(bare), median(resident), median(bareCpu),
                median(programCpu), median(programCpu) / median(bareCpu));
    std::fflush(stdout);
    if (checksum == 42) std::puts("");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initResources();
    std::vector<int> sizes = {10000, 100000, 1000000};
    int runs = 5;
    bool workflow = false;
    bool process = false;
    QString programPath = QString::fromUtf8(GRIDEDIT_PROGRAM);
    // With --check the run fails when the load is further from the bare scan than a shared machine
    // explains, or the grid holds more per row than its budget.
    bool check = false;
    double maxRatio = 2.0;
    // With --schema each size is measured twice: the inventory, and the same records in a table of
    // another shape (a key of two columns, ISO dates), bound from the catalogue.
    bool otherSchema = false;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--workflow")) {
            workflow = true;
        } else if (arguments[i] == QLatin1String("--process")) {
            process = true;
        } else if (arguments[i] == QLatin1String("--program") && i + 1 < arguments.size()) {
            programPath = arguments[++i];
        } else if (arguments[i] == QLatin1String("--schema")) {
            otherSchema = true;
        } else if (arguments[i] == QLatin1String("--check")) {
            check = true;
        } else if (arguments[i] == QLatin1String("--max-ratio") && i + 1 < arguments.size()) {
            maxRatio = arguments[++i].toDouble();
        } else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size()) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--sizes") && i + 1 < arguments.size()) {
            sizes.clear();
            for (const QString& size : arguments[++i].split(QLatin1Char(',')))
                sizes.push_back(size.toInt());
        }
    }

    QTemporaryDir folder;
    if (process) {
        std::printf("%9s %10s %12s %7s %14s %10s %12s %7s\n", "rows", "bare [s]", "program [s]",
                    "ratio", "program [MiB]", "bare cpu", "program cpu", "ratio");
        for (int size : sizes) {
            // The program opens the file of its configuration in the folder it starts in.
            const QString place = folder.filePath(QString::number(size));
            QDir().mkpath(place);
            const QString path = place + QLatin1Char('/') + QString::fromLatin1(kDatabaseFile);
            if (!writeDemoDatabase(path, size)) {
                std::fprintf(stderr, "the demo tool failed for %d rows\n", size);
                return 1;
            }
            if (!measureProcess(path, runs, programPath)) return 1;
        }
        return 0;
    }
    std::printf("%9s %10s %10s %7s %12s %10s %10s %10s %10s %10s\n", "rows", "bare [s]", "load [s]",
                "ratio", "1st rows [s]", "heap/row", "store/row", "text/row", "budget/row",
                "scroll [s]");
    std::vector<Result> results;
    for (int size : sizes) {
        const QString path = folder.filePath(QStringLiteral("bench_%1.sqlite3").arg(size));
        if (!writeDemoDatabase(path, size)) {
            std::fprintf(stderr, "the demo tool failed for %d rows\n", size);
            return 1;
        }
        const Result r = measure(path, runs, workflow);
        results.push_back(r);
        std::printf("%9d %10.4f %10.4f %7.3f %12.4f %10.1f %10.1f %10.1f %10.1f %10.4f\n", r.rows,
                    r.bare, r.load, r.load / r.bare, r.firstScreen, r.bytesPerRow, r.storePerRow,
                    r.textPerRow, r.budgetPerRow, r.scroll);
        printResident(r);
        std::fflush(stdout);
        if (!otherSchema) continue;
        const QString table = writeOrdersTable(path);
        if (table.isEmpty()) {
            std::fprintf(stderr, "the second table could not be written\n");
            return 1;
        }
        const Result o = measure(path, runs, workflow, table);
        std::printf("%9d %10.4f %10.4f %7.3f %12.4f %10.1f %10.1f %10.1f %10.1f %10.4f  %s\n",
                    o.rows, o.bare, o.load, o.load / o.bare, o.firstScreen, o.bytesPerRow,
                    o.storePerRow, o.textPerRow, o.budgetPerRow, o.scroll, qPrintable(table));
        std::printf(
            "  %s against Lager: first rows %.2f x, full load %.2f x, heap per row %.2f x\n",
            qPrintable(table), o.firstScreen / r.firstScreen, o.load / r.load,
            o.bytesPerRow / r.bytesPerRow);
        std::fflush(stdout);
    }
    if (results.size() > 1) {
        std::printf("scroll cost, largest / smallest table: %.2f\n",
                    results.back().scroll / results.front().scroll);
    }
    if (!check) return 0;
    bool met = true;
    for (const Result& r : results) {
        if (r.bestRatio > maxRatio) {
            std::printf("FAILED: %d rows load in %.2f times the bare scan at best (at most %.2f)\n",
                        r.rows, r.bestRatio, maxRatio);
            met = false;
        }
        if (r.storePerRow > r.budgetPerRow) {
            std::printf("FAILED: %d rows hold %.1f bytes per row (at most %.1f)\n", r.rows,
                        r.storePerRow, r.budgetPerRow);
            met = false;
        }
    }
    return met ? 0 : 1;
}
