#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "database/record_key.h"
#include "formats/content_buffer.h"
#include "table/stored_record.h"

// One cell the user changed: its text, or for a content column its content, before and after.
struct CellChange {
    int column = -1;
    bool content = false;
    QString before;
    QString after;
    std::optional<ContentBuffer> contentBefore;
    std::optional<ContentBuffer> contentAfter;
};

// What one step did to one record.
struct RecordChange {
    enum class Kind { Cells, Inserted, Deleted };
    Kind kind = Kind::Cells;
    RecordKey key;
    std::vector<CellChange> cells;  // Cells
    // Inserted, Deleted: the record whole as the file held it after the insert or before the
    // delete.
    StoredRecord stored;
    // Deleted: the row it stood in, for an undo to put it back there (rows move: only a hint).
    int row = -1;
};

// One thing the user did, undone and redone as a whole: an edit, a take-over, a paste, a New, a
// Delete of one or several records, the discard of a record's changes.
struct ChangeStep {
    QString label;  // "Artikel von ID 5", for "Rückgängig: …"
    std::vector<RecordChange> records;
};

// The user's changes since the program started, newest last, and what was undone, to be redone.
// Every change reaches it through the functions that make it (setCellByUser, takeOverContent,
// newDBRow, deleteDBRows); a new change after an undo drops what could have been redone.
class ChangeHistory {
  public:
    static constexpr std::size_t kKeptSteps = 500;

    // A cell change of one record: it joins an open group, or is a step of its own.
    void recordCell(const RecordKey& key, CellChange change, const QString& label);
    void recordStep(ChangeStep step);

    // Collects the changes made while it lives into one step (a paste); none when nothing changed.
    class Group {
      public:
        Group(ChangeHistory& history, QString label);
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

      private:
        ChangeHistory& history_;
    };
    // Records nothing while it lives (an undo that changes cells the way an edit does).
    class Paused {
      public:
        explicit Paused(ChangeHistory& history) : history_(history) { ++history_.paused_; }
        ~Paused() { --history_.paused_; }
        Paused(const Paused&) = delete;
        Paused& operator=(const Paused&) = delete;

      private:
        ChangeHistory& history_;
    };

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // The label of the step an undo (redo) would take back (do again); empty when none.
    QString undoLabel() const { return undo_.empty() ? QString() : undo_.back().label; }
    QString redoLabel() const { return redo_.empty() ? QString() : redo_.back().label; }

    // The newest step, taken off for undoing; give it back with undone() or, failed, restore().
    ChangeStep takeUndo();
    void undone(ChangeStep step) { redo_.push_back(std::move(step)); }
    ChangeStep takeRedo();
    void redone(ChangeStep step);
    void restoreUndo(ChangeStep step) { undo_.push_back(std::move(step)); }
    void restoreRedo(ChangeStep step) { redo_.push_back(std::move(step)); }

    void clear();

  private:
    void push(ChangeStep step);

    std::deque<ChangeStep> undo_;
    std::vector<ChangeStep> redo_;
    std::optional<ChangeStep> group_;
    int groupDepth_ = 0;
    int paused_ = 0;
};
