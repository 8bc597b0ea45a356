#include "app/configuration.h"

#include <QFont>

#include "app/main_window.h"
#include "editing/editor_placement.h"
#include "editing/grid_view.h"
#include "platform/desktop/user_dialogs.h"
#include "table/table_session.h"

QFont makeCellFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    return font;
}

bool defineConfiguredColumns(TableSession& grid, GridView& view, const DBInfo& database,
                             MainWindow* window) {
    const QString table = QString::fromLatin1(kTableName);
    SchemaRead read = readTableSchema(database, table, 1, kInventoryColumns);
    if (read.tableMissing) {
        showMessage(QStringLiteral("Systemfehler"),
                    QStringLiteral("Tabelle '") + table +
                        QStringLiteral("' nicht in DB-Struktur gefunden"));
        return false;
    }
    for (const QString& type : read.unknownTypes)
        showMessage(type, QStringLiteral("undefinierter Spaltentyp"));
    grid.bindSchema(std::make_shared<const TableSchema>(std::move(read.schema)));
    if (window) {
        for (const GridColumn& column : grid.schema().columns)
            window->addColumn(view, column.ColNr - 1, column.ColName, column.colWidth);
    }
    installCellDelegates(grid, view);
    return true;
}
