#include "binding/row_writing.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

#include "binding/database.h"
#include "binding/grid_model.h"
#include "binding/row_loading.h"
#include "editing/editor_placement.h"
#include "platform/grid_control.h"
#include "platform/user_dialogs.h"

namespace {

QString idColumnName(const GridTable& grid) {
    return grid.columns[static_cast<std::size_t>(grid.idCol - 1)].ColName;
}

bool hasIdColumn(const GridTable& grid) { return grid.idCol >= 1 && grid.idCol <= grid.colCount; }

}  // namespace

DbValue numberValue(const QString& text) {
    if (text.isEmpty()) return DbValue::null();
    static const QRegularExpression integerLiteral(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression realLiteral(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (integerLiteral.match(text).hasMatch()) {
        bool fits = false;
        const qint64 value = text.toLongLong(&fits);
        if (fits) return DbValue::fromInteger(value);
        return DbValue::fromReal(text.toDouble());
    }
    if (realLiteral.match(text).hasMatch()) return DbValue::fromReal(text.toDouble());
    return DbValue::fromText(text);
}

void saveGridRow(Database* db, GridTable& grid, int row) {
    if (!db || !hasIdColumn(grid)) return;
    const GridControl* control = grid.gridControl;
    const int idColumn = grid.idCol - 1;
    const qint64 key = keyFromText(control->cellText(row, idColumn));
    // Buffers hold the contents of the record last loaded; any other record keeps its stored ones.
    const bool writeContents = grid.contentKey && *grid.contentKey == key;

    QStringList assignments;
    int parameter = 0;
    for (int k = 0; k < grid.colCount; ++k) {
        if (k == idColumn) continue;
        const GridColumn& column = grid.columns[static_cast<std::size_t>(k)];
        DbValue value;
        if (column.isBLOB) {
            if (!writeContents) continue;
            value = column.blobMem ? DbValue::fromBytes(*column.blobMem) : DbValue::null();
        } else if (isQuotedType(column.GridType)) {
            const QString text = control->cellText(row, k);
            value = DbValue::fromText(
                column.kind() == GridKind::Date ? QString::number(textToDate(text)) : text);
        } else {
            value = numberValue(control->cellText(row, k));
        }
        assignments << column.ColName + QStringLiteral("=?");
        dbBind(*db, parameter++, std::move(value));
    }
    if (assignments.isEmpty()) {
        grid.rowChanged = false;
        return;
    }
    dbBind(*db, parameter, DbValue::fromInteger(key));
    const QString sql = QStringLiteral("UPDATE ") + grid.table + QStringLiteral(" SET ") +
                        assignments.join(QLatin1Char(',')) + QStringLiteral(" WHERE ") +
                        idColumnName(grid) + QStringLiteral("=?");
    if (dbExecute(*db, sql)) {
        dbFinish(*db);
        grid.rowChanged = false;
    } else {
        grid.changedKey = key;
        showMessage(QStringLiteral("saveGridRow : Error"),
                    sql + QLatin1Char('\n') + dbErrorText(*db));
    }
}

int rowOfKey(const GridTable& grid, qint64 key) {
    if (!hasIdColumn(grid)) return -1;
    const GridControl* control = grid.gridControl;
    for (int row = 0; row < control->gridRowCount(); ++row) {
        if (keyFromText(control->cellText(row, grid.idCol - 1)) == key) return row;
    }
    return -1;
}

void newDBRow(Database* db, GridTable& grid) {
    GridControl* control = grid.gridControl;
    if (grid.editorShown) {
        hideEditor(grid, grid.editor);
        if (grid.editor) grid.editor->setEnabled(false);
        control->setEnabled(true);
    }
    if (!db || !hasIdColumn(grid)) return;
    const int previousSelection = control->selectedRow();
    control->setFocus();
    control->appendEmptyRow();
    const int row = control->gridRowCount() - 1;
    control->selectGridRow(row);

    QStringList names;
    for (int k = 0; k < grid.colCount; ++k) {
        const GridColumn& column = grid.columns[static_cast<std::size_t>(k)];
        if (column.isBLOB && k != grid.idCol - 1) {
            dbBind(*db, static_cast<int>(names.size()), DbValue::null());
            names << column.ColName;
        }
    }
    const QString sql =
        names.isEmpty()
            ? QStringLiteral("INSERT INTO ") + grid.table + QStringLiteral(" DEFAULT VALUES")
            : QStringLiteral("INSERT INTO ") + grid.table + QStringLiteral(" (") +
                  names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                  QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                  QLatin1Char(')');
    if (!dbExecute(*db, sql)) {
        showMessage(QStringLiteral("New DBRow gescheitert"),
                    sql + QLatin1Char('\n') + dbErrorText(*db));
        // No record was made, so the new row must not show (and later edit) some other record.
        control->removeGridRow(row);
        control->selectGridRow(previousSelection);
        return;
    }
    dbFinish(*db);

    const QString keyQuery = QStringLiteral("SELECT last_insert_rowID()");
    if (!dbPrepare(*db, keyQuery)) {
        showMessage(QStringLiteral("ID Col: Wert nicht ermittelbar"), keyQuery);
    } else if (dbStep(*db)) {
        control->setCellValue(row, grid.idCol - 1, QString::number(dbInt64(*db, 0)));
    }
    dbFinish(*db);
    loadGridRow(db, grid, row);
}

bool deleteDBRow(Database* db, GridTable& grid, int row) {
    if (!db || !hasIdColumn(grid)) return false;
    const QString sql = QStringLiteral("DELETE FROM ") + grid.table + QStringLiteral(" WHERE ") +
                        idColumnName(grid) + QStringLiteral("=?");
    dbBind(*db, 0, DbValue::fromText(grid.gridControl->cellText(row, grid.idCol - 1)));
    if (dbExecute(*db, sql)) return true;
    showMessage(QStringLiteral("Löschen gescheitert"), sql + QLatin1Char('\n') + dbErrorText(*db));
    return false;
}
