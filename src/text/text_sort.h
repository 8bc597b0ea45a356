#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "text/german_order.h"
#include "text/icu_sort_keys.h"
#include "text/latin_collation_keys.h"

// A pass asks for the text of the entry this many entries ahead, so that the waits for memory
// overlap.
inline constexpr std::size_t kReadAhead = 16;

// The texts of the rows, by their positions in ID order.
struct RowTexts {
    const ColumnTexts& texts;
    std::string_view at(std::uint32_t position) const { return texts.at(position); }
    void prefetch(std::uint32_t position) const { texts.prefetch(position); }
};

// Orders entries by their texts. With own keys: by the first sixteen bytes of their keys, then
// each group of equal bytes by the next sixteen, until the keys end or differ; keys are made only
// as far as they are needed, and a group whose bytes are all equal needs no sort. With ICU's keys,
// which ICU makes whole or not at all: by whole keys, made once for each text, where they fit the
// memory the sort may take for keys; a group of texts whose keys do not fit is first split into
// parts whose keys do, by the keys of a sample of its texts.
//
// Entries with equal keys stay in the order they had (position order); where marks is given,
// every entry whose text differs from the one before it gets its mark set. Texts is RowTexts or
// DistinctTexts (distinct_text_sort.h).
template <typename Texts>
class TextSort {
  public:
    TextSort(std::span<SortEntry> entries, const Texts& texts, bool ownKeys, bool descending,
             bool mayRepeat, std::vector<std::uint8_t>* marks, std::size_t keyMemory, int cores);

    // False, with the entries in their order, when own keys were to be used but do not cover
    // every text.
    bool run();

  private:
    using Group = std::pair<std::uint32_t, std::uint32_t>;

    // Texts whose keys show how long a group's keys are, and the sample a group is split by.
    static constexpr std::size_t kEstimateSample = 64;
    static constexpr std::size_t kSplitSample = 1024;
    // A group is split this many times at most.
    static constexpr int kMostSplits = 3;

    // Bytes whose last is 0 hold the end of their key.
    bool ended(const SortEntry& entry) const { return ((entry.low ^ flip_) & 0xFF) == 0; }

    void orderGroup(std::uint32_t begin, std::uint32_t end);
    // Orders a group by ICU's keys; keyBytes, when known, the memory its whole keys take.
    void orderByIcuKeys(std::uint32_t begin, std::uint32_t end, int splits, std::size_t keyBytes);
    // The memory the whole keys of a group would take, from the keys of some of its texts.
    std::size_t estimatedKeyBytes(std::uint32_t begin, std::uint32_t end) const;
    void splitBySampledKeys(std::uint32_t begin, std::uint32_t end, int splits);
    // The next sixteen bytes of an entry's own key.
    void nextBytes(SortEntry& entry) const;
    // The next sixteen key bytes of every entry of the group; whether they are all the same.
    bool nextBytesAllSame(std::uint32_t begin, std::uint32_t end);
    bool anyTextDiffers(std::uint32_t begin, std::uint32_t end) const;
    // Sorts a group by ICU's whole keys, made once for each text; false, with nothing changed
    // but the entries' key bytes, when those keys would take more memory than most.
    bool sortByWholeKeys(std::uint32_t begin, std::uint32_t end, std::size_t most);

    std::span<SortEntry> entries_;
    const Texts& texts_;
    const bool ownKeys_;
    const bool descending_;
    const std::uint64_t flip_;
    const bool mayRepeat_;
    std::vector<std::uint8_t>* marks_;
    const std::size_t keyMemory_;
    const int cores_;
    const LatinCollationKeys& latinKeys_ = LatinCollationKeys::instance();
    const UCollator* const collator_ = germanCollator();
    std::vector<Group> groups_;
    mutable std::atomic<bool> uncovered_{false};
};
