#pragma once

#include <QString>
#include <functional>
#include <vector>

struct EventLoopState;

// Commands that need every record (a sort, printing, export, import, a new or deleted record, an
// undo, a paste that may add records), pressed while the rows still arrive. They are noted and run
// once the last row is in, so that the window keeps answering meanwhile.
enum class AfterLoadKind { Sort, Print, Export, Import, New, Delete, Undo, Redo, Paste, Refresh };

struct AfterLoadCommand {
    AfterLoadKind kind;
    QString note;  // what the status bar says meanwhile
    std::function<void(EventLoopState&)> run;
};

using AfterLoadCommands = std::vector<AfterLoadCommand>;

// False when the rows are all in (a load whose last row is in is arranged now), so the caller goes
// on at once. Otherwise the command is noted, replacing a noted one of the same kind (undo and
// redo add up, one step for each press), and true.
bool runAfterLoad(EventLoopState& state, AfterLoadKind kind, const QString& note,
                  std::function<void(EventLoopState&)> run);

// What the noted commands wait for, as the status bar shows it beside the load's progress.
QString afterLoadNotes(const EventLoopState& state);

// Runs the noted commands in the order they were noted. One that starts another load (an undo
// that reads the table again) leaves those after it noted for that load.
void runNotedCommands(EventLoopState& state);
