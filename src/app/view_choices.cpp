#include "app/view_choices.h"

#include <QHeaderView>
#include <QSettings>
#include <QUrl>
#include <algorithm>

#include "app/event_loop.h"
#include "database/database.h"
#include "editing/grid_view.h"
#include "platform/grid/grid_control.h"
#include "table/row_order.h"
#include "table/table_session.h"

namespace {

QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("gridedit"),
                     QStringLiteral("gridedit"));
}

// The program's own width of a column, as the window was laid out.
int ownWidth(const GridView& view, int k) {
    return k < static_cast<int>(view.ownWidths.size()) ? view.ownWidths[static_cast<std::size_t>(k)]
                                                       : 0;
}

QString ownOrder(const TableSession& grid) { return TableSession::ownOrder(grid.schema()); }

int columnOf(const TableSession& grid, const QString& name) {
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (grid.schema().column(k).ColName == name) return k;
    }
    return -1;
}

}  // namespace

QString viewChoicesKey(const DBInfo& database, const QString& table) {
    const QString name = database.db ? database.db->displayName() : database.fileName;
    // One group per table; the percent form keeps slashes and the like out of the key.
    return QString::fromLatin1(QUrl::toPercentEncoding(name + QLatin1Char('\n') + table));
}

void restoreViewChoices(const QString& key, TableSession& grid, GridView& view) {
    GridControl* control = view.gridControl;
    QHeaderView* header = control->horizontalHeader();
    const int count = grid.schema().colCount;
    view.ownWidths.clear();
    for (int k = 0; k < count; ++k)
        view.ownWidths.push_back(control->columnWidth(k));
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("Tabellen"));
    if (!settings.childGroups().contains(key)) return;
    settings.beginGroup(key);
    // Columns are known by their names: the table may have changed since.
    const QStringList order = settings.value(QStringLiteral("Reihenfolge")).toStringList();
    int place = 0;
    for (const QString& name : order) {
        const int k = columnOf(grid, name);
        if (k < 0) continue;
        header->moveSection(header->visualIndex(k), place++);
    }
    settings.beginGroup(QStringLiteral("Breiten"));
    for (int k = 0; k < count; ++k) {
        const int width = settings.value(grid.schema().column(k).ColName, 0).toInt();
        if (width > 0) control->setColumnWidth(k, width);
    }
    settings.endGroup();
    const QStringList hidden = settings.value(QStringLiteral("Verborgen")).toStringList();
    for (int k = 0; k < count; ++k)
        control->setColumnHidden(k, hidden.contains(grid.schema().column(k).ColName));
    const QString sorted = settings.value(QStringLiteral("Sortierung")).toString();
    if (const int k = columnOf(grid, sorted); k >= 0) {
        grid.orderBy = sorted;
        grid.sortDescending = settings.value(QStringLiteral("Absteigend"), false).toBool();
        control->showSortColumn(k, grid.sortDescending);
    }
}

void keepViewChoices(const QString& key, const TableSession& grid, const GridView& view) {
    if (!view.gridControl || grid.schema().colCount == 0) return;
    const GridControl* control = view.gridControl;
    const QHeaderView* header = control->horizontalHeader();
    const int count = grid.schema().colCount;
    QStringList order, hidden;
    bool moved = false;
    for (int place = 0; place < count; ++place) {
        const int k = header->logicalIndex(place);
        order << grid.schema().column(k).ColName;
        moved = moved || k != place;
    }
    std::map<QString, int> widths;
    for (int k = 0; k < count; ++k) {
        const QString& name = grid.schema().column(k).ColName;
        if (control->isColumnHidden(k)) {
            hidden << name;
        } else if (control->columnWidth(k) != ownWidth(view, k)) {
            widths[name] = control->columnWidth(k);
        }
    }
    const bool ownSort = grid.orderBy == ownOrder(grid) && !grid.sortDescending;
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("Tabellen"));
    settings.remove(key);
    if (!moved && hidden.isEmpty() && widths.empty() && ownSort) return;
    settings.beginGroup(key);
    if (moved) settings.setValue(QStringLiteral("Reihenfolge"), order);
    if (!hidden.isEmpty()) settings.setValue(QStringLiteral("Verborgen"), hidden);
    if (!ownSort) {
        settings.setValue(QStringLiteral("Sortierung"), grid.orderBy);
        settings.setValue(QStringLiteral("Absteigend"), grid.sortDescending);
    }
    settings.beginGroup(QStringLiteral("Breiten"));
    for (const auto& [name, width] : widths)
        settings.setValue(name, width);
}

void resetViewChoices(const QString& key, TableSession& grid, GridView& view) {
    {
        QSettings settings = userSettings();
        settings.beginGroup(QStringLiteral("Tabellen"));
        settings.remove(key);
    }
    GridControl* control = view.gridControl;
    QHeaderView* header = control->horizontalHeader();
    for (int k = 0; k < grid.schema().colCount; ++k) {
        header->moveSection(header->visualIndex(k), k);
        control->setColumnHidden(k, false);
        if (ownWidth(view, k) > 0) control->setColumnWidth(k, ownWidth(view, k));
    }
    const QString own = ownOrder(grid);
    if (grid.orderBy == own && !grid.sortDescending) return;
    grid.orderBy = own;
    grid.sortDescending = false;
    if (const int k = columnOf(grid, own); k >= 0) {
        sortRows(grid, k, false);
        control->showSortColumn(k, false);
    }
}

std::vector<ColumnChoice> shownColumns(const TableSession& grid, const GridView& view) {
    std::vector<ColumnChoice> columns;
    const QHeaderView* header = view.gridControl->horizontalHeader();
    for (int place = 0; place < grid.schema().colCount; ++place) {
        const int k = header->logicalIndex(place);
        columns.push_back({grid.schema().column(k).ColName, !view.gridControl->isColumnHidden(k)});
    }
    return columns;
}

void applyColumnChoices(const TableSession& grid, GridView& view,
                        const std::vector<ColumnChoice>& columns) {
    GridControl* control = view.gridControl;
    QHeaderView* header = control->horizontalHeader();
    int place = 0;
    for (const ColumnChoice& column : columns) {
        const int k = columnOf(grid, column.name);
        if (k < 0) continue;
        header->moveSection(header->visualIndex(k), place++);
        control->setColumnHidden(k, !column.shown);
    }
}

void chooseViewColumns(EventLoopState& state) {
    if (!state.view.gridControl) return;
    const std::optional<std::vector<ColumnChoice>> chosen =
        chooseColumns(shownColumns(state.grid, state.view));
    if (!chosen) return;
    applyColumnChoices(state.grid, state.view, *chosen);
    keepViewChoices(viewChoicesKey(state.database, state.grid.schema().table), state.grid,
                    state.view);
}

void resetViewColumns(EventLoopState& state) {
    if (!state.view.gridControl) return;
    resetViewChoices(viewChoicesKey(state.database, state.grid.schema().table), state.grid,
                     state.view);
}
