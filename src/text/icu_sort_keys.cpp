/*
 * Turns UTF-8 texts into ICU sort keys, with one collator shared by all threads and buffers of
 * each thread's own. icuKey converts a text to UTF-16 in the scratch's text buffer, then has the
 * collator write the key into its key buffer, so a key lasts only until the next call with the
 * same scratch.
 */
#include "text/icu_sort_keys.h"

#include <unicode/ustring.h>

#include <QtGlobal>
#include <algorithm>

namespace {

// The memory a thread keeps for ICU's keys after a sort; more goes.
constexpr std::size_t kKeptScratch = std::size_t{1} << 20;

UCollator* openGermanCollator() {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("de", &status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing when handed a failed status, so it is cleared before the second
        // try.
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    if (U_FAILURE(status) || !collator)
        qFatal("The German collation is not available: %s", u_errorName(status));
    ucol_setStrength(collator, UCOL_TERTIARY);
    return collator;
}

}  // namespace

const UCollator* germanCollator() {
    static const UCollator* const collator = openGermanCollator();
    return collator;
}

IcuScratch& icuScratch() {
    thread_local IcuScratch scratch;
    return scratch;
}

std::size_t icuKey(const UCollator* collator, std::string_view utf8, IcuScratch& scratch) {
    int32_t length = 0;
    if (scratch.text.empty()) scratch.text.resize(64);
    if (!utf8.empty()) {
        // UTF-16 takes at most one unit for each byte of UTF-8.
        if (scratch.text.size() < utf8.size()) scratch.text.resize(utf8.size());
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(scratch.text.data(), static_cast<int32_t>(scratch.text.size()),
                             &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                             nullptr, &status);
        if (U_FAILURE(status)) length = 0;
    }
    if (scratch.key.size() < 64) scratch.key.resize(64);
    auto keyLength = ucol_getSortKey(collator, scratch.text.data(), length, scratch.key.data(),
                                     static_cast<int32_t>(scratch.key.size()));
    // ICU returns the full length needed even when the buffer is too short: with 64 bytes and a
    // key of 100, the first call returns 100 and the second writes the key whole.
    if (keyLength > static_cast<int32_t>(scratch.key.size())) {
        scratch.key.resize(static_cast<std::size_t>(keyLength));
        keyLength = ucol_getSortKey(collator, scratch.text.data(), length, scratch.key.data(),
                                    static_cast<int32_t>(scratch.key.size()));
    }
    return static_cast<std::size_t>(std::max(keyLength, 0));
}

void releaseLargeIcuScratch() {
    IcuScratch& scratch = icuScratch();
    // Assigning a new object gives the memory back, where clear() would keep the capacity.
    if (scratch.text.capacity() + scratch.key.capacity() > kKeptScratch) scratch = IcuScratch();
}
