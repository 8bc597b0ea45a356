/*
 * Builds the tables that the benchmarks measure and gives the raw SQLite time they are compared
 * with. loadDemoGrid leads the usual path: the demo tool writes a file, a BoundGrid opens it and
 * binds its columns to a shown view, and DB_to_GRID fills the rows. A BoundGrid by itself holds
 * columns but no records, so whoever makes one directly has to load it. readsOf turns the bound
 * schema into a list of reads, which bareScan then applies to each row of a statement; the list is
 * therefore taken after binding.
 */
#include "bench_grid.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <cstdlib>

#include "app/configuration.h"
#include "database/catalogue_schema.h"
#include "database/column_definitions.h"
#include "database/sqlite/sqlite_database.h"
#include "measuring.h"
#include "table/row_loading.h"

std::vector<Read> readsOf(const TableSession& grid) {
    std::vector<Read> reads;
    for (const GridColumn& column : grid.schema().columns) {
        // A BLOB column is tested first, so it is read by its length whatever its kind says. The
        // list keeps the schema's order, which bareScan relies on: entry k is applied to result
        // column k.
        reads.push_back(column.isBLOB                   ? Read::Length
                        : column.kind == GridKind::Date ? Read::Date
                                                        : Read::Text);
    }
    return reads;
}

double bareScan(Database& database, const std::vector<Read>& reads, const QString& sql,
                std::size_t& checksum) {
    // The cast is unchecked, so the database passed in has to be a SqliteDatabase.
    sqlite3* db = static_cast<SqliteDatabase&>(database).handle();
    QElapsedTimer timer;
    // The clock starts before the statement is prepared and is read after it is finalized, so both
    // count towards the scan.
    timer.start();
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_prepare_v2(db, utf8.constData(), -1, &statement, nullptr);
    const int columns = static_cast<int>(reads.size());
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int k = 0; k < columns; ++k) {
            switch (reads[static_cast<std::size_t>(k)]) {
                case Read::Length:
                    // Adds 1 for a length above zero and 0 for an empty or NULL one.
                    checksum += sqlite3_column_int64(statement, k) > 0;
                    break;
                case Read::Date:
                    checksum += static_cast<std::size_t>(sqlite3_column_int(statement, k));
                    break;
                case Read::Text: {
                    // The text is fetched before its byte count, since sqlite3_column_text may
                    // convert the value and the count must be that of the converted text. "Ab"
                    // adds 2 + 65 = 67; NULL gives a null pointer and adds 0.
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

BoundGrid::BoundGrid(const QString& path) {
    if (openDB(path, info).outcome != OpenOutcome::Opened) {
        std::fprintf(stderr, "cannot open the database\n");
        std::exit(1);
    }
    grid.model = view->gridModel();
    view->setFont(makeCellFont());
    view->addColumn(0, QStringLiteral("Datenfenster"), 60);
    grid.bindSchema(std::make_shared<const TableSchema>(
        readTableSchema(info, QString::fromLatin1(kTableName), 1, kInventoryColumns).schema));
    // Schema numbers start at 1 and view columns at 0: ColNr 2 sets the width of view column 1.
    // ColNr 1 is left out, so view column 0 keeps the 60 it was added with.
    for (const GridColumn& column : grid.schema().columns)
        if (column.ColNr > 1) view->setColumnWidth(column.ColNr - 1, column.colWidth);
    view->resize(1085, 420);
    view->show();
}

BoundGrid::BoundGrid(const QString& path, const QString& table) {
    if (openDB(path, info).outcome != OpenOutcome::Opened) {
        std::fprintf(stderr, "cannot open the database\n");
        std::exit(1);
    }
    CatalogueSchemaRead read = readCatalogueSchema(info, table);
    // A refused table ends the process before anything is bound.
    if (!read.refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(read.refusal));
        std::exit(1);
    }
    grid.model = view->gridModel();
    view->setFont(makeCellFont());
    view->addColumn(0, QStringLiteral("Datenfenster"), 60);
    grid.bindSchema(std::make_shared<const TableSchema>(std::move(read.read.schema)));
    for (const GridColumn& column : grid.schema().columns)
        if (column.ColNr > 1) view->setColumnWidth(column.ColNr - 1, column.colWidth);
    view->resize(1085, 420);
    view->show();
}

bool writeDemoDatabase(const QString& path, int rows) {
    QProcess demo;
    demo.start(QString::fromUtf8(GRIDEDIT_DEMO_TOOL),
               {QStringLiteral("--rows"), QString::number(rows), QStringLiteral("--out"), path});
    // Waits up to ten minutes; the exit code is looked at only once the tool has finished in that
    // time.
    return demo.waitForFinished(600000) && demo.exitCode() == 0;
}

std::unique_ptr<BoundGrid> loadDemoGrid(const QString& folder, const char* name, int rows) {
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    if (!writeDemoDatabase(path, rows)) {
        std::fprintf(stderr, "the demo tool failed for %d rows\n", rows);
        return nullptr;
    }
    auto bound = std::make_unique<BoundGrid>(path);
    if (auto failed = DB_to_GRID(bound->info.db.get(), bound->grid)) {
        std::fprintf(stderr, "%s\n", qPrintable(failed->text()));
        std::exit(1);
    }
    return bound;
}
