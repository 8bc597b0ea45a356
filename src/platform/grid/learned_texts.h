#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Texts the cells of a store hold again and again (an article's name, a town), each kept once and
// named in the records by its number. A text stays at one place until clear(), so a view of it
// lives as long as a view of a record.
//
// Numbers come in ranges: the texts learned here, and the ranges of stores made apart from this
// one (apart()) whose rows it took over (adopt()), so that the records of those rows keep their
// numbers. A store made apart knows every text learned here so far and learns its own ones in a
// range of its own.
class LearnedTexts {
  public:
    // A range holds this many texts at most; the first one's numbers fit three bytes of a varint.
    static constexpr std::uint32_t kRangeSize = std::uint32_t{1} << 20;
    static constexpr std::size_t kLongest = 255;

    LearnedTexts();
    LearnedTexts(const LearnedTexts& other);
    LearnedTexts& operator=(const LearnedTexts& other);
    LearnedTexts(LearnedTexts&&) noexcept = default;
    LearnedTexts& operator=(LearnedTexts&&) noexcept = default;

    // The hash the two below take, which the caller may use for its own bookkeeping too.
    static std::uint32_t hashOf(std::string_view text);
    // The number of a text learned here, or -1.
    std::int64_t find(std::string_view text, std::uint32_t hash) const;
    std::int64_t find(std::string_view text) const { return find(text, hashOf(text)); }
    // Learns a text not learned before; -1 when this store's range is full or the text longer
    // than kLongest.
    std::int64_t add(std::string_view text, std::uint32_t hash);
    // The text of a number; empty for a number no range holds.
    std::string_view text(std::uint64_t number) const;

    // The same texts, and a range of its own for what the copy learns.
    LearnedTexts apart() const;
    // Takes over the ranges of a store made apart from this one, leaving it empty. False, and
    // nothing changes, when its ranges are not this store's or ranges this one can take.
    bool adopt(LearnedTexts&& other);

    // Calls visit(text) for every text held, in any order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (const Range& range : ranges_) {
            for (const Entry& entry : range.entries)
                visit(std::string_view(entry.data, entry.size));
        }
    }
    bool empty() const;
    void clear();
    std::size_t heapBytes() const;

  private:
    struct Entry {
        const char* data;
        std::uint32_t size;
        std::uint32_t hash;
    };
    struct Range {
        std::uint32_t base = 0;
        // Which range it is, the same in every copy of it: ranges of the same base merge only when
        // they are one range.
        std::uint64_t identity = 0;
        std::vector<Entry> entries;
        std::vector<std::unique_ptr<char[]>> chunks;
        std::size_t chunkUsed = 0;
    };

    static std::uint64_t newIdentity();
    static void copyInto(const Range& from, Range& to);
    void index(std::size_t range);
    struct Slot {
        const char* data;  // nullptr: a free slot; the text's length is the byte before it
        std::uint32_t hash;
        std::uint32_t number;
    };
    void insert(const Slot& slot);

    std::vector<Range> ranges_;
    // The range add() learns into; -1: none (no numbers left).
    int own_ = 0;
    // The texts find() knows, by their hashes: open addressing, at most half of the slots used.
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};
