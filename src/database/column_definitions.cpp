/*
 * Appends one column to a schema under construction, first from the caller's settings and then
 * from the catalogue. The order of calls gives the columns their numbers and their places in
 * colList.
 */
#include "database/column_definitions.h"

#include <algorithm>

#include "database/database.h"
#include "database/table_schema.h"

ColumnDefinition defineGridColumn(TableSchema& schema, const DBInfo& database, const QString& name,
                                  const QString& gridType, const QString& typeParam, int changeable,
                                  int width) {
    // Tested before the schema is touched, so an unknown type leaves no gap in the numbering.
    if (!isGridType(gridType)) return ColumnDefinition::UnknownType;
    GridColumn column;
    column.ColName = name;
    column.GridType = gridType;
    column.kind = gridKindOf(gridType);
    column.isBLOB = holdsContent(column.kind);
    column.actBtn = editedInDialog(column.kind);
    column.TypeParam = typeParam;
    // Numbers count from 1: with two columns present the new one gets 3. colCount has to grow with
    // each push.
    column.ColNr = schema.colCount + 1;
    column.colWidth = width;
    column.changeable = changeable != 0;
    schema.columns.push_back(std::move(column));
    ++schema.colCount;
    const QString quoted = quoteIdentifier(name);
    schema.colList = schema.colList.isEmpty() ? quoted : schema.colList + QLatin1Char(',') + quoted;

    const auto table = std::find_if(database.tables.begin(), database.tables.end(),
                                    [&](const TableInfo& t) { return t.name == schema.table; });
    // The new column already stands in the schema here, without its catalogue facts.
    if (table == database.tables.end()) return ColumnDefinition::TableMissing;
    const auto info = std::find_if(table->columns.begin(), table->columns.end(),
                                   [&](const ColInfo& c) { return c.ColName == name; });
    // A name the catalogue lacks keeps the default facts and still counts as Defined.
    if (info != table->columns.end()) {
        GridColumn& facts = schema.columns.back();
        facts.Default = info->defaultValue;
        facts.notNull = static_cast<int>(info->notNull);
        facts.DBType = info->ColType;
    }
    return ColumnDefinition::Defined;
}
