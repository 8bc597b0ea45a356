#pragma once

#include <QString>
#include <span>
#include <vector>

#include "database/table_schema.h"

struct DBInfo;

// How one column of a table is bound: its grid type (with the list of an ENUM), whether the user
// may change it, and its width on screen.
struct ColumnSetting {
    const char* name;
    const char* gridType;
    const char* typeParam;
    int changeable;
    int width;
};

// The built-in settings of the inventory table "Lager", its first column the record key.
inline constexpr const char* kInventoryTable = "Lager";
inline constexpr ColumnSetting kInventoryColumns[] = {
    {"ID", "INTEGER", "", 0, 20},           {"Abbildung", "PIC", "", 1, 100},
    {"ausgemustert", "BOOLEAN", "", 1, 80}, {"Artikel", "STRING", "", 1, 80},
    {"Bemerkung", "EDIT1", "", 1, 100},     {"ArtikelNr", "INTEGER", "", 1, 60},
    {"Kaufdatum", "DATE", "", 1, 80},       {"Zustand", "ENUM", "neu,gebraucht,wertlos", 1, 80},
    {"Bestand", "INTEGER", "", 1, 60},      {"Einzelpreis", "FLOAT", "", 1, 80},
    {"Abverkauf", "BOOLEAN", "", 1, 70},    {"WWW_Infos", "URL", "", 1, 80},
};

struct SchemaRead {
    TableSchema schema;
    bool tableMissing = false;  // the database has no such table: nothing can be bound
    // The grid types that name no kind, in the settings' order; their columns are left out.
    std::vector<QString> unknownTypes;
};

// The schema of `table` with the given columns in order, the catalogue's facts (declared type,
// default, NOT NULL) taken from the database; idColumn counts from 1, 0 for none.
SchemaRead readTableSchema(const DBInfo& database, const QString& table, int idColumn,
                           std::span<const ColumnSetting> settings);
