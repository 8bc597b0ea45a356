#include "text/german_order.h"

#include <algorithm>

#include "text/distinct_text_sort.h"
#include "text/icu_sort_keys.h"
#include "text/latin_collation_keys.h"
#include "text/parallel_sort.h"
#include "text/text_sort.h"

std::string germanCollationKey(std::string_view utf8) {
    IcuScratch& scratch = icuScratch();
    const std::size_t length =
        icuKey(germanCollator(), utf8.substr(0, kLongestOrderedText), scratch);
    return std::string(reinterpret_cast<const char*>(scratch.key.data()),
                       length > 0 ? length - 1 : 0);
}

std::optional<std::string> latinCollationKey(std::string_view utf8) {
    const LatinCollationKeys& keys = LatinCollationKeys::instance();
    const std::string_view text = utf8.substr(0, kLongestOrderedText);
    if (!keys.covers(text)) return std::nullopt;
    std::string key;
    std::uint32_t cursor = 0;
    for (;;) {
        const std::uint64_t bytes = keys.nextBytes(text, cursor);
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
