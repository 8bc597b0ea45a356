// Full-load benchmark: for each table size, the median time of a bare sqlite3_step loop over the
// query the grid runs (touching every column as the load does, storing nothing), the median time of
// the real load into the grid model, their ratio, the heap the model holds per row, and the time to
// page through the whole grid with a repaint per page.

#include <malloc.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/configuration.h"
#include "app/main_window.h"
#include "binding/database.h"
#include "binding/grid_table.h"
#include "binding/row_loading.h"
#include "binding/row_writing.h"
#include "platform/grid_control.h"

static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

enum class Read { Text, Date, Length };

// The scan the load cannot beat: the same statement on the same connection, each column read the
// way the load reads it, nothing kept.
double bareScan(sqlite3* db, const std::vector<Read>& reads, const QString& sql,
                std::size_t& checksum) {
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_prepare_v2(db, utf8.constData(), -1, &statement, nullptr);
    const int columns = static_cast<int>(reads.size());
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int k = 0; k < columns; ++k) {
            switch (reads[static_cast<std::size_t>(k)]) {
                case Read::Length:
                    checksum += sqlite3_column_int64(statement, k) > 0;
                    break;
                case Read::Date:
                    checksum += static_cast<std::size_t>(sqlite3_column_int(statement, k));
                    break;
                case Read::Text: {
                    const unsigned char* text = sqlite3_column_text(statement, k);
                    checksum += static_cast<std::size_t>(sqlite3_column_bytes(statement, k)) +
                                (text ? text[0] : 0);
                    break;
                }
            }
        }
    }
    sqlite3_finalize(statement);
    return seconds(timer);
}

struct Result {
    int rows = 0;
    double bare = 0;
    double load = 0;
    double firstLoad = 0;
    double bytesPerRow = 0;
    double storePerRow = 0;
    double budgetPerRow = 0;
    double textPerRow = 0;
    double scroll = 0;
};

// What a user does with a big table: sort by every column, go to the end, change the last record
// and write it.
void runWorkflow(DBInfo& info, GridTable& grid) {
    std::printf("  sort by each column [s]:");
    for (const GridColumn& column : grid.columns) {
        grid.orderBy = column.ColName;
        QElapsedTimer timer;
        timer.start();
        DB_to_GRID(info.db.get(), grid);
        std::printf(" %s %.2f", qPrintable(column.ColName), seconds(timer));
        std::fflush(stdout);
    }
    QElapsedTimer timer;
    timer.start();
    grid.gridControl->scrollToBottom();
    grid.gridControl->viewport()->repaint();
    const double toEnd = seconds(timer);
    const int last = grid.gridControl->gridRowCount() - 1;
    timer.restart();
    setCellByUser(grid, last, 3, QStringLiteral("zuletzt geändert"));
    const bool written = saveGridRow(info.db.get(), grid, recordKeyOfRow(grid, last));
    const double save = seconds(timer);
    std::printf(
        "\n  scroll to the end %.4f s, edit and save the last row %.4f s (%s), resident memory %ld "
        "MiB\n",
        toEnd, save, written ? "written" : "failed", residentMegabytes());
}

Result measure(const QString& path, int runs, bool workflow) {
    Result result;
    DBInfo info;
    openDB(path, kDatabaseKindSqlite, info);
    GridTable grid;
    std::unique_ptr<MainWindow> window =
        createMainWindow(kWindowLeft, kWindowTop, kWindowInnerWidth, kWindowInnerHeight, grid,
                         QString::fromLatin1(kTableName), makeCellFont());
    defineConfiguredColumns(grid, info, window.get());
    QApplication::processEvents();
    const QString sql = fullLoadQuery(grid);
    std::vector<Read> reads;
    for (const GridColumn& column : grid.columns) {
        reads.push_back(column.isBLOB                   ? Read::Length
                        : column.kind == GridKind::Date ? Read::Date
                                                        : Read::Text);
    }

    std::size_t checksum = 0;
    std::vector<double> bare, load;
    for (int run = 0; run < runs; ++run)
        bare.push_back(bareScan(info.db->handle(), reads, sql, checksum));

    // The first load fills the empty grid, as at start: its heap growth is the model's memory.
    // The later ones are reloads, which reuse that memory as a sort or a reload does.
    malloc_trim(0);
    const std::size_t heapBefore = heapInUse();
    std::size_t heapAfter = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        DB_to_GRID(info.db.get(), grid);
        load.push_back(seconds(timer));
        if (run == 0) heapAfter = heapInUse();
        QApplication::processEvents();
    }
    result.rows = grid.gridControl->gridRowCount();
    result.bare = median(bare);
    result.load = median(load);
    result.firstLoad = load.front();

    const CellStore& cells = grid.gridControl->gridModel()->cells();
    std::size_t text = 0;
    for (int row = 0; row < cells.rowCount(); ++row) {
        for (int column = 0; column < cells.columnCount(); ++column)
            text += cells.utf8(row, column).size();
    }
    result.textPerRow = static_cast<double>(text) / result.rows;
    result.bytesPerRow = static_cast<double>(heapAfter - heapBefore) / result.rows;
    result.storePerRow = static_cast<double>(cells.heapBytes()) / result.rows;
    result.budgetPerRow = 1.5 * result.textPerRow + 16;

    // Page from the top to the bottom in 50 steps, painting each page.
    QScrollBar* bar = grid.gridControl->verticalScrollBar();
    std::vector<double> scrolls;
    for (int run = 0; run < runs; ++run) {
        bar->setValue(0);
        grid.gridControl->viewport()->repaint();
        QElapsedTimer timer;
        timer.start();
        for (int step = 1; step <= 50; ++step) {
            bar->setValue(static_cast<int>(static_cast<qint64>(bar->maximum()) * step / 50));
            grid.gridControl->viewport()->repaint();
        }
        scrolls.push_back(seconds(timer));
    }
    result.scroll = median(scrolls);
    if (workflow) runWorkflow(info, grid);
    if (checksum == 42) std::puts("");  // keeps the bare scan's reads
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initResources();
    std::vector<int> sizes = {10000, 100000, 1000000};
    int runs = 5;
    bool workflow = false;
    // With --check the run fails when the load is further from the bare scan than a shared machine
    // explains, or the grid holds more per row than its budget.
    bool check = false;
    double maxRatio = 2.0;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--workflow")) {
            workflow = true;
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
    std::printf("%9s %10s %10s %7s %10s %10s %10s %10s %10s %10s\n", "rows", "bare [s]", "load [s]",
                "ratio", "first [s]", "heap/row", "store/row", "text/row", "budget/row",
                "scroll [s]");
    std::vector<Result> results;
    for (int size : sizes) {
        const QString path = folder.filePath(QStringLiteral("bench_%1.sqlite3").arg(size));
        QProcess demo;
        demo.start(
            QString::fromUtf8(GRIDEDIT_DEMO_TOOL),
            {QStringLiteral("--rows"), QString::number(size), QStringLiteral("--out"), path});
        if (!demo.waitForFinished(600000) || demo.exitCode() != 0) {
            std::fprintf(stderr, "the demo tool failed for %d rows\n", size);
            return 1;
        }
        const Result r = measure(path, runs, workflow && size == sizes.back());
        results.push_back(r);
        std::printf("%9d %10.4f %10.4f %7.3f %10.4f %10.1f %10.1f %10.1f %10.1f %10.4f\n", r.rows,
                    r.bare, r.load, r.load / r.bare, r.firstLoad, r.bytesPerRow, r.storePerRow,
                    r.textPerRow, r.budgetPerRow, r.scroll);
        std::fflush(stdout);
    }
    if (results.size() > 1) {
        std::printf("scroll cost, largest / smallest table: %.2f\n",
                    results.back().scroll / results.front().scroll);
    }
    if (!check) return 0;
    bool met = true;
    for (const Result& r : results) {
        if (r.load / r.bare > maxRatio) {
            std::printf("FAILED: %d rows load in %.2f times the bare scan (at most %.2f)\n", r.rows,
                        r.load / r.bare, maxRatio);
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
