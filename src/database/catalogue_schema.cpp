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

// The name the table's rowid is read by where no column takes it; none for a view, a table
// WITHOUT ROWID and a server's table.
QString rowidNameOf(const DBInfo& database, const TableInfo& table) {
    if (!database.db || !database.db->hasRowids()) return {};
    Statement kind(*database.db,
                   QStringLiteral("SELECT type FROM sqlite_schema WHERE name=? COLLATE NOCASE"));
    if (!kind || !kind.bind(0, DbValue::fromText(table.name)) ||
        kind.step() != Statement::Step::Row || kind.text(0) != QLatin1String("table"))
        return {};
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        const QString candidate = QString::fromLatin1(name);
        const bool taken =
            std::any_of(table.columns.begin(), table.columns.end(), [&](const ColInfo& c) {
                return c.ColName.compare(candidate, Qt::CaseInsensitive) == 0;
            });
        if (taken) continue;
        const Statement probe(*database.db,
                              QStringLiteral("SELECT ") + candidate + QStringLiteral(" FROM ") +
                                  quoteIdentifier(table.name) + QStringLiteral(" LIMIT 0"));
        if (!probe) return {};
        // An INTEGER PRIMARY KEY is the rowid itself, kept with the record's columns.
        const QString origin = probe.origin(0);
        const bool aliased =
            std::any_of(table.columns.begin(), table.columns.end(),
                        [&](const ColInfo& c) { return c.keyPart > 0 && c.ColName == origin; });
        return aliased ? QString() : candidate;
    }
    return {};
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
    if (!info->unreadable.isEmpty() || info->columns.empty()) {
        result.refusal = QStringLiteral("Die Spalten von '%1' lassen sich nicht lesen: %2")
                             .arg(table, info->unreadable);
        return result;
    }
    const int keyParts =
        static_cast<int>(std::count_if(info->columns.begin(), info->columns.end(),
                                       [](const ColInfo& c) { return c.keyPart > 0; }));
    // Without a primary key the rowid finds a record; with neither the table is only shown.
    schema.rowidName = rowidNameOf(database, *info);
    if (keyParts == 0 && schema.rowidName.isEmpty())
        schema.readOnly = QStringLiteral("Nur lesen: Tabelle ohne Schlüssel");
    std::vector<std::pair<int, int>> keyColumns;  // place in the key, grid column
    const std::map<QString, QStringList> checks = checkListsOf(info->createSql);
    for (const ColInfo& column : info->columns) {
        const auto listed = std::find_if(checks.begin(), checks.end(), [&](const auto& check) {
            return check.first.compare(column.ColName, Qt::CaseInsensitive) == 0;
        });
        CatalogueColumn kind = catalogueKind(
            column.ColType, !column.enumValues.isEmpty()
                                ? std::optional<QStringList>(column.enumValues)
                            : listed == checks.end() ? std::nullopt
                                                     : std::optional<QStringList>(listed->second));
        if (!column.enumValues.isEmpty()) kind.reason = QStringLiteral("Aufzählungstyp");
        const GridChoice grid = gridChoiceOf(kind);
        const bool key = column.keyPart > 0;
        // The key is what finds the record again: it is not changed in the grid.
        const bool changeable = !key && schema.readOnly.isEmpty();
        const ColumnDefinition defined =
            defineGridColumn(schema, database, column.ColName, grid.gridType, grid.typeParam,
                             changeable ? 1 : 0, widthFor(column.ColName, grid.width));
        if (defined != ColumnDefinition::Defined) {
            result.refusal =
                QStringLiteral("Spalte '%1' lässt sich nicht binden.").arg(column.ColName);
            return result;
        }
        schema.columns.back().kindReason = kind.reason;
        if (key) keyColumns.emplace_back(column.keyPart, schema.colCount - 1);
    }
    std::sort(keyColumns.begin(), keyColumns.end());
    if (keyColumns.size() == 1) schema.idCol = keyColumns.front().second + 1;
    if (keyColumns.size() > 1) {
        for (const auto& [place, k] : keyColumns)
            schema.compositeKey.push_back(k);
    }
    return result;
}
