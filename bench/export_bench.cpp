// Export of a loaded table: the CSV of every record (and, once, the XLSX) against the bare SQLite
// scan of the same table in the same run. The CSV's goal is at most twice the bare scan.

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bench_grid.h"
#include "database/sqlite/sqlite_table_load.h"
#include "measuring.h"
#include "output/table_export.h"
#include "table/row_loading.h"

// Returns 2 for arguments it does not know, 1 when the table or a CSV export fails, and 0
// otherwise, even if the XLSX export failed.
int main(int argc, char** argv) {
    // Set before the QApplication is made, because Qt picks its platform plugin there. A platform
    // the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int rows = 1000000;
    int runs = 5;
    bool xlsx = true;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--rows") && i + 1 < arguments.size()) {
            // The ++i consumes the value as well. Text that is no number reads as 0 and is raised
            // to 2; an option at the end without a value falls through to the usage line.
            rows = std::max(2, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size()) {
            // At least one run, so that the medians and the best times below have a value to work
            // on.
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--no-xlsx")) {
            xlsx = false;
        } else {
            std::fprintf(stderr, "usage: export_bench [--rows N] [--runs N] [--no-xlsx]\n");
            return 2;
        }
    }
    // Declared before the grid, so it is destroyed after it: the folder is removed once the grid
    // on its file is gone.
    QTemporaryDir folder;
    const std::unique_ptr<BoundGrid> loaded =
        loadDemoGrid(folder.path(), "export_bench.sqlite3", rows);
    if (!loaded) return 1;
    BoundGrid& bound = *loaded;
    TableSession& grid = bound.grid;
    Database* db = bound.info.db.get();

    // Scans and exports take turns, so that both meet the same state of the machine.
    std::size_t checksum = 0;
    const std::vector<Read> reads = readsOf(grid);
    std::vector<double> scans;
    std::vector<double> exports;
    const QString csv = folder.filePath(QStringLiteral("lager.csv"));
    for (int run = 0; run < runs; ++run) {
        scans.push_back(bareScan(*db, reads, fullLoadQuery(grid.schema()), checksum));
        QElapsedTimer timer;
        timer.start();
        // The vector holds twelve entries of 80 each, not the two numbers 12 and 80.
        const ExportOutcome outcome =
            exportShownRecords(db, grid, {csv, ExportFormat::Csv, std::vector<int>(12, 80)});
        exports.push_back(seconds(timer));
        if (outcome.result != ExportOutcome::Result::Written) {
            std::fprintf(stderr, "the export failed: %s\n", outcome.error.toUtf8().constData());
            return 1;
        }
    }
    const double bare = median(scans);
    const double took = median(exports);
    std::printf("%d records; bare scan %.4f s\n", grid.model->rowCount(), bare);
    // The first ratio compares medians, the second the fastest run of each kind, which need not be
    // from the same turn. Scans of 1.0, 1.1 and 1.3 s with exports of 1.8, 2.2 and 2.9 s give 2.2
    // / 1.1 = 2.000 and a best of 1.8 / 1.0 = 1.800.
    std::printf("CSV   %.4f s = %.3f x the bare scan (best %.3f x), %.1f MB\n", took, took / bare,
                *std::min_element(exports.begin(), exports.end()) /
                    *std::min_element(scans.begin(), scans.end()),
                static_cast<double>(QFileInfo(csv).size()) / 1e6);
    // The workbook is written once, so its single time is set against the median scan. A failure
    // is only marked in the printed line.
    if (xlsx) {
        const QString sheet = folder.filePath(QStringLiteral("lager.xlsx"));
        QElapsedTimer timer;
        timer.start();
        const ExportOutcome outcome =
            exportShownRecords(db, grid, {sheet, ExportFormat::Xlsx, std::vector<int>(12, 80)});
        const double sheetTime = seconds(timer);
        std::printf("XLSX  %.4f s = %.3f x the bare scan, %.1f MB%s\n", sheetTime, sheetTime / bare,
                    static_cast<double>(QFileInfo(sheet).size()) / 1e6,
                    outcome.result == ExportOutcome::Result::Written ? "" : " (failed)");
    }
    if (checksum == 42) std::puts("");  // keeps the bare scan's reads
    return 0;
}
