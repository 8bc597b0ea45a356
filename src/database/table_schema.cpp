#include "database/table_schema.h"

#include <array>

#include "database/database.h"

const QString kGridTypeList =
    QStringLiteral("|INTEGER|FLOAT|ENUM|STRING|BOOLEAN|DATE|EDIT|EDIT1|URL|BLOB|PIC|");
const QString kQuotedTypeList = QStringLiteral("|ENUM|STRING|BOOLEAN|URL|DATE|");

namespace {

bool occursWrapped(const QString& type, const QString& list) {
    if (type.isEmpty()) return false;
    return list.contains(QLatin1Char('|') + type + QLatin1Char('|'), Qt::CaseSensitive);
}

}  // namespace

GridKind gridKindOf(const QString& gridType) {
    static const std::array<std::pair<const char*, GridKind>, 11> kinds = {{
        {"INTEGER", GridKind::Integer},
        {"FLOAT", GridKind::Float},
        {"ENUM", GridKind::Enum},
        {"STRING", GridKind::String},
        {"BOOLEAN", GridKind::Boolean},
        {"DATE", GridKind::Date},
        {"EDIT", GridKind::Edit},
        {"EDIT1", GridKind::Edit1},
        {"URL", GridKind::Url},
        {"BLOB", GridKind::Blob},
        {"PIC", GridKind::Pic},
    }};
    for (const auto& [name, kind] : kinds) {
        if (gridType == QLatin1String(name)) return kind;
    }
    return GridKind::Unknown;
}

bool holdsContent(GridKind kind) {
    return kind == GridKind::Edit1 || kind == GridKind::Pic || kind == GridKind::Blob;
}

bool editedInDialog(GridKind kind) { return holdsContent(kind) || kind == GridKind::Url; }

bool isGridType(const QString& type) { return occursWrapped(type, kGridTypeList); }
bool isQuotedType(const QString& type) { return occursWrapped(type, kQuotedTypeList); }

const char* contentLabel(GridKind kind) {
    switch (kind) {
        case GridKind::Edit1:
            return "[TXT]";
        case GridKind::Pic:
            return "[PIC]";
        case GridKind::Blob:
            return "[BLOB]";
        default:
            return "";
    }
}

QString TableSchema::quotedTable() const { return quoteIdentifier(table); }

QString TableSchema::quotedColumn(int k) const { return quoteIdentifier(column(k).ColName); }

QStringList enumItems(const QString& typeParam) {
    QString list = typeParam;
    qsizetype start = 0;
    while (start < list.size() && list.at(start) == QLatin1Char(','))
        ++start;
    list = list.mid(start);
    qsizetype end = list.size();
    while (end > 0 && list.at(end - 1) == QLatin1Char(' '))
        --end;
    list.truncate(end);
    return list.split(QLatin1Char(','));
}
