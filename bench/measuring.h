#pragma once

#include <QElapsedTimer>
#include <cstddef>
#include <vector>

// Measuring steps the benchmarks share.

// The middle value of the runs (the upper one of an even count); -1 without runs.
double median(std::vector<double> values);

double seconds(const QElapsedTimer& timer);
double milliseconds(const QElapsedTimer& timer);
// The processor time the process has used so far, all its threads.
double processCpuSeconds();

// A field of /proc/self/status in KiB, for example "VmRSS:" or "VmHWM:"; -1 when unknown.
long statusKb(const char* field);

// Sets the peak of resident memory back to what is resident now, so that VmHWM afterwards tells
// how far a step took it.
void resetPeakResident();

// The bytes malloc has handed out and not yet got back.
std::size_t heapInUse();
