#pragma once

#include <vector>

struct EventLoopState;
struct RecordKey;

// Adds a record with the table's defaults (or says why New cannot work on this table).
void addRecord(EventLoopState& state);
// Asks, then deletes the selected records (those selected when the user asked for it): one
// question that names how many, one transaction. They are known by their keys across the
// question and the wait for the rest of a load: rows may move meanwhile. While rows still arrive
// the records go once the last one is in.
void deleteRecords(EventLoopState& state, const std::vector<RecordKey>& keys);
// Deletes the records without asking; the active cell goes on from the next record.
void removeRecords(EventLoopState& state, const std::vector<RecordKey>& keys);
// Closing with changes not yet written asks: Ja writes them (and stays when a write fails), Nein
// drops them, Abbrechen keeps the window.
void answerCloseRequest(EventLoopState& state);
// Whether the table may be left now: with no changes not yet written, or after the user chose to
// write them (and they were) or to drop them, as the close asks. False: the user stays.
bool mayLeaveTable(EventLoopState& state);
