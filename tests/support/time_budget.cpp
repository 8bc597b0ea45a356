/*
 * Chooses limit multipliers at compile time from whether a sanitizer is detected, and reads the
 * process's peak memory at run time. A 200 ms budget becomes 2000 ms under a sanitizer, and 1000
 * KiB becomes 3000.
 */
#include "support/time_budget.h"

#include <sys/resource.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr qint64 kSanitizerSlowdown = 10;
constexpr long kSanitizerMemory = 3;

}  // namespace

bool sanitizedBuild() { return kSanitized; }

qint64 timeBudgetMs(qint64 milliseconds) {
    return kSanitized ? milliseconds * kSanitizerSlowdown : milliseconds;
}

long memoryBudgetKb(long kilobytes) {
    return kSanitized ? kilobytes * kSanitizerMemory : kilobytes;
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // A high-water mark that never falls, so it includes whatever ran earlier in the process.
    return usage.ru_maxrss;
}
