#include "app/configuration.h"

#include <QFont>

#include "app/main_window.h"
#include "binding/column_definitions.h"
#include "binding/grid_table.h"
#include "editing/editor_placement.h"
#include "editing/grid_view.h"
#include "platform/desktop/user_dialogs.h"

QFont makeCellFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    return font;
}

bool defineConfiguredColumns(GridTable& grid, GridView& view, const DBInfo& database,
                             MainWindow* window) {
    for (const ColumnSetting& setting : kColumnSettings) {
        const QString name = QString::fromLatin1(setting.name);
        const QString type = QString::fromLatin1(setting.gridType);
        switch (defineGridColumn(grid, database, name, type, QString::fromLatin1(setting.typeParam),
                                 setting.changeable, setting.width)) {
            case ColumnDefinition::TableMissing:
                showMessage(QStringLiteral("Systemfehler"),
                            QStringLiteral("Tabelle '") + grid.table +
                                QStringLiteral("' nicht in DB-Struktur gefunden"));
                return false;
            case ColumnDefinition::UnknownType:
                showMessage(type, QStringLiteral("undefinierter Spaltentyp"));
                continue;
            case ColumnDefinition::Defined:
                if (window) window->addColumn(view, grid.colCount - 1, name, setting.width);
                break;
        }
    }
    installCellDelegates(grid, view);
    return true;
}
