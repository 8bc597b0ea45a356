#include "text/distinct_text_sort.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "text/latin_collation_keys.h"
#include "text/parallel_sort.h"
#include "text/text_sort.h"

namespace {

std::uint32_t hashText(std::string_view text) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ text.size();
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ULL;
        hash ^= hash >> 29;
    }
    if (at < text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, text.size() - at);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ULL;
    }
    hash = (hash ^ (hash >> 31)) * 0x94D049BB133111EBULL;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Copies of short texts, close together in memory where a look-up finds them in the cache,
// rather than each in its row far apart; as many as the sort may take memory for.
class TextCopies {
  public:
    TextCopies(std::atomic<std::size_t>& used, std::size_t most) : used_(used), most_(most) {}

    // Where the text is to be compared: a copy, or the text itself.
    const char* place(std::string_view text) {
        if (text.empty() || text.size() > kLongestCopied) return text.data();
        if (text.size() > room_) {
            if ((used_ += kBlockSize) > most_) return text.data();
            blocks_.push_back(std::make_unique<char[]>(kBlockSize));
            next_ = blocks_.back().get();
            room_ = kBlockSize;
        }
        char* copy = next_;
        std::memcpy(copy, text.data(), text.size());
        next_ += text.size();
        room_ -= text.size();
        return copy;
    }

  private:
    static constexpr std::size_t kLongestCopied = 256;
    static constexpr std::size_t kBlockSize = 64 * 1024;

    std::atomic<std::size_t>& used_;
    const std::size_t most_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t room_ = 0;
};

// The different texts met, each with a number of its own, in a table of open addressing. A slot
// holds where its text is, so that a look-up that finds its text reads only the slot and the
// text; a pass over many texts asks for their slots, and for the texts there, a few texts ahead.
class DistinctTable {
  public:
    DistinctTable() : slots_(kFirstSlots, Distinct{nullptr, kEmpty, 0}), numbers_(kFirstSlots, 0) {}

    std::size_t size() const { return values_.size(); }
    const std::vector<Distinct>& values() const { return values_; }

    // The number of a text, a new one when it was not met before; a new text is kept where
    // copies puts it, if given.
    std::uint32_t numberOf(Distinct text, TextCopies* copies) {
        if ((values_.size() + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = text.hash & mask;; at = (at + 1) & mask) {
            const Distinct& slot = slots_[at];
            if (slot.size == kEmpty) {
                if (copies) text.data = copies->place(text.text());
                const auto number = static_cast<std::uint32_t>(values_.size());
                values_.push_back(text);
                slots_[at] = text;
                numbers_[at] = number;
                return number;
            }
            if (slot.hash == text.hash && slot.size == text.size &&
                (text.size == 0 || std::memcmp(slot.data, text.data, text.size) == 0))
                return numbers_[at];
        }
    }

    void prefetchSlot(std::uint32_t hash) const {
        __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }
    void prefetchText(std::uint32_t hash) const {
        const std::size_t at = hash & (slots_.size() - 1);
        __builtin_prefetch(&numbers_[at]);
        if (slots_[at].size != kEmpty) __builtin_prefetch(slots_[at].data);
    }

    void dropSlots() {
        std::vector<Distinct>().swap(slots_);
        std::vector<std::uint32_t>().swap(numbers_);
    }

  private:
    static constexpr std::size_t kFirstSlots = 1024;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no text is that long
    static_assert(kLongestOrderedText < kEmpty);

    void grow() {
        std::vector<Distinct> larger(slots_.size() * 2, Distinct{nullptr, kEmpty, 0});
        std::vector<std::uint32_t> numbers(larger.size(), 0);
        const std::size_t mask = larger.size() - 1;
        for (std::uint32_t number = 0; number < values_.size(); ++number) {
            std::size_t at = values_[number].hash & mask;
            while (larger[at].size != kEmpty)
                at = (at + 1) & mask;
            larger[at] = values_[number];
            numbers[at] = number;
        }
        slots_.swap(larger);
        numbers_.swap(numbers);
    }

    std::vector<Distinct> slots_;  // an empty one has the size kEmpty
    std::vector<std::uint32_t> numbers_;
    std::vector<Distinct> values_;  // by number
};

// A column holds few different texts when at most one in four of its texts differs from all
// before it; such a column is sorted by its different texts, each once.
std::size_t mostDifferent(std::size_t texts) { return texts / 4 + 1024; }

// Whether a part of a column holds few different texts shows early: where it does, a text among
// its first rows repeats one before it at least about as often as those rows are a share of the
// part (for texts drawn at random from a set, half as often at a quarter different).
constexpr std::size_t kFirstLook = 16384;
bool repeatsTooRarely(std::size_t met, std::size_t different, std::size_t texts) {
    return (met - different) * texts < met * met;
}

}  // namespace

bool sortByDistinctTexts(std::span<SortEntry> entries, const ColumnTexts& texts, bool descending,
                         int cores) {
    const std::size_t count = entries.size();
    const int parts = partsFor(count, cores);
    std::vector<DistinctTable> tables(static_cast<std::size_t>(parts));
    std::atomic<std::size_t> copied{0};
    std::vector<TextCopies> copies;
    copies.reserve(static_cast<std::size_t>(parts));
    for (int part = 0; part < parts; ++part)
        copies.emplace_back(copied, std::max<std::size_t>(std::size_t{4} << 20, 4 * count));
    std::atomic<bool> tooMany{false};
    // Each entry's cursor takes the number of its text in its part's table.
    inParts(parts, [&](int part) {
        const auto [from, to] = partOf(0, count, part, parts);
        DistinctTable& table = tables[static_cast<std::size_t>(part)];
        TextCopies& partCopies = copies[static_cast<std::size_t>(part)];
        const std::size_t most = mostDifferent(to - from);
        // The texts ahead, each with its hash: their rows are asked for kReadAhead entries
        // ahead, their slots kLookAhead, the texts in the slots half as far.
        constexpr std::size_t kLookAhead = 8;
        std::array<Distinct, kLookAhead> ahead{};
        auto read = [&](std::size_t i) {
            const std::string_view text = texts.at(entries[i].position);
            const Distinct distinct{text.data(), static_cast<std::uint32_t>(text.size()),
                                    hashText(text)};
            table.prefetchSlot(distinct.hash);
            ahead[i % kLookAhead] = distinct;
        };
        for (std::size_t i = from; i < std::min(to, from + kLookAhead); ++i)
            read(i);
        for (std::size_t i = from; i < to; ++i) {
            if (i + kReadAhead < to) texts.prefetch(entries[i + kReadAhead].position);
            if (i + kLookAhead / 2 < to)
                table.prefetchText(ahead[(i + kLookAhead / 2) % kLookAhead].hash);
            entries[i].cursor = table.numberOf(ahead[i % kLookAhead], &partCopies);
            if (i + kLookAhead < to) read(i + kLookAhead);
            if (table.size() > most) tooMany = true;
            if (i - from + 1 == kFirstLook && to - from >= 4 * kFirstLook &&
                repeatsTooRarely(kFirstLook, table.size(), to - from))
                tooMany = true;
            if ((i - from) % 4096 == 4095 && tooMany) return;
        }
    });
    if (tooMany) return false;

    // The first part's table takes the texts of the others; numbers[part] turns a part's numbers
    // into the first one's.
    DistinctTable& all = tables[0];
    std::vector<std::vector<std::uint32_t>> numbers(static_cast<std::size_t>(parts));
    for (int part = 1; part < parts; ++part) {
        DistinctTable& table = tables[static_cast<std::size_t>(part)];
        std::vector<std::uint32_t>& partNumbers = numbers[static_cast<std::size_t>(part)];
        partNumbers.reserve(table.size());
        for (const Distinct& value : table.values())
            partNumbers.push_back(all.numberOf(value, nullptr));
        table = DistinctTable();  // its texts are the first table's now
    }
    all.dropSlots();
    const std::vector<Distinct>& values = all.values();

    // The different texts in order, and the rank of each: equal texts share one.
    std::vector<std::uint32_t> ranks(values.size());
    std::uint32_t rankCount = 0;
    {
        const DistinctTexts distinct{values};
        std::vector<SortEntry> order(values.size());
        for (std::uint32_t number = 0; number < values.size(); ++number)
            order[number] = {0, 0, 0, number};
        std::vector<std::uint8_t> marks(values.size(), 0);
        const std::size_t keyMemory = std::max<std::size_t>(std::size_t{4} << 20, 8 * count);
        bool sorted = false;
        if (LatinCollationKeys::instance().available()) {
            sorted = TextSort<DistinctTexts>(order, distinct, true, false, false, &marks, keyMemory,
                                             cores)
                         .run();
        }
        if (!sorted) {
            TextSort<DistinctTexts>(order, distinct, false, false, false, &marks, keyMemory, cores)
                .run();
        }
        for (std::size_t k = 0; k < order.size(); ++k) {
            rankCount += k > 0 && marks[k];
            ranks[order[k].position] = rankCount;
        }
        ++rankCount;
    }
    numbers[0].swap(ranks);
    for (int part = 1; part < parts; ++part) {
        for (std::uint32_t& number : numbers[static_cast<std::size_t>(part)])
            number = numbers[0][number];
    }

    // Counting: each part counts its entries of each rank; the entries of a rank then go, part
    // by part, each part's in position order, to where the ranks before them end.
    std::vector<std::vector<std::uint32_t>> starts(static_cast<std::size_t>(parts),
                                                   std::vector<std::uint32_t>(rankCount, 0));
    inParts(parts, [&](int part) {
        const auto [from, to] = partOf(0, count, part, parts);
        const std::vector<std::uint32_t>& rankOf = numbers[static_cast<std::size_t>(part)];
        std::vector<std::uint32_t>& counts = starts[static_cast<std::size_t>(part)];
        for (std::size_t i = from; i < to; ++i)
            ++counts[rankOf[entries[i].cursor]];
    });
    std::uint32_t next = 0;
    for (std::uint32_t k = 0; k < rankCount; ++k) {
        const std::uint32_t rank = descending ? rankCount - 1 - k : k;
        for (auto& partStarts : starts) {
            const std::uint32_t size = partStarts[rank];
            partStarts[rank] = next;
            next += size;
        }
    }
    std::vector<std::uint32_t> positions(count);
    inParts(parts, [&](int part) {
        const auto [from, to] = partOf(0, count, part, parts);
        const std::vector<std::uint32_t>& rankOf = numbers[static_cast<std::size_t>(part)];
        std::vector<std::uint32_t>& partStarts = starts[static_cast<std::size_t>(part)];
        for (std::size_t i = from; i < to; ++i)
            positions[partStarts[rankOf[entries[i].cursor]]++] = entries[i].position;
    });
    for (std::size_t k = 0; k < count; ++k)
        entries[k] = {0, 0, 0, positions[k]};
    return true;
}
