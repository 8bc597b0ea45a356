#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "database/database.h"
#include "formats/content_buffer.h"
#include "table/pending_changes.h"

struct GridColumn;
struct TableSession;
struct RecordKey;

// Whether two texts of a cell stand for the same stored value ("007" and "7" in a number column).
bool sameCellValue(const GridColumn& column, const QString& a, const QString& b);
// How a message names a content: "[PIC] (1234 Bytes)", "(leer)".
QString contentText(const GridColumn& column, const std::optional<ContentBuffer>& content);

// The cells the user changed in a record that another program changed too since they were read:
// the file's value is neither the one read nor the user's own. A read that fails is an error of
// its own: conflicts that could not be looked for are never "no conflict".
struct ConflictCheck {
    std::vector<CellConflict> conflicts;
    std::optional<DbError> error;
};
[[nodiscard]] ConflictCheck changedByOthers(Database& db, const TableSession& grid,
                                            const RecordKey& key, const PendingRecord& record);
