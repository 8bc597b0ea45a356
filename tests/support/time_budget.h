#pragma once

#include <QtGlobal>

// Limits for tests that guard against slowness or memory blow-ups. They are set for a busy 2-core
// machine; the sanitizer build runs the same code several times slower and with more memory, so
// the limits stretch there instead of each test guessing.
bool sanitizedBuild();
qint64 timeBudgetMs(qint64 milliseconds);
long memoryBudgetKb(long kilobytes);

// The peak resident memory of the process so far, in KiB.
long peakResidentKb();
