#include "text/text_sort.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "text/distinct_text_sort.h"
#include "text/parallel_sort.h"

namespace {

bool sameKey(const SortEntry& a, const SortEntry& b) { return a.high == b.high && a.low == b.low; }

}  // namespace

template <typename Texts>
TextSort<Texts>::TextSort(std::span<SortEntry> entries, const Texts& texts, bool ownKeys,
                          bool descending, bool mayRepeat, std::vector<std::uint8_t>* marks,
                          std::size_t keyMemory, int cores)
    : entries_(entries),
      texts_(texts),
      ownKeys_(ownKeys),
      descending_(descending),
      flip_(descending ? ~std::uint64_t{0} : 0),
      mayRepeat_(mayRepeat),
      marks_(marks),
      keyMemory_(keyMemory),
      cores_(cores) {}

template <typename Texts>
bool TextSort<Texts>::run() {
    for (SortEntry& entry : entries_)
        entry.cursor = 0;
    groups_.assign(1, {0, static_cast<std::uint32_t>(entries_.size())});
    while (!groups_.empty()) {
        const auto [begin, end] = groups_.back();
        groups_.pop_back();
        if (end - begin >= 2) orderGroup(begin, end);
        if (uncovered_) return false;
    }
    return true;
}

template <typename Texts>
void TextSort<Texts>::orderGroup(std::uint32_t begin, std::uint32_t end) {
    if (!ownKeys_) {
        orderByIcuKeys(begin, end, 0, 0);
        return;
    }
    bool differentBytes = false;
    for (;;) {
        const bool same = nextBytesAllSame(begin, end);
        if (uncovered_) return;
        if (!same) break;
        if (ended(entries_[begin])) return;
        // Texts equal byte for byte are equal to the end: a column of one long value
        // repeated is not walked through sixteen bytes at a time.
        if (mayRepeat_ && !differentBytes) {
            differentBytes = anyTextDiffers(begin, end);
            if (!differentBytes) return;
        }
    }
    sortOnCores(entries_.data() + begin, entries_.data() + end, ByKeyAndPosition{},
                partsFor(end - begin, cores_));
    for (std::uint32_t run = begin; run < end;) {
        std::uint32_t runEnd = run + 1;
        while (runEnd < end && sameKey(entries_[runEnd], entries_[run]))
            ++runEnd;
        if (marks_ && run > begin) (*marks_)[run] = 1;
        // Texts that are the same byte for byte need no more bytes of their keys: a column
        // with texts repeated is not walked to the end of their keys.
        if (runEnd - run > 1 && !ended(entries_[run]) &&
            (!mayRepeat_ || anyTextDiffers(run, runEnd)))
            groups_.emplace_back(run, runEnd);
        run = runEnd;
    }
}

template <typename Texts>
void TextSort<Texts>::orderByIcuKeys(std::uint32_t begin, std::uint32_t end, int splits,
                                     std::size_t keyBytes) {
    if (end - begin < 2) return;
    if (keyBytes == 0) keyBytes = estimatedKeyBytes(begin, end);
    // A group split that often already is one of texts whose keys are very long: its whole
    // keys are made whatever memory they take.
    if (splits == kMostSplits) {
        sortByWholeKeys(begin, end, std::numeric_limits<std::size_t>::max());
        return;
    }
    if (keyBytes <= keyMemory_ && sortByWholeKeys(begin, end, keyMemory_)) return;
    splitBySampledKeys(begin, end, splits);
}

template <typename Texts>
std::size_t TextSort<Texts>::estimatedKeyBytes(std::uint32_t begin, std::uint32_t end) const {
    const std::size_t size = end - begin;
    const std::size_t samples = std::min(size, kEstimateSample);
    IcuScratch& scratch = icuScratch();
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < samples; ++k)
        bytes +=
            icuKey(collator_, texts_.at(entries_[begin + k * size / samples].position), scratch);
    return bytes * size / samples;
}

// Splits a group whose whole keys do not fit by the keys of a sample of its texts: with
// different keys of the sample as bounds, into the texts below the first bound, those equal to
// it, those between it and the next bound, and so on, each part between two bounds with keys
// of about half the memory for keys. Texts equal to a bound are equal; each part between two
// bounds is ordered in turn. One pass over the group makes the keys of all its texts.
template <typename Texts>
void TextSort<Texts>::splitBySampledKeys(std::uint32_t begin, std::uint32_t end, int splits) {
    const std::size_t size = end - begin;
    const std::size_t samples = std::min(size, kSplitSample);
    std::vector<std::string> sample;
    std::size_t sampleBytes = 0;
    IcuScratch& scratch = icuScratch();
    for (std::size_t k = 0; k < samples; ++k) {
        const std::size_t length =
            icuKey(collator_, texts_.at(entries_[begin + k * size / samples].position), scratch);
        sample.emplace_back(reinterpret_cast<const char*>(scratch.key.data()), length);
        sampleBytes += length;
    }
    // std::string compares as unsigned bytes, as keys do.
    std::sort(sample.begin(), sample.end());
    const std::size_t wanted = std::clamp<std::size_t>(
        sampleBytes * size / samples / std::max<std::size_t>(keyMemory_ / 2, 1) + 1, 2, samples);
    std::vector<std::string> bounds;
    for (std::size_t k = 1; k < wanted; ++k) {
        std::string& bound = sample[k * samples / wanted];
        if (bounds.empty() || bounds.back() != bound) bounds.push_back(std::move(bound));
    }
    std::vector<std::string>().swap(sample);

    // Kind 2i: between bounds i - 1 and i; kind 2i + 1: equal to bound i. Each core counts
    // the kinds of its texts, and the memory their keys take.
    const std::size_t kinds = 2 * bounds.size() + 1;
    const int parts = partsFor(size, cores_);
    std::vector<std::vector<std::uint32_t>> starts(static_cast<std::size_t>(parts),
                                                   std::vector<std::uint32_t>(kinds, 0));
    std::vector<std::vector<std::size_t>> bytes(static_cast<std::size_t>(parts),
                                                std::vector<std::size_t>(kinds, 0));
    inParts(parts, [&](int part) {
        const auto [from, to] = partOf(begin, end, part, parts);
        std::vector<std::uint32_t>& counts = starts[static_cast<std::size_t>(part)];
        std::vector<std::size_t>& partBytes = bytes[static_cast<std::size_t>(part)];
        IcuScratch& partScratch = icuScratch();
        for (std::size_t i = from; i < to; ++i) {
            if (i + kReadAhead < to) texts_.prefetch(entries_[i + kReadAhead].position);
            SortEntry& entry = entries_[i];
            const std::size_t length = icuKey(collator_, texts_.at(entry.position), partScratch);
            const std::string_view key(reinterpret_cast<const char*>(partScratch.key.data()),
                                       length);
            const auto bound = std::lower_bound(
                bounds.begin(), bounds.end(), key,
                [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
            std::size_t kind = 2 * static_cast<std::size_t>(bound - bounds.begin());
            if (bound != bounds.end() && *bound == key) ++kind;
            entry.cursor = static_cast<std::uint32_t>(kind);
            ++counts[kind];
            partBytes[kind] += length;
        }
    });

    // The kinds in their order (descending: the other way round), each core's texts of a kind
    // in the order they had.
    std::vector<std::uint32_t> kindStarts(kinds + 1, 0);
    std::vector<std::size_t> kindBytes(kinds, 0);
    std::uint32_t next = begin;
    for (std::size_t k = 0; k < kinds; ++k) {
        const std::size_t kind = descending_ ? kinds - 1 - k : k;
        kindStarts[kind] = next;
        for (int part = 0; part < parts; ++part) {
            const std::uint32_t count = starts[static_cast<std::size_t>(part)][kind];
            starts[static_cast<std::size_t>(part)][kind] = next;
            next += count;
            kindBytes[kind] += bytes[static_cast<std::size_t>(part)][kind];
        }
    }
    std::vector<std::uint32_t> positions(size);
    inParts(parts, [&](int part) {
        const auto [from, to] = partOf(begin, end, part, parts);
        std::vector<std::uint32_t>& partStarts = starts[static_cast<std::size_t>(part)];
        for (std::size_t i = from; i < to; ++i)
            positions[partStarts[entries_[i].cursor]++ - begin] = entries_[i].position;
    });
    for (std::size_t k = 0; k < size; ++k)
        entries_[begin + k] = {0, 0, 0, positions[k]};
    std::vector<std::uint32_t>().swap(positions);

    for (std::size_t kind = 0; kind < kinds; ++kind) {
        const std::uint32_t kindBegin = kindStarts[kind];
        const std::uint32_t kindEnd = descending_
                                          ? (kind == 0 ? end : kindStarts[kind - 1])
                                          : (kind + 1 == kinds ? end : kindStarts[kind + 1]);
        if (kindBegin == kindEnd) continue;
        if (marks_ && kindBegin > begin) (*marks_)[kindBegin] = 1;
        if (kind % 2 == 0) orderByIcuKeys(kindBegin, kindEnd, splits + 1, kindBytes[kind]);
    }
}

template <typename Texts>
void TextSort<Texts>::nextBytes(SortEntry& entry) const {
    const std::string_view text = texts_.at(entry.position);
    const LatinCollationKeys& latinKeys = latinKeys_;
    // The first bytes of every text's key are made in the first pass over all of them, which
    // looks whether own keys cover the texts on the way.
    if (entry.cursor == 0 && !latinKeys.covers(text))
        uncovered_.store(true, std::memory_order_relaxed);
    entry.high = latinKeys.nextBytes(text, entry.cursor) ^ flip_;
    entry.low = latinKeys.nextBytes(text, entry.cursor) ^ flip_;
}

template <typename Texts>
bool TextSort<Texts>::nextBytesAllSame(std::uint32_t begin, std::uint32_t end) {
    // Whether the next bytes of the entries from..to are all the same.
    auto next = [this](std::size_t from, std::size_t to) {
        const std::span<SortEntry> entries = entries_;
        bool allSame = true;
        for (std::size_t i = from; i < to; ++i) {
            // The texts of a group lie apart in memory: asking for them ahead lets the waits
            // for memory overlap.
            if (i + kReadAhead < to) texts_.prefetch(entries[i + kReadAhead].position);
            nextBytes(entries[i]);
            allSame = allSame && sameKey(entries[i], entries[from]);
        }
        return allSame;
    };
    const int parts = partsFor(end - begin, cores_);
    if (parts == 1) return next(begin, end);
    std::vector<std::uint8_t> same(static_cast<std::size_t>(parts), 1);
    inParts(parts, [&](int part) {
        const auto [from, to] = partOf(begin, end, part, parts);
        same[static_cast<std::size_t>(part)] = next(from, to);
    });
    for (int part = 0; part < parts; ++part) {
        const std::size_t from = partOf(begin, end, part, parts).first;
        if (!same[static_cast<std::size_t>(part)] || !sameKey(entries_[from], entries_[begin]))
            return false;
    }
    return true;
}

template <typename Texts>
bool TextSort<Texts>::anyTextDiffers(std::uint32_t begin, std::uint32_t end) const {
    const std::string_view first = texts_.at(entries_[begin].position);
    return std::any_of(entries_.begin() + begin + 1, entries_.begin() + end,
                       [&](const SortEntry& entry) { return texts_.at(entry.position) != first; });
}

template <typename Texts>
bool TextSort<Texts>::sortByWholeKeys(std::uint32_t begin, std::uint32_t end, std::size_t most) {
    const int parts = partsFor(end - begin, cores_);
    std::vector<std::vector<std::uint8_t>> stores(static_cast<std::size_t>(parts));
    std::atomic<std::size_t> used{0};
    std::atomic<bool> tooLarge{false};
    inParts(parts, [&](int part) {
        const auto [from, to] = partOf(begin, end, part, parts);
        std::vector<std::uint8_t>& store = stores[static_cast<std::size_t>(part)];
        IcuScratch& scratch = icuScratch();
        for (std::size_t i = from; i < to && !tooLarge; ++i) {
            SortEntry& entry = entries_[i];
            const std::size_t length = icuKey(collator_, texts_.at(entry.position), scratch);
            if ((used += length) > most) {
                tooLarge = true;
                break;
            }
            entry.high = store.size();
            entry.low = length;
            store.insert(store.end(), scratch.key.begin(),
                         scratch.key.begin() + static_cast<std::ptrdiff_t>(length));
        }
    });
    if (tooLarge) return false;
    for (int part = 0; part < parts; ++part) {
        const auto [from, to] = partOf(begin, end, part, parts);
        const std::uint8_t* base = stores[static_cast<std::size_t>(part)].data();
        for (std::size_t i = from; i < to; ++i)
            entries_[i].high = reinterpret_cast<std::uintptr_t>(base + entries_[i].high);
    }
    auto compareKeys = [](const SortEntry& a, const SortEntry& b) {
        const auto* keyA = reinterpret_cast<const std::uint8_t*>(a.high);
        const auto* keyB = reinterpret_cast<const std::uint8_t*>(b.high);
        // Keys end in their only 0 byte: the shorter one decides before its end.
        return std::memcmp(keyA, keyB, std::min(a.low, b.low));
    };
    const bool descending = descending_;
    sortOnCores(
        entries_.data() + begin, entries_.data() + end,
        [&compareKeys, descending](const SortEntry& a, const SortEntry& b) {
            const int order = compareKeys(a, b);
            if (order != 0) return descending ? order > 0 : order < 0;
            return a.position < b.position;
        },
        parts);
    if (marks_) {
        for (std::uint32_t i = begin + 1; i < end; ++i) {
            if (compareKeys(entries_[i - 1], entries_[i]) != 0) (*marks_)[i] = 1;
        }
    }
    return true;
}

template class TextSort<RowTexts>;
template class TextSort<DistinctTexts>;
