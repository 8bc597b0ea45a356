#pragma once

struct TableSession;
struct RecordKey;

// Tells the user that a change was not taken because its record is no longer in the grid (deleted
// meanwhile, or no longer read).
void reportRecordGone(const TableSession& table, const RecordKey& key);
