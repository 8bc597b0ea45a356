#pragma once

#include <QString>
#include <vector>

struct DbError;

// A failed database step in a message box under the given title: the statement and SQLite's
// message.
void reportDbError(const QString& title, const DbError& error);
// Writes that failed when the user left records or closed: one box each.
void reportWriteFailures(const std::vector<DbError>& failures);
// A record that could not be read again: SQLite's message alone.
void reportRowLoadError(const DbError& error);
