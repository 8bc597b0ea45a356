/*
 * Adds one column to a grid, keeping its record, its model and its SQL column list in step, then
 * looks the column up in the catalogue. An unknown grid type is turned away before anything
 * changes. The catalogue search comes last, so the outcomes after it leave the new column in
 * place.
 */
#include "binding/column_definitions.h"

#include <algorithm>

#include "binding/cell_formats.h"
#include "binding/database.h"
#include "binding/grid_table.h"
#include "platform/grid/grid_model.h"

ColumnDefinition defineGridColumn(GridTable& grid, const DBInfo& database, const QString& name,
                                  const QString& gridType, const QString& typeParam, int changeable,
                                  int width) {
    if (!isGridType(gridType)) return ColumnDefinition::UnknownType;
    GridColumn column;
    column.ColName = name;
    column.GridType = gridType;
    column.kind = gridKindOf(gridType);
    column.isBLOB = holdsContent(column.kind);
    column.actBtn = editedInDialog(column.kind);
    column.TypeParam = typeParam;
    column.ColNr = grid.colCount + 1;
    column.colWidth = width;
    column.changeable = changeable != 0;
    grid.columns.push_back(std::move(column));
    ++grid.colCount;
    const GridColumn& added = grid.columns.back();

    if (grid.colCount == 1) {
        // The grid was made with one column; the first definition takes it over.
        grid.model->setTitle(0, name);
    } else {
        // ColNr counts from 1 and the model from 0: the third column has ColNr 3 and goes in at
        // index 2.
        grid.model->insertColumnAt(added.ColNr - 1, name);
    }
    prepareColumnCells(grid, added.ColNr - 1);
    const QString quoted = quoteIdentifier(name);
    grid.colList = grid.colList.isEmpty() ? quoted : grid.colList + QLatin1Char(',') + quoted;
    // Set on each call, yet it stays the first column, because this function only appends. The
    // name is unquoted here, unlike in colList.
    grid.orderBy = grid.columns.front().ColName;

    const auto table = std::find_if(database.tables.begin(), database.tables.end(),
                                    [&](const TableInfo& t) { return t.name == grid.table; });
    if (table == database.tables.end()) return ColumnDefinition::TableMissing;
    const auto info = std::find_if(table->columns.begin(), table->columns.end(),
                                   [&](const ColInfo& c) { return c.ColName == name; });
    // A name the table does not have still ends as Defined; the schema facts then keep the values
    // GridColumn starts with.
    if (info != table->columns.end()) {
        GridColumn& facts = grid.columns.back();
        facts.Default = info->defaultValue;
        facts.notNull = static_cast<int>(info->notNull);
        facts.DBType = info->ColType;
    }
    return ColumnDefinition::Defined;
}
