#pragma once

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "binding/database.h"
#include "binding/record_key.h"

struct GridTable;

// One line of an imported file, its values checked already: cell texts as typing gives them (a
// remark column's text becomes its content).
struct ImportedRecord {
    int line = 0;
    std::optional<RecordKey> key;  // the ID the line gives; none: the file gives the new record one
    std::map<int, QString> texts;
};

// What an import does: records to insert, and for records that exist only the cells whose value
// differs from what they hold.
struct ImportWork {
    std::vector<ImportedRecord> inserts;
    std::vector<ImportedRecord> updates;
};
ImportWork sortImport(Database* db, const GridTable& grid, std::vector<ImportedRecord> records);

// Writes the work in one transaction, all or nothing, as one step of the change history. The grid
// shows the result once the table is read again.
std::optional<DbError> writeImport(Database* db, GridTable& grid, const ImportWork& work);
