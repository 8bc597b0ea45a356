// Sorting in memory: a generated table loaded into the grid (with its view), then sorted by every
// column, ascending and then descending. For each sort: the time, including the new order in the
// store and the view's reset, and the heap the sort needed on top of the grid at its peak, per row.
// With --thread the sorts go as the window sends those of many rows: on a snapshot on another
// thread, the order then put into the grid; the main thread's part is shown apart.

#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "database/column_definitions.h"
#include "database/database.h"
#include "measuring.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "platform/grid/row_snapshot.h"
#include "table/row_loading.h"
#include "table/row_order.h"
#include "table/table_session.h"

// Every allocation through operator new is counted (the sort's vectors are), so that the peak of
// a sort is seen and not only what is left when it is done.
namespace {

// Bytes now held through the operators below, and the highest value since main last reset it. Both
// are atomic because threads may allocate at the same time.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// A request for 0 bytes still gets 1, as operator new must not return null. What counts is the
// usable size, which may exceed the request; uncounted() subtracts the same measure, so that the
// balance comes out even.
void* counted(std::size_t size) {
    void* data = std::malloc(size ? size : 1);
    if (!data) throw std::bad_alloc();
    const std::size_t live = liveBytes += malloc_usable_size(data);
    std::size_t peak = peakBytes.load();
    // A failed exchange loads the current peak into `peak`, and the loop ends once this thread has
    // stored its value or another has stored one at least as high.
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return data;
}

void uncounted(void* data) {
    if (!data) return;
    // The size has to be read before the block is freed.
    liveBytes -= malloc_usable_size(data);
    std::free(data);
}

}  // namespace

// All these forms must be replaced together: a block counted on one side only would shift
// liveBytes for good. The sized deletes ignore their size and ask malloc instead.
void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* data) noexcept { uncounted(data); }
void operator delete[](void* data) noexcept { uncounted(data); }
void operator delete(void* data, std::size_t) noexcept { uncounted(data); }
void operator delete[](void* data, std::size_t) noexcept { uncounted(data); }

namespace {

struct Column {
    const char* name;
    const char* type;
    const char* typeParam;
};

// The columns are defined in this order, and the sorts follow it too; --columns picks from these
// names.
constexpr Column kColumns[] = {
    {"ID", "INTEGER", ""},           {"Abbildung", "PIC", ""},
    {"ausgemustert", "BOOLEAN", ""}, {"Artikel", "STRING", ""},
    {"Bemerkung", "EDIT1", ""},      {"ArtikelNr", "INTEGER", ""},
    {"Kaufdatum", "DATE", ""},       {"Zustand", "ENUM", "neu,gebraucht,wertlos"},
    {"Bestand", "INTEGER", ""},      {"Einzelpreis", "FLOAT", ""},
    {"Abverkauf", "BOOLEAN", ""},    {"WWW_Infos", "URL", ""},
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int rows = 1000000;
    QStringList only;  // the columns to sort by; all when empty
    bool onThread = false;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--rows") && i + 1 < arguments.size()) {
            rows = std::max(2, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--thread")) {
            onThread = true;
        } else if (arguments[i] == QLatin1String("--columns") && i + 1 < arguments.size()) {
            only = arguments[++i].split(QLatin1Char(','));
        } else {
            std::fprintf(stderr,
                         "usage: sort_bench [--rows N] [--columns ID,Artikel,...] [--thread]\n");
            return 2;
        }
    }

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sort_bench.sqlite3"));
    QProcess demo;
    demo.start(QString::fromUtf8(GRIDEDIT_DEMO_TOOL),
               {QStringLiteral("--rows"), QString::number(rows), QStringLiteral("--out"), path});
    if (!demo.waitForFinished(600000) || demo.exitCode() != 0) {
        std::fprintf(stderr, "the demo tool failed for %d rows\n", rows);
        return 1;
    }

    DBInfo info;
    if (openDB(path, info).outcome != OpenOutcome::Opened) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    GridControl view;
    view.resize(1100, 500);
    view.show();
    TableSession grid;
    grid.model = view.gridModel();
    grid.model->insertColumnAt(0, QStringLiteral("Datenfenster"));
    auto schema = std::make_shared<TableSchema>();
    schema->idCol = 1;
    schema->table = QStringLiteral("Lager");
    for (const Column& column : kColumns) {
        defineGridColumn(*schema, info, QString::fromLatin1(column.name),
                         QString::fromLatin1(column.type), QString::fromLatin1(column.typeParam), 1,
                         80);
    }
    grid.bindSchema(std::move(schema));
    QElapsedTimer timer;
    timer.start();
    if (auto failed = DB_to_GRID(info.db.get(), grid)) {
        std::fprintf(stderr, "%s\n", qPrintable(failed->text()));
        return 1;
    }
    QApplication::processEvents();
    const CellStore& cells = grid.model->cells();
    std::size_t text = 0;
    CellChars room;
    for (int row = 0; row < cells.rowCount(); ++row) {
        for (int column = 0; column < cells.columnCount(); ++column)
            text += cells.utf8(row, column, room).size();
    }
    const double count = cells.rowCount();
    std::printf("%d rows loaded in %.2f s; text %.1f B/row, store %.1f B/row, budget %.1f B/row\n",
                cells.rowCount(), seconds(timer), static_cast<double>(text) / count,
                static_cast<double>(cells.heapBytes()) / count,
                1.5 * static_cast<double>(text) / count + 16);

    std::printf("%-14s %-8s %10s %12s %12s %12s%s\n", "column", "kind", "order", "time [s]",
                "peak [B/row]", "after [B/row]", onThread ? "     main [s]" : "");
    for (const bool descending : {false, true}) {
        for (int column = 0; column < grid.schema().colCount; ++column) {
            if (!only.isEmpty() && !only.contains(grid.schema().column(column).ColName)) continue;
            malloc_trim(0);
            const std::size_t heapBefore = heapInUse();
            const std::size_t liveBefore = liveBytes.load();
            peakBytes = liveBefore;
            timer.restart();
            double main = 0;
            if (onThread) {
                // The snapshot and the order put in are the main thread's; the sort is not.
                QElapsedTimer part;
                part.start();
                std::shared_ptr<RowSnapshot> rows = grid.model->cells().snapshot();
                main += seconds(part);
                RowOrder order;
                std::thread sort([&] {
                    order =
                        computeRowOrderAndIndex(*rows, rowOrderRequest(grid, column, descending));
                    rows.reset();
                });
                sort.join();
                part.restart();
                applyRowOrder(*grid.model, std::move(order));
                view.viewport()->repaint();
                main += seconds(part);
            } else {
                sortRows(grid, column, descending);
                view.viewport()->repaint();
            }
            const double elapsed = seconds(timer);
            const double peak = static_cast<double>(peakBytes.load() - liveBefore) / count;
            const double after =
                (static_cast<double>(heapInUse()) - static_cast<double>(heapBefore)) / count;
            std::printf("%-14s %-8s %10s %12.3f %12.1f %12.1f",
                        qPrintable(grid.schema().column(column).ColName),
                        qPrintable(grid.schema().column(column).GridType),
                        descending ? "desc" : "asc", elapsed, peak, after);
            if (onThread) std::printf(" %12.3f", main);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
