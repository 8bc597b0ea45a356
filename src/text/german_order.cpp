/*
 * Gives German order in three forms: as ICU's key bytes, as a direct comparison of two texts, and
 * as a sort of row entries. Texts are cut to kLongestOrderedText before they are keyed or
 * compared, so the forms agree on very long ones too. The sort tries its ways in turn: by the
 * column's different texts, then by the program's own keys, then by ICU's keys.
 */
#include "text/german_order.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "text/distinct_text_sort.h"
#include "text/icu_sort_keys.h"
#include "text/latin_collation_keys.h"
#include "text/parallel_sort.h"
#include "text/text_sort.h"

std::string germanCollationKey(std::string_view utf8) {
    IcuScratch& scratch = icuScratch();
    const std::size_t length =
        icuKey(germanCollator(), utf8.substr(0, kLongestOrderedText), scratch);
    // The length counts ICU's final 0, which is dropped here; a length of 0 gives an empty string
    // instead of wrapping below zero.
    return std::string(reinterpret_cast<const char*>(scratch.key.data()),
                       length > 0 ? length - 1 : 0);
}

namespace {

// A text in UTF-16 for the collator, bytes that are no UTF-8 as U+FFFD as icuKey reads them.
void toUtf16(std::string_view utf8, std::vector<UChar>& out, int32_t& length) {
    length = 0;
    if (utf8.empty()) return;
    // The buffer only grows and may still hold the rest of a longer text, so length alone tells
    // where this one ends.
    if (out.size() < utf8.size()) out.resize(utf8.size());
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) length = 0;
}

}  // namespace

int compareGerman(std::string_view a, std::string_view b) {
    a = a.substr(0, kLongestOrderedText);
    b = b.substr(0, kLongestOrderedText);
    if (a == b) return 0;
    thread_local std::vector<UChar> first;
    thread_local std::vector<UChar> second;
    int32_t firstLength = 0;
    int32_t secondLength = 0;
    toUtf16(a, first, firstLength);
    toUtf16(b, second, secondLength);
    const UCollationResult order =
        ucol_strcoll(germanCollator(), first.data(), firstLength, second.data(), secondLength);
    return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
}

std::optional<std::string> latinCollationKey(std::string_view utf8) {
    const LatinCollationKeys& keys = LatinCollationKeys::instance();
    const std::string_view text = utf8.substr(0, kLongestOrderedText);
    if (!keys.covers(text)) return std::nullopt;
    std::string key;
    std::uint32_t cursor = 0;
    for (;;) {
        const std::uint64_t bytes = keys.nextBytes(text, cursor);
        // nextBytes puts the first key byte highest and fills up with 0 after the end, so the
        // first 0 ends the key. A key of exactly eight bytes ends on the next call, which returns
        // 0.
        for (int k = 7; k >= 0; --k) {
            const auto byte = static_cast<char>((bytes >> (8 * k)) & 0xFF);
            if (byte == 0) return key;
            key.push_back(byte);
        }
    }
}

void sortByGermanText(std::span<SortEntry> entries, const ColumnTexts& texts, bool descending) {
    if (entries.size() < 2) return;
    const int cores = coreCount();
    if (!sortByDistinctTexts(entries, texts, descending, cores)) {
        const RowTexts rows{texts};
        // 4 MiB up to 524288 entries, 8 bytes for each entry beyond that.
        const std::size_t keyMemory =
            std::max<std::size_t>(std::size_t{4} << 20, 8 * entries.size());
        bool sorted = false;
        if (LatinCollationKeys::instance().available()) {
            sorted =
                TextSort<RowTexts>(entries, rows, true, descending, true, nullptr, keyMemory, cores)
                    .run();
        }
        if (!sorted)
            TextSort<RowTexts>(entries, rows, false, descending, true, nullptr, keyMemory, cores)
                .run();
    }
    releaseLargeIcuScratch();
}
