// Start benchmark: how long the program takes from its start to the first painted rows, and how
// much memory it holds then, against a bare Qt main window with a table view (bare_window), in
// interleaved runs. Tables: the demo database, and generated ones of the sizes asked for.
// Runs on the display it is given (for example under xvfb-run), or offscreen without one.

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "measuring.h"
#include "orders_table.h"
#include "program_run.h"

namespace {

struct Run {
    double seconds = -1;
    long residentKb = -1;
};

// Starts the program in the folder and waits for its "first-paint <KiB>" line.
Run firstPaint(const QString& program, const QString& folder, const QStringList& arguments = {}) {
    const ProgramRun run =
        runProgramUntil(program, folder, "GRIDEDIT_REPORT_FIRST_PAINT", "first-paint", arguments);
    return {run.seconds, run.report.toLong()};
}

bool makeTable(const QString& folder, int rows) {
    QProcess demo;
    QStringList arguments = {QStringLiteral("--out"), folder + QStringLiteral("/DemoDB4.sqlite3")};
    if (rows > 0) arguments << QStringLiteral("--rows") << QString::number(rows);
    demo.start(QString::fromUtf8(GRIDEDIT_DEMO_TOOL), arguments);
    return demo.waitForFinished(900000) && demo.exitCode() == 0;
}

bool addOrdersTable(const QString& folder) {
    return !writeOrdersTable(folder + QStringLiteral("/DemoDB4.sqlite3")).isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::vector<int> sizes = {0};  // 0: the demo database
    int runs = 7;
    // With --schema the program also starts on each table's records in a table of another shape
    // (keyed by two columns, its dates ISO texts), named on its command line.
    bool otherSchema = false;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--schema")) {
            otherSchema = true;
        } else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size()) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--sizes") && i + 1 < arguments.size()) {
            sizes.clear();
            for (const QString& size : arguments[++i].split(QLatin1Char(',')))
                sizes.push_back(size.toInt());
        }
    }
    const QString program = QString::fromUtf8(GRIDEDIT_PROGRAM);
    const QString bare = QString::fromUtf8(GRIDEDIT_BARE_WINDOW);
    std::printf("%10s %14s %14s %8s %14s %14s\n", "table", "bare [s]", "program [s]", "ratio",
                "bare [MiB]", "program [MiB]");
    for (const int rows : sizes) {
        QTemporaryDir folder;
        if (!makeTable(folder.path(), rows)) {
            std::fprintf(stderr, "the demo tool failed\n");
            return 1;
        }
        if (otherSchema && !addOrdersTable(folder.path())) {
            std::fprintf(stderr, "the second table could not be written\n");
            return 1;
        }
        std::vector<QStringList> tables = {{}};
        if (otherSchema)
            tables.push_back({QStringLiteral("DemoDB4.sqlite3"), QStringLiteral("Bestellungen")});
        for (const QStringList& table : tables) {
            std::vector<double> bareTimes, programTimes, bareMemory, programMemory;
            for (int run = 0; run < runs; ++run) {
                const Run b = firstPaint(bare, folder.path());
                const Run p = firstPaint(program, folder.path(), table);
                if (b.seconds < 0 || p.seconds < 0) {
                    std::fprintf(stderr, "a program did not report its first paint\n");
                    return 1;
                }
                bareTimes.push_back(b.seconds);
                programTimes.push_back(p.seconds);
                bareMemory.push_back(static_cast<double>(b.residentKb) / 1024);
                programMemory.push_back(static_cast<double>(p.residentKb) / 1024);
            }
            QString name = rows > 0 ? QString::number(rows) : QStringLiteral("demo");
            if (!table.isEmpty()) name += QLatin1Char(' ') + table.back();
            std::printf("%10s %14.3f %14.3f %8.2f %14.1f %14.1f\n", qPrintable(name),
                        median(bareTimes), median(programTimes),
                        median(programTimes) / median(bareTimes), median(bareMemory),
                        median(programMemory));
            std::fflush(stdout);
        }
    }
    return 0;
}
