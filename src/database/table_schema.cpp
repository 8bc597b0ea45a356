/*
 * Answers how SQL statements and messages name a bound table, its columns and its record key, and
 * maps grid type names to kinds and their traits. The key takes one of three forms: several
 * columns, the single ID column, or the rowid read after the grid's columns. keyColumns() and
 * keyIsRowid() decide which form holds, and the select list, comparison, key list and names are
 * built from them, so that their parts keep the same order. The schema methods only read the
 * schema.
 */
#include "database/table_schema.h"

#include <algorithm>
#include <array>

#include "database/database.h"
#include "database/record_key.h"

// Bars stand at both ends as well as between the names, because occursWrapped() looks for a name
// with a bar on each side: "|EDIT|" is then not found inside "|EDIT1|". A type added here also
// needs its entry in gridKindOf().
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
    // The comparison is exact and case-sensitive, so "integer" ends as Unknown.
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

// sqlName goes into the statement as it stands, so it must already be quoted where it needs to be;
// only the plain table name is quoted here.
QString TableSchema::quotedTable() const {
    return sqlName.isEmpty() ? quoteIdentifier(table) : sqlName;
}

QString TableSchema::quotedColumn(int k) const { return quoteIdentifier(column(k).ColName); }

// One column with a reason is enough. applyUserKind() writes a reason too, so a chosen kind keeps
// the table on this side.
bool TableSchema::fromCatalogue() const {
    return std::any_of(columns.begin(), columns.end(),
                       [](const GridColumn& c) { return !c.kindReason.isEmpty(); });
}

// A composite key goes before the ID column. The result is 0-based, so idCol 3 gives {2}; it is
// empty both for a rowid key and for a table without any key.
std::vector<int> TableSchema::keyColumns() const {
    if (!compositeKey.empty()) return compositeKey;
    if (!hasIdColumn()) return {};
    return {idColumn()};
}

// A rowidName alone is not enough: a table with a composite key or an ID column may have one too,
// and its records are then found by those columns.
bool TableSchema::keyIsRowid() const {
    return !rowidName.isEmpty() && compositeKey.empty() && !hasIdColumn();
}

bool TableSchema::isKeyColumn(int k) const {
    const std::vector<int> key = keyColumns();
    return std::find(key.begin(), key.end(), k) != key.end();
}

std::vector<int> TableSchema::keyResults() const {
    // The grid's columns take results 0 to colCount - 1, so with 4 columns the rowid is result 4.
    // This holds only while keySelectList() puts it last.
    if (keyIsRowid()) return {colCount};
    return keyColumns();
}

QString TableSchema::keySelectList() const {
    // Without grid columns the rowid stands alone, as a leading comma would break the statement.
    if (keyIsRowid()) return colList.isEmpty() ? rowidName : colList + QLatin1Char(',') + rowidName;
    return colList;
}

// Values must be bound in the order of keyColumns(), one for each "?". Without a key the result is
// empty and would make no condition, so hasRecordKey() has to hold first.
QString TableSchema::keyMatch() const {
    if (keyIsRowid()) return rowidName + QStringLiteral("=?");
    QStringList parts;
    for (const int k : keyColumns())
        parts << quotedColumn(k) + QStringLiteral("=?");
    return parts.join(QStringLiteral(" AND "));
}

QString TableSchema::keyList() const {
    if (keyIsRowid()) return rowidName;
    QStringList parts;
    for (const int k : keyColumns())
        parts << quotedColumn(k);
    return parts.join(QLatin1Char(','));
}

QString TableSchema::namedKey(const RecordKey& key, QChar between) const {
    const std::vector<int> key_columns = keyColumns();
    const std::vector<RecordKey> parts = key.parts();
    QStringList named;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        // A rowid key has no key columns, so its part falls through to rowidName; the general word
        // is left for a part that has neither.
        const QString name = n < key_columns.size() ? column(key_columns[n]).ColName
                             : rowidName.isEmpty()  ? QStringLiteral("Schlüssel")
                                                    : rowidName;
        named << name + between + parts[n].display();
    }
    return named.join(QStringLiteral(", "));
}

QString compositeKeyObstacle(const TableSchema& schema) {
    return QStringLiteral(
               "Der Schlüssel der Tabelle '%1' besteht aus den Spalten %2. Ein neuer "
               "Datensatz bekäme keinen Schlüssel, über den er im Grid "
               "wiederzufinden wäre; neue Datensätze sind hier nicht möglich.")
        .arg(schema.table, schema.keyName());
}

QString TableSchema::storedList() const {
    // Named as it is read, so that the insert of an undo puts the rowid back by that name (SQLite
    // calls _rowid_ and oid "rowid" otherwise, which may be a column).
    return rowidName.isEmpty() ? QStringLiteral("*")
                               : QStringLiteral("*,%1 AS \"%1\"").arg(rowidName);
}

QString TableSchema::keyName() const {
    if (keyIsRowid()) return rowidName;
    QStringList parts;
    for (const int k : keyColumns())
        parts << column(k).ColName;
    return parts.join(QStringLiteral(", "));
}

// Drops leading commas and trailing spaces before splitting: ",,neu,gebraucht " gives "neu" and
// "gebraucht". Spaces and empty items inside the list stay, and an empty parameter gives one empty
// item, not an empty list.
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
