#pragma once

#include <QString>

#include "database/column_settings.h"

struct DBInfo;

// The schema of any table of the database, each column's grid type derived from the catalogue
// (its declared type and a CHECK that lists its values). A kind is only chosen where the grid
// writes values back in the form the column holds; every other column is text. The key is the
// table's primary key, of one column or of several; a table without one is keyed by its rowid,
// and a view or a server's table without a key is only shown (the schema's `readOnly` says so).
struct CatalogueSchemaRead {
    SchemaRead read;
    QString refusal;  // why the table cannot be opened; empty when it can
};
CatalogueSchemaRead readCatalogueSchema(const DBInfo& database, const QString& table);
