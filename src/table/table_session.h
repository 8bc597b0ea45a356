#pragma once

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "database/record_key.h"
#include "database/table_schema.h"
#include "formats/content_buffer.h"
#include "table/change_history.h"
#include "table/pending_changes.h"

class GridModel;
class WindowedRows;

// One open table: its schema, the rows as the model holds them, the order they are in, what the
// user changed and the file does not hold yet, the history and the conflicts, and the contents of
// one record. It knows no window: what is shown, where the user is and what is being edited is
// the view's (GridView).
struct TableSession {
    TableSession();
    ~TableSession();
    TableSession(TableSession&&) noexcept;
    TableSession& operator=(TableSession&&) noexcept;

    const TableSchema& schema() const { return *schema_; }
    // Binds a schema: the model gets its columns (titles and cell stores), the rows sort by the
    // first column, and no record's contents are held.
    void bindSchema(std::shared_ptr<const TableSchema> schema);
    // The sort a table shows before the user picks one: the first column, or the file's order
    // (none) for a table without a key of one column.
    static QString ownOrder(const TableSchema& schema);
    // Forgets the schema (and the model's columns stay as they are): the session binds nothing.
    void unbind();

    QString orderBy;
    bool sortDescending = false;  // the order of orderBy reversed
    // The rows: cells and record keys. Owned by whoever made the table; the view shows it.
    GridModel* model = nullptr;
    // A table too large for memory is read in windows: the model then holds one window of it.
    // None for a table loaded whole.
    std::unique_ptr<WindowedRows> window;

    // The key of the record whose contents the content columns hold. Rows move (sorting, new and
    // deleted records), so the contents are tied to the record, not to a grid row.
    std::optional<RecordKey> contentKey;
    // That record's content of column k (none where the column holds no content or it is NULL).
    std::optional<ContentBuffer>& content(int k) { return contents_[static_cast<std::size_t>(k)]; }
    const std::optional<ContentBuffer>& content(int k) const {
        return contents_[static_cast<std::size_t>(k)];
    }
    // What the user changed and the file does not hold yet, by record.
    PendingChanges pending;
    // Everything the user changed since the program started, to undo and redo.
    ChangeHistory history;
    // The records the last writes left alone because another program changed the same cells.
    std::map<RecordKey, std::vector<CellConflict>> conflicts;
    // Why New cannot work on this table; empty when it can.
    QString newRefusal;
    // New asks for the key of the record: the database gives it none.
    bool newAsksKey = false;
    // The result code of the last failed write (kDbNotFound when it found no record, or more than
    // one), 0 after a write that landed.
    int lastWriteError = 0;

  private:
    std::shared_ptr<const TableSchema> schema_ = std::make_shared<const TableSchema>();
    std::vector<std::optional<ContentBuffer>> contents_;
};
