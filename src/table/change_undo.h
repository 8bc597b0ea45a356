#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "database/database.h"
#include "database/record_key.h"
#include "table/change_history.h"

struct TableSession;

enum class StepDirection { Undo, Redo };

// A cell (or record) another program changed since this program wrote it.
struct StepConflict {
    QString what;      // "Artikel von ID 5"
    QString expected;  // what this program left there
    QString found;     // what the file holds now
};

struct StepResult {
    enum class Outcome { Applied, Conflict, Failed };
    Outcome outcome = Outcome::Applied;
    std::vector<StepConflict> conflicts;
    std::optional<DbError> error;
    // Failed for good: a record it changes is gone, or one it brings back has its key taken.
    bool impossible = false;
    // The step changed too many records to show each: the table is to be read again.
    bool readAgain = false;
    // Where the step's first change is now, for the active cell to go to; none for a removal.
    std::optional<RecordKey> key;
    int column = -1;
};

// Takes a step back (undo) or does it again (redo). Changes not yet written are changed back in
// memory, as an edit would; changes the file holds are written back in one transaction through
// the same path as an edit, but only where the file still holds what this program left there:
// otherwise nothing changes and the conflicts say where, unless overwrite is set. A record that
// comes back keeps its key and every value byte for byte.
StepResult applyStep(Database* db, TableSession& grid, ChangeStep& step, StepDirection direction,
                     bool overwrite);

// Drops what the user changed in a record and the file does not hold yet, as one step that an
// undo takes back; false when the record holds no such change.
bool discardChanges(TableSession& grid, const RecordKey& key);
