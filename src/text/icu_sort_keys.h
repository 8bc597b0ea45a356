#pragma once

#include <unicode/ucol.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// ICU's German collator at tertiary strength (german_order.h), opened at first use; the root
// collation where ICU lacks the German one.
const UCollator* germanCollator();

// Buffers for ICU's keys, one set for each thread.
struct IcuScratch {
    std::vector<UChar> text;
    std::vector<std::uint8_t> key;
};

IcuScratch& icuScratch();

// ICU's key for a text into scratch.key: its length with the final 0. Bytes that are no UTF-8
// count as U+FFFD.
std::size_t icuKey(const UCollator* collator, std::string_view utf8, IcuScratch& scratch);

// Frees this thread's buffers when a sort left them large, so that an idle thread holds little.
void releaseLargeIcuScratch();
