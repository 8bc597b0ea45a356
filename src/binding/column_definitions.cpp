#include "binding/column_definitions.h"

#include <QComboBox>

#include "app/commands.h"
#include "app/shutdown.h"
#include "binding/database.h"
#include "binding/grid_model.h"
#include "editing/cell_editors.h"
#include "platform/control_numbers.h"
#include "platform/grid_control.h"
#include "platform/user_dialogs.h"

void defineGridColumn(GridTable& grid, const DBInfo& database, const QString& name,
                      const QString& gridType, const QString& typeParam, int changeable,
                      int width) {
    if (!isGridType(gridType)) {
        showMessage(gridType, QStringLiteral("undefinierter Spaltentyp"));
        return;
    }
    GridColumn column;
    column.ColName = name;
    column.GridType = gridType;
    column.TypeParam = typeParam;
    column.ColNr = grid.colCount + 1;
    column.colWidth = width;
    column.changeable = changeable != 0;
    grid.columns.push_back(std::move(column));
    ++grid.colCount;
    const GridColumn& added = grid.columns.back();

    if (grid.colCount == 1) {
        // The grid was created with one column; the first definition takes it over, width and all.
        grid.gridControl->renameColumn(0, name);
    } else {
        grid.gridControl->addColumn(added.ColNr, name, width);
    }
    grid.colList = grid.colList.isEmpty() ? name : grid.colList + QLatin1Char(',') + name;

    const auto table = std::find_if(database.tables.begin(), database.tables.end(),
                                    [&](const TableInfo& t) { return t.name == grid.table; });
    if (table == database.tables.end()) {
        showMessage(QStringLiteral("Systemfehler"),
                    QStringLiteral("Tabelle '") + grid.table +
                        QStringLiteral("' nicht in DB-Struktur gefunden"));
        shutdownProgram();
    }
    const auto info = std::find_if(table->columns.begin(), table->columns.end(),
                                   [&](const ColInfo& c) { return c.ColName == name; });
    if (info != table->columns.end()) {
        GridColumn& facts = grid.columns.back();
        facts.Default = info->defaultValue;
        facts.notNull = static_cast<int>(info->notNull);
        facts.DBType = info->ColType;
    }

    createGridEditor(grid);

    if (auto* sortBox = controlOf<QComboBox>(grid.window, SORT_BOX)) {
        sortBox->addItem(name);
        sortBox->setCurrentIndex(0);
        grid.orderBy = sortBox->currentText();
    }
}
