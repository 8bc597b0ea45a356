#include "database/catalogue_schema.h"

#include <algorithm>

#include "database/column_definitions.h"
#include "database/column_kinds.h"
#include "database/database.h"

namespace {

constexpr int kNumberWidth = 60;
constexpr int kTextWidth = 120;

// Wide enough for the kind's values and for the title (about 7 pixels a letter in the grid's font).
int widthFor(const QString& title, int kindWidth) {
    return std::max(kindWidth, 7 * static_cast<int>(title.size()) + 16);
}

struct GridChoice {
    QString gridType;
    QString typeParam;
    int width;
};

// The grid type that shows and writes the kind in the column's own form. Choices become a list
// where none of them holds the list's separator; yes/no without a list shows and takes what the
// column holds (0 and 1 in a file, t and f on a server) as text, and dates stay text until their
// storage form is read from the values.
GridChoice gridChoiceOf(const CatalogueColumn& kind) {
    const auto choices = [&kind] {
        return std::none_of(kind.choices.begin(), kind.choices.end(),
                            [](const QString& choice) {
                                return choice.isEmpty() || choice.contains(QLatin1Char(','));
                            })
                   ? std::optional<QString>(kind.choices.join(QLatin1Char(',')))
                   : std::nullopt;
    };
    switch (kind.kind) {
        case CatalogueKind::WholeNumber:
            return {QStringLiteral("INTEGER"), {}, kNumberWidth};
        case CatalogueKind::Decimal:
            return {QStringLiteral("FLOAT"), {}, kNumberWidth};
        case CatalogueKind::YesNo:
        case CatalogueKind::Choices:
            if (kind.choices.isEmpty()) return {QStringLiteral("STRING"), {}, kNumberWidth};
            if (const auto list = choices()) return {QStringLiteral("ENUM"), *list, kTextWidth};
            return {QStringLiteral("STRING"), {}, kTextWidth};
        case CatalogueKind::Content:
            return {QStringLiteral("BLOB"), {}, kTextWidth};
        case CatalogueKind::Date:
        case CatalogueKind::Text:
            break;
    }
    return {QStringLiteral("STRING"), {}, kTextWidth};
}

}  // namespace

CatalogueSchemaRead readCatalogueSchema(const DBInfo& database, const QString& table) {
    CatalogueSchemaRead result;
    TableSchema& schema = result.read.schema;
    schema.table = table;
    const auto info = std::find_if(database.tables.begin(), database.tables.end(),
                                   [&](const TableInfo& t) { return t.name == table; });
    if (info == database.tables.end()) {
        result.read.tableMissing = true;
        return result;
    }
    const int keyParts =
        static_cast<int>(std::count_if(info->columns.begin(), info->columns.end(),
                                       [](const ColInfo& c) { return c.keyPart > 0; }));
    if (keyParts != 1) {
        result.refusal =
            keyParts == 0
                ? QStringLiteral("Die Tabelle '%1' hat keinen Primärschlüssel.").arg(table)
                : QStringLiteral("Die Tabelle '%1' hat einen Schlüssel aus mehreren Spalten.")
                      .arg(table);
        return result;
    }
    const std::map<QString, QStringList> checks = checkListsOf(info->createSql);
    for (const ColInfo& column : info->columns) {
        const auto listed = std::find_if(checks.begin(), checks.end(), [&](const auto& check) {
            return check.first.compare(column.ColName, Qt::CaseInsensitive) == 0;
        });
        const CatalogueColumn kind = catalogueKind(
            column.ColType,
            listed == checks.end() ? std::nullopt : std::optional<QStringList>(listed->second));
        const GridChoice grid = gridChoiceOf(kind);
        const bool key = column.keyPart > 0;
        // The key is what finds the record again: it is not changed in the grid.
        const ColumnDefinition defined =
            defineGridColumn(schema, database, column.ColName, grid.gridType, grid.typeParam,
                             key ? 0 : 1, widthFor(column.ColName, grid.width));
        if (defined != ColumnDefinition::Defined) {
            result.refusal =
                QStringLiteral("Spalte '%1' lässt sich nicht binden.").arg(column.ColName);
            return result;
        }
        schema.columns.back().kindReason = kind.reason;
        if (key) schema.idCol = schema.colCount;
    }
    return result;
}
