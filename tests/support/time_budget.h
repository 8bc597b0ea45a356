#pragma once

#include <QtGlobal>
#include <functional>

// Time limits in tests guard against a hang or work that grows with what an input claims; they are
// no speed figures (the benchmarks give those). A guard allows ten times what comparable work takes
// here and now, measured in the same run, so that a slow, busy or sanitized machine moves the work
// and its limit alike.
constexpr qint64 kGuardFactor = 10;
// The fastest of some runs of the work, in nanoseconds: a busy machine slows some runs, not all.
qint64 fastestRunNs(const std::function<void()>& work, int runs = 3);

// Memory limits for tests that guard against blow-ups; the sanitizer build needs more memory for
// the same work, so the limits stretch there instead of each test guessing.
bool sanitizedBuild();
long memoryBudgetKb(long kilobytes);

// The peak resident memory of the process so far, in KiB.
long peakResidentKb();
