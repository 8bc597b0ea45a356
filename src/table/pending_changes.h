#pragma once

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "database/record_key.h"
#include "formats/content_buffer.h"

// A cell the user changed that another program changed too since this program read it.
struct CellConflict {
    int column = -1;
    QString mine;
    QString theirs;
};

// What the user changed in one record and the file does not hold yet.
struct PendingRecord {
    // Per column: the text the cell showed before the first change, and the text it shows now.
    std::map<int, QString> original;
    std::map<int, QString> text;
    // Per content column: what a dialog took over (nullopt: the content was removed).
    std::map<int, std::optional<ContentBuffer>> contents;
    // Per content column changed: what the record held before its first change.
    std::map<int, std::optional<ContentBuffer>> loadedContents;

    // Whether the column's text (content) differs from what was loaded.
    bool changesText(int column) const;
    bool changesContent(int column) const { return contents.contains(column); }

    // Columns whose text differs from what was loaded, in column order.
    std::vector<int> changedTexts() const;
    bool hasChanges() const { return !contents.empty() || !changedTexts().empty(); }
};

// Changes the user committed, by record and never by grid row: rows move (sorting, reloading, new
// and deleted records), a record's key does not. A record is marked when edit mode takes it up;
// it has changes once a cell's text differs from what was loaded or a content was taken over.
class PendingChanges {
  public:
    void mark(const RecordKey& key) { records_[key]; }
    // loaded is the cell's text before this change; only the first change of a column keeps it.
    void setText(const RecordKey& key, int column, const QString& loaded, const QString& text);
    // loaded is the content before this change; a content back to the first one is no change.
    void setContent(const RecordKey& key, int column, std::optional<ContentBuffer> content,
                    const std::optional<ContentBuffer>& loaded);
    // The file now holds the column's value (written apart from the record's other changes).
    void settleColumn(const RecordKey& key, int column);

    bool isMarked(const RecordKey& key) const { return records_.contains(key); }
    const PendingRecord* find(const RecordKey& key) const;
    bool hasChanges(const RecordKey& key) const;
    bool anyChanges() const;
    // The records with changes, in key order.
    std::vector<RecordKey> changedKeys() const;

    void forget(const RecordKey& key) { records_.erase(key); }
    // Drops the marks of records without changes, except the one given (the user is in it).
    void forgetUnchanged(const RecordKey* keep);
    void clear() { records_.clear(); }

  private:
    std::map<RecordKey, PendingRecord> records_;
};
