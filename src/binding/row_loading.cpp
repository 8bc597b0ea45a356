#include "binding/row_loading.h"

#include <QApplication>
#include <QStringList>
#include <array>
#include <string_view>
#include <vector>

#include "binding/database.h"
#include "binding/grid_model.h"
#include "platform/grid_control.h"
#include "platform/user_dialogs.h"

namespace {

// Shows the busy cursor for as long as a load runs.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

enum class CellSource { Text, Date, ContentLength };

}  // namespace

QString fullLoadQuery(const GridTable& grid) {
    QStringList columns;
    for (const GridColumn& column : grid.columns) {
        columns << (column.isBLOB ? QStringLiteral("length(") + column.ColName + QLatin1Char(')')
                                  : column.ColName);
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(" FROM ") + grid.table;
    if (!grid.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + grid.orderBy;
    return sql;
}

void DB_to_GRID(Database* db, GridTable& grid) {
    if (!db) return;
    const BusyCursor busy;
    const QString sql = fullLoadQuery(grid);
    if (!dbPrepare(*db, sql)) {
        showMessage(QStringLiteral("Fehler Query"), sql + QLatin1Char('\n') + dbErrorText(*db));
        return;
    }

    const auto columnCount = static_cast<std::size_t>(grid.colCount);
    std::vector<CellSource> sources(columnCount);
    std::vector<std::string_view> labels(columnCount);
    for (std::size_t k = 0; k < columnCount; ++k) {
        const GridColumn& column = grid.columns[k];
        sources[k] = column.isBLOB                     ? CellSource::ContentLength
                     : column.kind() == GridKind::Date ? CellSource::Date
                                                       : CellSource::Text;
        labels[k] = contentLabel(column.kind());
    }
    std::vector<std::string_view> cells(columnCount);
    std::vector<std::array<char, kDateTextLength>> dates(columnCount);

    // The first step can still fail (a schema changed by another program, a locked or damaged
    // file); the grid then keeps its rows.
    bool haveRow = dbStep(*db);
    if (!haveRow && !dbStepError(*db).isEmpty()) {
        showMessage(QStringLiteral("Fehler Query"), sql + QLatin1Char('\n') + dbStepError(*db));
        dbFinish(*db);
        return;
    }

    // One model reset around the whole load: no per-row signals, and texts go straight into the
    // compact cell store as SQLite hands them over.
    GridModel* model = grid.gridControl->gridModel();
    {
        const GridControl::BulkChange bulk(grid.gridControl);
        model->removeAllRows();
        for (; haveRow; haveRow = dbStep(*db)) {
            for (std::size_t k = 0; k < columnCount; ++k) {
                const int column = static_cast<int>(k);
                switch (sources[k]) {
                    case CellSource::Text:
                        cells[k] = dbTextUtf8(*db, column);
                        break;
                    case CellSource::Date:
                        dateToChars(dbInt(*db, column), dates[k].data());
                        cells[k] = {dates[k].data(), dates[k].size()};
                        break;
                    case CellSource::ContentLength:
                        cells[k] = dbInt64(*db, column) > 0 ? labels[k] : std::string_view();
                        break;
                }
            }
            model->appendRow(cells);
        }
    }
    // A failure part-way keeps the rows read so far, but is not passed off as the whole table.
    const QString stepError = dbStepError(*db);
    dbFinish(*db);
    if (!stepError.isEmpty())
        showMessage(QStringLiteral("Fehler Query"), sql + QLatin1Char('\n') + stepError);
}

void releaseContent(GridTable& grid) {
    if (grid.actRow == -1) return;
    for (GridColumn& column : grid.columns) {
        if (column.isBLOB) column.blobMem.reset();
    }
    grid.contentKey.reset();
}

void loadGridRow(Database* db, GridTable& grid, int row) {
    releaseContent(grid);
    if (!db || grid.idCol < 1 || grid.idCol > grid.colCount) return;
    GridControl* control = grid.gridControl;
    const int idColumn = grid.idCol - 1;
    const QString idText = control->cellText(row, idColumn);
    const QString sql = QStringLiteral("SELECT ") + grid.colList + QStringLiteral(" FROM ") +
                        grid.table + QStringLiteral(" WHERE ") +
                        grid.columns[static_cast<std::size_t>(idColumn)].ColName +
                        QStringLiteral("=?");
    dbBind(*db, 0, DbValue::fromText(idText));
    if (!dbPrepare(*db, sql)) {
        showMessage(QStringLiteral("loadGridRow"), dbErrorText(*db));
        return;
    }
    while (dbStep(*db)) {
        for (int k = 0; k < grid.colCount; ++k) {
            GridColumn& column = grid.columns[static_cast<std::size_t>(k)];
            if (!column.isBLOB) {
                control->setCellValue(
                    row, k,
                    column.kind() == GridKind::Date ? dateToText(dbInt(*db, k)) : dbText(*db, k));
                continue;
            }
            const qint64 size = dbSize(*db, k);
            if (size <= 0) {
                column.blobMem.reset();
                continue;
            }
            ContentBuffer buffer(size, Qt::Uninitialized);
            if (!dbBytes(*db, k, buffer.data(), size)) {
                column.blobMem.reset();
                continue;
            }
            column.blobMem = std::move(buffer);
            control->setCellValue(row, k, QString::fromLatin1(contentLabel(column.kind())));
        }
        // Every content buffer now belongs to this record.
        grid.contentKey = dbInt64(*db, idColumn);
    }
    const QString stepError = dbStepError(*db);
    dbFinish(*db);
    if (!stepError.isEmpty()) showMessage(QStringLiteral("loadGridRow"), stepError);
}
