/*
 * Keeps finished steps on an undo and a redo stack. A recorded change joins the open group or goes
 * through push, which empties the redo stack. A step taken off with takeUndo or takeRedo is on
 * neither stack until the caller hands it back.
 */
#include "table/change_history.h"

#include <algorithm>

void ChangeHistory::recordCell(const RecordKey& key, CellChange change, const QString& label) {
    if (paused_ > 0) return;
    ChangeStep single;
    ChangeStep& step = group_ ? *group_ : single;
    auto record = std::find_if(step.records.begin(), step.records.end(), [&](const auto& r) {
        return r.kind == RecordChange::Kind::Cells && r.key == key;
    });
    if (record == step.records.end()) {
        step.records.push_back({RecordChange::Kind::Cells, key, {}, {}, -1});
        record = step.records.end() - 1;
    }
    // A cell changed twice in one step keeps its first before and its last after.
    auto cell = std::find_if(record->cells.begin(), record->cells.end(), [&](const auto& c) {
        return c.column == change.column && c.content == change.content;
    });
    if (cell == record->cells.end()) {
        record->cells.push_back(std::move(change));
    } else {
        // Edits "1" to "2" and "2" to "3" in one group leave "1" to "3".
        cell->after = std::move(change.after);
        cell->contentAfter = std::move(change.contentAfter);
    }
    if (!group_) {
        single.label = label;
        push(std::move(single));
    }
}

void ChangeHistory::recordStep(ChangeStep step) {
    if (paused_ > 0) return;
    if (group_) {
        for (RecordChange& record : step.records)
            group_->records.push_back(std::move(record));
        return;
    }
    push(std::move(step));
}

ChangeHistory::Group::Group(ChangeHistory& history, QString label) : history_(history) {
    // Only the outermost group opens a step; a nested one adds to it and its label goes unused.
    if (history_.groupDepth_++ == 0) history_.group_ = ChangeStep{std::move(label), {}};
}

ChangeHistory::Group::~Group() {
    if (--history_.groupDepth_ > 0) return;
    std::optional<ChangeStep> step = std::move(history_.group_);
    // Moving from an optional leaves it engaged; without the reset later changes would join a
    // closed group.
    history_.group_.reset();
    if (step && !step->records.empty()) history_.push(std::move(*step));
}

ChangeStep ChangeHistory::takeUndo() {
    // Check canUndo() first: back() on an empty deque is undefined.
    ChangeStep step = std::move(undo_.back());
    undo_.pop_back();
    return step;
}

ChangeStep ChangeHistory::takeRedo() {
    ChangeStep step = std::move(redo_.back());
    redo_.pop_back();
    return step;
}

void ChangeHistory::redone(ChangeStep step) {
    // Not through push, which would drop the steps still waiting to be redone.
    undo_.push_back(std::move(step));
    if (undo_.size() > kKeptSteps) undo_.pop_front();
}

void ChangeHistory::push(ChangeStep step) {
    redo_.clear();
    undo_.push_back(std::move(step));
    if (undo_.size() > kKeptSteps) undo_.pop_front();
}

void ChangeHistory::clear() {
    undo_.clear();
    redo_.clear();
    group_.reset();
}
