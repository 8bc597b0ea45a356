#include "app/configuration.h"

#include <QFont>

#include "app/main_window.h"
#include "app/view_choices.h"
#include "database/catalogue_schema.h"
#include "editing/editor_placement.h"
#include "editing/grid_view.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/table_session.h"

QFont makeCellFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    return font;
}

bool defineConfiguredColumns(TableSession& grid, GridView& view, const DBInfo& database,
                             MainWindow* window, const QString& table) {
    // The inventory table has its settings built in; any other table takes its columns from the
    // catalogue.
    CatalogueSchemaRead fromCatalogue;
    if (table != QLatin1String(kInventoryTable)) {
        fromCatalogue = readCatalogueSchema(database, table);
        if (!fromCatalogue.refusal.isEmpty()) {
            showMessage(QStringLiteral("Tabelle öffnen"), fromCatalogue.refusal);
            return false;
        }
    }
    SchemaRead read = table == QLatin1String(kInventoryTable)
                          ? readTableSchema(database, table, 1, kInventoryColumns)
                          : std::move(fromCatalogue.read);
    if (read.tableMissing) {
        showMessage(QStringLiteral("Systemfehler"),
                    QStringLiteral("Tabelle '") + table +
                        QStringLiteral("' nicht in DB-Struktur gefunden"));
        return false;
    }
    for (const QString& type : read.unknownTypes)
        showMessage(type, QStringLiteral("undefinierter Spaltentyp"));
    // Another table's text columns hold what the user said they hold.
    if (table != QLatin1String(kInventoryTable))
        applyKeptKinds(viewChoicesKey(database, table), read.schema);
    grid.bindSchema(std::make_shared<const TableSchema>(std::move(read.schema)));
    if (window) {
        for (const GridColumn& column : grid.schema().columns)
            window->addColumn(view, column.ColNr - 1, column.ColName, column.colWidth);
        // The inventory's key keeps the width the grid was made with; another table's first
        // column is as wide as its values and title need.
        if (table != QLatin1String(kInventoryTable) && grid.schema().colCount > 0)
            view.gridControl->setColumnWidth(0, grid.schema().column(0).colWidth);
    }
    installCellDelegates(grid, view);
    return true;
}
