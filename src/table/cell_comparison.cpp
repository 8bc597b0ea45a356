/*
 * Compares cells by the value cellValue makes of them and finds edits that collide with what the
 * file holds now. changedByOthers reads the record again and sets three versions of a changed cell
 * side by side: the one read earlier, the user's and the file's. Texts go through sameCellValue,
 * contents are compared directly, and contentText words them for the conflict.
 */
#include "table/cell_comparison.h"

#include "table/row_writing.h"
#include "table/stored_record.h"
#include "table/table_session.h"

namespace {

bool sameValue(const DbValue& a, const DbValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case DbValue::Kind::Null:
            return true;
        case DbValue::Kind::Integer:
            return a.integer == b.integer;
        // Plain equality: 0.0 equals -0.0, while a NaN equals nothing, itself included.
        case DbValue::Kind::Real:
            return a.real == b.real;
        case DbValue::Kind::Text:
            return a.text == b.text;
        case DbValue::Kind::Utf8:
        case DbValue::Kind::Bytes:
            return a.bytes == b.bytes;
    }
    return false;
}

}  // namespace

bool sameCellValue(const GridColumn& column, const QString& a, const QString& b) {
    // Equal texts need no conversion, so cellValue runs only when the spelling differs.
    return a == b || sameValue(cellValue(column, a), cellValue(column, b));
}

QString contentText(const GridColumn& column, const std::optional<ContentBuffer>& content) {
    // Only an absent content is "(leer)"; one of zero length reads "0 Bytes".
    return content ? QStringLiteral("%1 (%2 Bytes)")
                         .arg(QString::fromLatin1(contentLabel(column.kind)))
                         .arg(content->size())
                   : QStringLiteral("(leer)");
}

// The cells the user changed that another program changed too since they were read: the file's
// value is neither the one read nor the user's own.
ConflictCheck changedByOthers(Database& db, const TableSession& grid, const RecordKey& key,
                              const PendingRecord& record) {
    ConflictCheck check;
    std::vector<CellConflict>& conflicts = check.conflicts;
    const std::vector<int> texts = record.changedTexts();
    if (!texts.empty()) {
        const ShownRead held = readShownTexts(db, grid.schema(), key);
        if (held.error) return {{}, held.error};
        // A record gone is left to the write, which says so.
        for (const int k : texts) {
            if (!held.texts || grid.schema().isKeyColumn(k) || grid.schema().column(k).isBLOB)
                continue;
            const GridColumn& column = grid.schema().column(k);
            const QString& theirs = held.texts->at(k);
            const QString& mine = record.text.at(k);
            // Read "5", own "9": "7" in the file is a conflict, "5" is unchanged and "9" already
            // agrees.
            if (!sameCellValue(column, record.original.at(k), theirs) &&
                !sameCellValue(column, mine, theirs))
                conflicts.push_back({k, mine, theirs});
        }
    }
    for (const auto& [k, mine] : record.contents) {
        const ContentRead held = readStoredContent(db, grid.schema(), key, k);
        // Conflicts found so far are dropped, so an error never comes with a partial list.
        if (held.error) return {{}, held.error};
        const auto loaded = record.loadedContents.find(k);
        // Without the content as loaded there is nothing to tell another program's change by.
        if (!held.found || loaded == record.loadedContents.end()) continue;
        if (held.content != loaded->second && held.content != mine)
            conflicts.push_back({k, contentText(grid.schema().column(k), mine),
                                 contentText(grid.schema().column(k), held.content)});
    }
    return check;
}
