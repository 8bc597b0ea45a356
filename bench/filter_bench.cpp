// Find and filter on a loaded table: for each step, the time from the entry to the grid painted
// anew (the filter's pass over the rows, the view's reset and a repaint), against the bare SQLite
// scan of the same table in the same run, and the heap the filter's state holds per record.
// Steps: "contains" on Artikel for one, two and three typed letters, a range on Einzelpreis, a
// date range on Kaufdatum, and find-next from the first record to the last across all columns.

#include <malloc.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "bench_grid.h"
#include "database/sqlite/sqlite_table_load.h"
#include "measuring.h"
#include "table/record_find.h"
#include "table/row_filter.h"
#include "table/row_loading.h"

namespace {

int columnNamed(const TableSession& grid, const char* name) {
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (grid.schema().column(k).ColName == QLatin1String(name)) return k;
    }
    return -1;
}

// The median time of a step over the runs, the view painted after each.
double timed(BoundGrid& bound, int runs, const std::function<void()>& step) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        step();
        bound.view->viewport()->repaint();
        times.push_back(seconds(timer));
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int rows = 1000000;
    int runs = 5;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--rows") && i + 1 < arguments.size()) {
            rows = std::max(2, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size()) {
            runs = std::max(1, arguments[++i].toInt());
        } else {
            std::fprintf(stderr, "usage: filter_bench [--rows N] [--runs N]\n");
            return 2;
        }
    }
    QTemporaryDir folder;
    const std::unique_ptr<BoundGrid> loaded =
        loadDemoGrid(folder.path(), "filter_bench.sqlite3", rows);
    if (!loaded) return 1;
    BoundGrid& bound = *loaded;
    TableSession& grid = bound.grid;
    QApplication::processEvents();
    const GridModel& model = *grid.model;

    std::size_t checksum = 0;
    std::vector<double> scans;
    const std::vector<Read> reads = readsOf(grid);
    for (int run = 0; run < runs; ++run)
        scans.push_back(bareScan(*bound.info.db, reads, fullLoadQuery(grid.schema()), checksum));
    const double bare = median(scans);
    std::printf("%d rows; bare scan %.4f s (the goal for each step: %.4f s)\n", model.rowCount(),
                bare, 0.1 * bare);
    std::printf("%-40s %10s %9s %10s %12s\n", "step", "time [s]", "/ bare", "shown",
                "heap [B/row]");

    // Letters typed as a user would: the beginning of an article in the middle of the table.
    const int article = columnNamed(grid, "Artikel");
    const QString middle = model.cellText(model.rowCount() / 2, article);
    const auto report = [&](const QString& name, double took, int shown, double heap) {
        std::printf("%-40s %10.4f %9.3f %10d %12.2f\n", name.toUtf8().constData(), took,
                    took / bare, shown, heap);
        std::fflush(stdout);
    };
    const auto filterStep = [&](const char* column, const QString& entry) {
        const int at = columnNamed(grid, column);
        applyRowFilter(grid, {});
        malloc_trim(0);
        const std::size_t before = heapInUse();
        const double took = timed(bound, runs, [&] {
            RowFilter filter;
            filter.set(at, readFilterEntry(grid.schema().column(at), entry));
            applyRowFilter(grid, std::move(filter));
        });
        const double heap = (static_cast<double>(heapInUse()) - static_cast<double>(before)) /
                            model.publishedRows();
        report(QStringLiteral("%1 \"%2\"").arg(QLatin1String(column), entry), took,
               model.rowCount(), heap);
    };
    for (int letters = 1; letters <= 3; ++letters)
        filterStep("Artikel", middle.left(letters));
    filterStep("Einzelpreis", QStringLiteral("10..20"));
    filterStep("Kaufdatum", QStringLiteral("1.1.2020..31.12.2020"));
    applyRowFilter(grid, {});

    // Find-next from the first record to the last: the last record's ID is in no other cell.
    const int id = columnNamed(grid, "ID");
    const SearchText last(model.cellText(model.rowCount() - 1, id).toUtf8().toStdString());
    FoundCell found;
    const double took = timed(bound, runs, [&] {
        found = findInShownRows(model, last, -1, 0, false, 1);
        bound.view->selectGridRow(found.row);
    });
    report(QStringLiteral("find-next, first to last record"), took,
           found.row == model.rowCount() - 1 ? 1 : 0, 0);
    if (checksum == 42) std::puts("");  // keeps the bare scan's reads
    return 0;
}
