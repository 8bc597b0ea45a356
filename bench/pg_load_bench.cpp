// Load from a PostgreSQL server: the grid's load of the table "Lager" as the program runs it, in
// slices between events, with the time until the first rows are shown and until all are in,
// against reading `COPY (the load's query) TO STDOUT` whole through libpq in the same run, and
// their ratio. A table with fewer records than asked for is filled with the demo tool first.
// The server comes from --uri, or from libpq's environment (PGHOST, PGUSER, ...).

#include <libpq-fe.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/configuration.h"
#include "database/column_definitions.h"
#include "database/database.h"
#include "database/postgres/pg_connection.h"
#include "database/postgres/pg_row_reader.h"
#include "database/postgres/pg_table_load.h"
#include "measuring.h"
#include "pg_demo_table.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "table/row_loading.h"
#include "table/table_session.h"

static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

struct Options {
    QString uri = QStringLiteral("postgresql://");
    long long rows = 1000000;
    int runs = 3;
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
        if (name == "--uri") {
            options.uri = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        } else if (name == "--rows") {
            if (!number(options.rows) || options.rows < 1) return false;
        } else if (name == "--runs") {
            if (!number(options.runs) || options.runs < 1) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The grid as start-up binds it, on a view of its own.
struct BoundGrid {
    GridControl view;
    TableSession grid;

    BoundGrid() {
        DBInfo info;
        info.tables.push_back({QString::fromLatin1(kTableName), {}, {}, false, {}});
        grid.model = view.gridModel();
        view.addColumn(0, QStringLiteral("Datenfenster"), 60);
        grid.bindSchema(std::make_shared<const TableSchema>(
            readTableSchema(info, QString::fromLatin1(kTableName), 1, kInventoryColumns).schema));
        for (const GridColumn& column : grid.schema().columns)
            if (column.ColNr > 1) view.setColumnWidth(column.ColNr - 1, column.colWidth);
        view.resize(1085, 420);
        view.show();
    }
};

// The load's own query, as the load builds it from the columns' types.
QString loadQuery(PgConnection& connection, const TableSession& grid) {
    const PgResult shape = connection.exec(QStringLiteral("SELECT ") + grid.schema().colList +
                                           QStringLiteral(" FROM ") + grid.schema().quotedTable() +
                                           QStringLiteral(" LIMIT 0"));
    PgColumnTypes types;
    for (int k = 0; k < shape.columns(); ++k)
        types.push_back(PQftype(shape.get(), k));
    return pgFullLoadQuery(grid.schema(), types);
}

// The server's fastest way to hand over the rows: COPY in text form, read whole, nothing kept.
// Gives its time in seconds, or -1.
double copyAll(PgConnection& connection, const QString& query, std::size_t& bytes) {
    QElapsedTimer timer;
    timer.start();
    PGconn* conn = connection.handle();
    const PgResult started(
        PQexec(conn, (QStringLiteral("COPY (") + query + QStringLiteral(") TO STDOUT")).toUtf8()));
    if (PQresultStatus(started.get()) != PGRES_COPY_OUT) return -1;
    char* line = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(conn, &line, 0)) > 0) {
        bytes += static_cast<std::size_t>(length);
        PQfreemem(line);
    }
    while (PGresult* rest = PQgetResult(conn))
        PQclear(rest);
    return length == -1 ? seconds(timer) : -1;
}

// The load as the program runs it: slices of 20 ms with Qt's events between them. Gives the time
// until the first rows are painted and the time until all are in, or -1 when it failed.
std::pair<double, double> streamedLoad(PgConnection& connection, BoundGrid& bound) {
    QElapsedTimer timer;
    timer.start();
    PgTableLoad load(connection, loadTarget(bound.grid));
    if (const auto failed = load.start()) {
        std::fprintf(stderr, "pg_load_bench: %s\n", qPrintable(failed->text()));
        return {-1, -1};
    }
    bound.view.viewport()->repaint();
    const double first = seconds(timer);
    while (load.readFor(std::chrono::milliseconds(20)))
        QApplication::processEvents();
    load.arrange();
    if (load.error()) {
        std::fprintf(stderr, "pg_load_bench: %s\n", qPrintable(load.error()->text()));
        return {-1, -1};
    }
    return {first, seconds(timer)};
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: pg_load_bench [--uri URI] [--rows N] [--runs R]\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initResources();

    QString error;
    const auto connection = PgConnection::open(options.uri, &error);
    if (!connection) {
        std::fprintf(stderr, "pg_load_bench: %s\n", qPrintable(error));
        return 1;
    }
    if (inventoryRows(*connection) < options.rows && !fillInventory(options.uri, options.rows)) {
        std::fprintf(stderr, "pg_load_bench: the demo tool could not fill the table\n");
        return 1;
    }

    BoundGrid bound;
    const QString query = loadQuery(*connection, bound.grid);
    std::size_t bytes = 0;
    copyAll(*connection, query, bytes);  // once before measuring, so that both find a warm cache
    std::vector<double> copies, firsts, loads;
    for (int run = 0; run < options.runs; ++run) {
        bytes = 0;
        const double copy = copyAll(*connection, query, bytes);
        const auto [first, all] = streamedLoad(*connection, bound);
        if (copy < 0 || first < 0) return 1;
        copies.push_back(copy);
        firsts.push_back(first);
        loads.push_back(all);
    }
    const double copy = median(copies);
    const double load = median(loads);
    std::printf("%d records from %s, median of %d runs\n", bound.grid.model->rowCount(),
                qPrintable(connection->displayName()), options.runs);
    std::printf("  first rows    %8.3f s   (goal: at most 0.5 s)\n", median(firsts));
    std::printf("  full load     %8.3f s\n", load);
    std::printf("  COPY to libpq %8.3f s   (%zu bytes)\n", copy, bytes);
    std::printf("  load / COPY   %8.2f     (goal: at most 1.5; best runs %.2f)\n", load / copy,
                *std::min_element(loads.begin(), loads.end()) /
                    *std::min_element(copies.begin(), copies.end()));
    return 0;
}
