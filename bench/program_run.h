#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program in a fresh process, from its start until it reports a step (start_bench: the first
// painted rows; load_bench --process: every row loaded), in the folder of its database. Runs on
// the display it is given, or offscreen without one.
struct ProgramRun {
    double seconds = -1;     // -1: the program ended or hung without reporting
    QByteArray report;       // the report line after its word: "<rows> <KiB>", "<KiB>"
    double cpuSeconds = -1;  // the processor time the process used, all its threads
};

// Sets `variable` for the program and waits for its line that starts with `word`. The program
// gets `arguments` (a database and a table; none: its own database).
ProgramRun runProgramUntil(const QString& program, const QString& folder, const char* variable,
                           const char* word, const QStringList& arguments = {});
