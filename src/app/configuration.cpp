#include "app/configuration.h"

#include <QFont>

#include "app/main_window.h"
#include "binding/column_definitions.h"
#include "binding/grid_table.h"
#include "editing/cell_editors.h"

QFont makeCellFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    return font;
}

bool defineConfiguredColumns(GridTable& grid, const DBInfo& database, MainWindow* window) {
    for (const ColumnSetting& setting : kColumnSettings) {
        const QString name = QString::fromLatin1(setting.name);
        switch (defineGridColumn(grid, database, name, QString::fromLatin1(setting.gridType),
                                 QString::fromLatin1(setting.typeParam), setting.changeable,
                                 setting.width)) {
            case ColumnDefinition::TableMissing:
                return false;
            case ColumnDefinition::UnknownType:
                continue;
            case ColumnDefinition::Defined:
                createGridEditor(grid);
                if (window) window->addColumn(grid, name, setting.width);
                break;
        }
    }
    return true;
}
