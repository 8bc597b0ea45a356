/*
 * Keeps the user's edits per record, texts and contents apart, and tells which records and columns
 * differ from what was loaded. The setters create a record's entry on first use; the queries leave
 * the map as it is. Entries whose edits were taken back stay until forgetUnchanged drops them.
 */
#include "binding/pending_changes.h"

std::vector<int> PendingRecord::changedTexts() const {
    std::vector<int> columns;
    for (const auto& [column, now] : text) {
        const auto loaded = original.find(column);
        if (loaded == original.end() || loaded->second != now) columns.push_back(column);
    }
    return columns;
}

void PendingChanges::setText(const RecordKey& key, int column, const QString& loaded,
                             const QString& text) {
    PendingRecord& record = records_[key];
    // The first loaded text stays on later calls: loaded "5", changed to "7" and back to "5"
    // leaves the column out of changedTexts.
    record.original.try_emplace(column, loaded);
    record.text[column] = text;
}

void PendingChanges::setContent(const RecordKey& key, int column,
                                std::optional<ContentBuffer> content) {
    records_[key].contents[column] = std::move(content);
}

const PendingRecord* PendingChanges::find(const RecordKey& key) const {
    const auto found = records_.find(key);
    return found == records_.end() ? nullptr : &found->second;
}

bool PendingChanges::hasChanges(const RecordKey& key) const {
    const PendingRecord* record = find(key);
    return record && record->hasChanges();
}

bool PendingChanges::anyChanges() const {
    for (const auto& [key, record] : records_) {
        if (record.hasChanges()) return true;
    }
    return false;
}

std::vector<RecordKey> PendingChanges::changedKeys() const {
    std::vector<RecordKey> keys;
    for (const auto& [key, record] : records_) {
        if (record.hasChanges()) keys.push_back(key);
    }
    return keys;
}

// keep spares one record even if it is unchanged; null spares none.
void PendingChanges::forgetUnchanged(const RecordKey* keep) {
    std::erase_if(records_, [keep](const auto& entry) {
        return !entry.second.hasChanges() && !(keep && entry.first == *keep);
    });
}
