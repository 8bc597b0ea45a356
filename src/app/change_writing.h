#pragma once

struct EventLoopState;
struct RecordKey;

// Writes every record with changes but `staying` (the record the user stays in or goes to). A
// record another program changed meanwhile in a cell the user changed too is not overwritten: the
// user sees both values and decides ("Meine Änderung speichern", "Die andere übernehmen",
// "Abbrechen", which keeps the changes for later). Other failures are reported. True when no
// change is left unwritten but the staying record's.
bool writeChanges(EventLoopState& state, const RecordKey* staying = nullptr);
