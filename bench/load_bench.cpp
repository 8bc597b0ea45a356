// Full-load benchmark: for each table size, the median time of a bare sqlite3_step loop over the
// query the grid runs (touching every column as the load does, storing nothing), the median time of
// the real load into the grid model, their ratio, the heap the model holds per row, and the time to
// page through the whole grid with a repaint per page.

#include <malloc.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/configuration.h"
#include "app/main_window.h"
#include "binding/database.h"
#include "binding/grid_model.h"
#include "binding/row_loading.h"
#include "platform/grid_control.h"

static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The scan the load cannot beat: the same statement, each column read the way the load reads it.
double bareScan(const QString& path, const GridTable& grid, const QString& sql,
                std::size_t& checksum) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_prepare_v2(db, utf8.constData(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int k = 0; k < grid.colCount; ++k) {
            const GridColumn& column = grid.columns[static_cast<std::size_t>(k)];
            if (column.isBLOB) {
                checksum += static_cast<std::size_t>(sqlite3_column_int64(statement, k) > 0);
            } else if (column.kind() == GridKind::Date) {
                checksum += static_cast<std::size_t>(sqlite3_column_int(statement, k));
            } else {
                const unsigned char* text = sqlite3_column_text(statement, k);
                checksum += static_cast<std::size_t>(sqlite3_column_bytes(statement, k)) +
                            (text ? text[0] : 0);
            }
        }
    }
    sqlite3_finalize(statement);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

struct Result {
    int rows = 0;
    double bare = 0;
    double load = 0;
    double bytesPerRow = 0;
    double budgetPerRow = 0;
    double textPerRow = 0;
    double scroll = 0;
};

Result measure(const QString& path, int runs) {
    Result result;
    DBInfo info;
    openDB(path, kDatabaseKindSqlite, info);
    GridTable grid;
    std::unique_ptr<MainWindow> window(
        createMainWindow(kWindowLeft, kWindowTop, kWindowInnerWidth, kWindowInnerHeight, grid,
                         QString::fromLatin1(kTableName), makeCellFont()));
    defineConfiguredColumns(grid, info);
    QApplication::processEvents();
    const QString sql = fullLoadQuery(grid);

    std::size_t checksum = 0;
    std::vector<double> bare, load;
    for (int run = 0; run < runs; ++run)
        bare.push_back(bareScan(path, grid, sql, checksum));
    std::size_t heapBefore = 0, heapAfter = 0;
    for (int run = 0; run < runs; ++run) {
        grid.gridControl->removeAllRows();
        QApplication::processEvents();
        malloc_trim(0);
        heapBefore = heapInUse();
        QElapsedTimer timer;
        timer.start();
        DB_to_GRID(info.db.get(), grid);
        load.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        heapAfter = heapInUse();
        QApplication::processEvents();
    }
    result.rows = grid.gridControl->gridRowCount();
    result.bare = median(bare);
    result.load = median(load);

    const CellStore& cells = grid.gridControl->gridModel()->cells();
    std::size_t text = 0;
    for (int row = 0; row < cells.rowCount(); ++row) {
        for (int column = 0; column < cells.columnCount(); ++column)
            text += cells.utf8(row, column).size();
    }
    result.textPerRow = static_cast<double>(text) / result.rows;
    result.bytesPerRow = static_cast<double>(heapAfter - heapBefore) / result.rows;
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
        scrolls.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    result.scroll = median(scrolls);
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
    const QStringList arguments = QApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size()) {
            runs = arguments[++i].toInt();
        } else if (arguments[i] == QLatin1String("--sizes") && i + 1 < arguments.size()) {
            sizes.clear();
            for (const QString& size : arguments[++i].split(QLatin1Char(',')))
                sizes.push_back(size.toInt());
        }
    }

    QTemporaryDir folder;
    std::printf("%9s %10s %10s %7s %10s %10s %10s %10s\n", "rows", "bare [s]", "load [s]", "ratio",
                "heap/row", "text/row", "budget/row", "scroll [s]");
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
        const Result r = measure(path, runs);
        results.push_back(r);
        std::printf("%9d %10.4f %10.4f %7.3f %10.1f %10.1f %10.1f %10.4f\n", r.rows, r.bare, r.load,
                    r.load / r.bare, r.bytesPerRow, r.textPerRow, r.budgetPerRow, r.scroll);
        std::fflush(stdout);
    }
    if (results.size() > 1) {
        std::printf("scroll cost, largest / smallest table: %.2f\n",
                    results.back().scroll / results.front().scroll);
    }
    return 0;
}
