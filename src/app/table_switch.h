#pragma once

#include <QString>
#include <optional>

struct DBInfo;
struct EventLoopState;

// The table to open in a database when none was named: "Lager" where it has one, else the one the
// user picks from its tables (none when it has no table, or the user cancels).
std::optional<QString> tableToOpen(const DBInfo& database);

// "Tabelle wählen …": another table of the open database, after the question about changes not
// yet written, as the close asks it.
void chooseAnotherTable(EventLoopState& state);
// "Öffnen …": a table of another database file. A file that cannot be opened is named in a
// message and the window stays on its table.
void openAnotherFile(EventLoopState& state);
