/*
 * Turns timers, the process clock, Linux's /proc files and glibc's malloc counters into plain
 * numbers for the benchmarks; no state is kept between calls.
 */
#include "measuring.h"

#include <malloc.h>
#include <time.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstring>

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    // Five values give index 2, the third; four also give index 2, the upper of the middle two.
    return values[values.size() / 2];
}

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double milliseconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The field has to include its colon: with "VmRSS:", a line "VmRSS: 1234 kB" leaves "1234
        // kB", whose first word gives 1234.
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                .trimmed()
                .split(' ')
                .first()
                .toLong();
    }
    return -1;
}

void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps on their own are missing from uordblks, so hblkhd is added.
    return info.uordblks + info.hblkhd;
}
