/*
 * Holds edits by record key until they are written. Edits come in through setText and setContent,
 * which keep the first loaded value beside the current one, and the queries compare the two. An
 * entry in the map only marks a record; whether it counts as changed is worked out anew on each
 * question.
 */
#include "table/pending_changes.h"

std::vector<int> PendingRecord::changedTexts() const {
    std::vector<int> columns;
    for (const auto& [column, now] : text) {
        const auto loaded = original.find(column);
        // A text without a loaded counterpart counts as changed.
        if (loaded == original.end() || loaded->second != now) columns.push_back(column);
    }
    return columns;
}

void PendingChanges::setText(const RecordKey& key, int column, const QString& loaded,
                             const QString& text) {
    PendingRecord& record = records_[key];
    // try_emplace leaves an earlier loaded text alone: after "A" to "B" to "A" both maps hold "A",
    // which is no change.
    record.original.try_emplace(column, loaded);
    record.text[column] = text;
}

bool PendingRecord::changesText(int column) const {
    const auto now = text.find(column);
    if (now == text.end()) return false;
    const auto loaded = original.find(column);
    return loaded == original.end() || loaded->second != now->second;
}

void PendingChanges::setContent(const RecordKey& key, int column,
                                std::optional<ContentBuffer> content,
                                const std::optional<ContentBuffer>& loaded) {
    PendingRecord& record = records_[key];
    const auto first = record.loadedContents.try_emplace(column, loaded).first;
    // Unlike texts, a content back at its first state is erased at once, since hasChanges takes
    // each entry in contents for a change.
    if (first->second == content) {
        record.contents.erase(column);
        record.loadedContents.erase(column);
        return;
    }
    record.contents[column] = std::move(content);
}

void PendingChanges::settleColumn(const RecordKey& key, int column) {
    const auto found = records_.find(key);
    if (found == records_.end()) return;
    PendingRecord& record = found->second;
    // The record itself stays marked, even with nothing left in it.
    record.original.erase(column);
    record.text.erase(column);
    record.contents.erase(column);
    record.loadedContents.erase(column);
}

const PendingRecord* PendingChanges::find(const RecordKey& key) const {
    const auto found = records_.find(key);
    // The pointer holds until the record is forgotten.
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

void PendingChanges::forgetUnchanged(const RecordKey* keep) {
    // With a null keep, each unchanged record goes.
    std::erase_if(records_, [keep](const auto& entry) {
        return !entry.second.hasChanges() && !(keep && entry.first == *keep);
    });
}
