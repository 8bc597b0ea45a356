/*
 * Measures run time and peak memory for test limits and widens memory limits threefold in a
 * sanitizer build, which is recognised at compile time.
 */
#include "support/time_budget.h"

#include <sys/resource.h>

#include <QElapsedTimer>
#include <algorithm>
#include <limits>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
// Clang reports sanitizers through __has_feature; the nested #if keeps preprocessors without it
// from having to parse the call.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr long kSanitizerMemory = 3;

}  // namespace

bool sanitizedBuild() { return kSanitized; }

qint64 fastestRunNs(const std::function<void()>& work, int runs) {
    // With runs at 0 or below, this maximum is returned.
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        fastest = std::min(fastest, clock.nsecsElapsed());
    }
    return fastest;
}

long memoryBudgetKb(long kilobytes) {
    return kSanitized ? kilobytes * kSanitizerMemory : kilobytes;
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
