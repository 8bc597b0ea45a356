/*
 * Builds a table's schema by passing each setting in turn to defineGridColumn and sorting its
 * outcomes into the result.
 */
#include "database/column_settings.h"

#include "database/column_definitions.h"

SchemaRead readTableSchema(const DBInfo& database, const QString& table, int idColumn,
                           std::span<const ColumnSetting> settings) {
    SchemaRead read;
    read.schema.table = table;
    read.schema.idCol = idColumn;
    for (const ColumnSetting& setting : settings) {
        const QString type = QString::fromLatin1(setting.gridType);
        switch (defineGridColumn(read.schema, database, QString::fromLatin1(setting.name), type,
                                 QString::fromLatin1(setting.typeParam), setting.changeable,
                                 setting.width)) {
            case ColumnDefinition::TableMissing:
                read.tableMissing = true;
                // Stops at the first such column; the schema is incomplete then, so tableMissing
                // has to be tested before it is used.
                return read;
            case ColumnDefinition::UnknownType:
                // Goes on after an unknown type, so that one read collects them all.
                read.unknownTypes.push_back(type);
                break;
            case ColumnDefinition::Defined:
                break;
        }
    }
    return read;
}
