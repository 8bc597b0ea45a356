/*
 * Gives short texts numbers and turns the numbers back into texts. The caller hashes a text with
 * hashOf and asks find for it; when that gives -1, add copies the bytes into a chunk, numbers the
 * text in the object's own range and enters it in the hash table. Numbers are a range's base plus
 * the entry's position, so text needs no table to go back. Through apart a copy learns in a range
 * of its own, and adopt later takes that range over with its numbers unchanged.
 */
#include "platform/grid/learned_texts.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
// A power of two, and growth doubles it, because the slot position is taken with a bit mask.
constexpr std::size_t kFirstSlots = 1024;

std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 32;
    value *= 0x9E3779B97F4A7C15ULL;
    return value ^ (value >> 29);
}

}  // namespace

// Relaxed order is enough, since the counter only has to give each caller a different value and
// orders no other data.
std::uint64_t LearnedTexts::newIdentity() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t LearnedTexts::hashOf(std::string_view text) {
    // Of the length, the first sixteen bytes and the last eight only: this runs for most cells
    // of a load, and texts that agree there are told apart by comparing them.
    const std::size_t size = text.size();
    std::uint64_t words[3] = {0, 0, 0};
    if (size >= 8) {
        std::memcpy(&words[0], text.data(), 8);
        // The words overlap in shorter texts: for 10 bytes they start at 0, 2 and 2. With 30 bytes
        // they cover 0-7, 8-15 and 22-29, so texts that differ only in bytes 16-21 share a hash.
        std::memcpy(&words[1], text.data() + std::min<std::size_t>(8, size - 8), 8);
        std::memcpy(&words[2], text.data() + size - 8, 8);
    } else if (size > 0) {
        std::memcpy(&words[0], text.data(), size);
    }
    const std::uint64_t hash =
        mix(mix(mix(size * 0x9E3779B97F4A7C15ULL ^ words[0]) ^ words[1]) ^ words[2]);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

namespace {

// A text's bytes in a chunk, after its length.
char* writeEntry(char* at, std::string_view text) {
    *at++ = static_cast<char>(text.size());
    // The length takes one byte, which find reads back at data[-1]. An empty text still gets a
    // non-null address, so its slot counts as taken.
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at;
}

}  // namespace

LearnedTexts::LearnedTexts() {
    ranges_.emplace_back();
    ranges_.back().identity = newIdentity();
}

void LearnedTexts::copyInto(const Range& from, Range& to) {
    to.base = from.base;
    to.identity = from.identity;
    to.entries.clear();
    to.entries.reserve(from.entries.size());
    to.chunks.clear();
    // Counts as full, so the first entry opens a chunk.
    to.chunkUsed = kChunkSize;
    for (const Entry& entry : from.entries) {
        if (kChunkSize - to.chunkUsed < entry.size + 1) {
            to.chunks.push_back(std::unique_ptr<char[]>(new char[kChunkSize]));
            to.chunkUsed = 0;
        }
        char* at = writeEntry(to.chunks.back().get() + to.chunkUsed, {entry.data, entry.size});
        to.chunkUsed += entry.size + 1;
        to.entries.push_back({at, entry.size, entry.hash});
    }
}

LearnedTexts::LearnedTexts(const LearnedTexts& other) { *this = other; }

// Slots point into chunks, so the table is built anew over the copied bytes rather than copied.
// Bases, identities and the order of the ranges stay, which keeps the numbers and own_ valid in
// the copy.
LearnedTexts& LearnedTexts::operator=(const LearnedTexts& other) {
    if (this == &other) return *this;
    ranges_.clear();
    ranges_.resize(other.ranges_.size());
    slots_.clear();
    used_ = 0;
    own_ = other.own_;
    for (std::size_t k = 0; k < other.ranges_.size(); ++k) {
        copyInto(other.ranges_[k], ranges_[k]);
        index(k);
    }
    return *this;
}

void LearnedTexts::index(std::size_t range) {
    const Range& r = ranges_[range];
    for (std::size_t k = 0; k < r.entries.size(); ++k)
        insert({r.entries[k].data, r.entries[k].hash, r.base + static_cast<std::uint32_t>(k)});
}

void LearnedTexts::insert(const Slot& slot) {
    // At most half the slots are taken: 1024 slots hold 512 texts, and the next one doubles them.
    // The free slots are what ends the probing here and in find.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old(std::max(kFirstSlots, 2 * slots_.size()), Slot{nullptr, 0, 0});
        old.swap(slots_);
        used_ = 0;
        for (const Slot& kept : old) {
            if (kept.data) insert(kept);
        }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots_[at].data)
        at = (at + 1) & mask;
    slots_[at] = slot;
    ++used_;
}

std::int64_t LearnedTexts::find(std::string_view text, std::uint32_t hash) const {
    if (slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask; slots_[at].data; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.hash != hash || static_cast<unsigned char>(slot.data[-1]) != text.size()) continue;
        if (std::memcmp(slot.data, text.data(), text.size()) == 0) return slot.number;
    }
    return -1;
}

// Does not look whether the text is there already, so call find first, or the text gets a second
// number. Gives -1 when there is no own range, the text is too long or the range is full.
std::int64_t LearnedTexts::add(std::string_view text, std::uint32_t hash) {
    if (own_ < 0 || text.size() > kLongest) return -1;
    Range& range = ranges_[static_cast<std::size_t>(own_)];
    if (range.entries.size() >= kRangeSize) return -1;
    // An entry never spans chunks. With 65,530 bytes used, a text of 5 fits exactly with its
    // length byte; one of 6 opens a new chunk. Full chunks stay where they are, so addresses in
    // entries and slots hold.
    if (range.chunks.empty() || kChunkSize - range.chunkUsed < text.size() + 1) {
        range.chunks.push_back(std::unique_ptr<char[]>(new char[kChunkSize]));
        range.chunkUsed = 0;
    }
    const char* at = writeEntry(range.chunks.back().get() + range.chunkUsed, text);
    range.chunkUsed += text.size() + 1;
    const auto number = range.base + static_cast<std::uint32_t>(range.entries.size());
    range.entries.push_back({at, static_cast<std::uint32_t>(text.size()), hash});
    insert({at, hash, number});
    return number;
}

std::string_view LearnedTexts::text(std::uint64_t number) const {
    for (const Range& range : ranges_) {
        // Below the base the difference wraps round to a large number.
        const std::uint64_t at = number - range.base;
        if (at < range.entries.size()) return {range.entries[at].data, range.entries[at].size};
    }
    return {};
}

// The new range starts past the highest range's full span, not its present end, so this object can
// go on learning without meeting the copy's numbers. When no whole range fits in 32 bits any more,
// the copy can still look texts up but add refuses.
LearnedTexts LearnedTexts::apart() const {
    LearnedTexts copy(*this);
    std::uint64_t next = 0;
    for (const Range& range : ranges_)
        next = std::max<std::uint64_t>(next, std::uint64_t{range.base} + kRangeSize);
    if (next > std::numeric_limits<std::uint32_t>::max() - kRangeSize) {
        copy.own_ = -1;
        return copy;
    }
    copy.ranges_.emplace_back();
    copy.ranges_.back().base = static_cast<std::uint32_t>(next);
    copy.ranges_.back().identity = newIdentity();
    copy.own_ = static_cast<int>(copy.ranges_.size() - 1);
    return copy;
}

// Gives false before anything is changed on either side. Two copies made by apart from the same
// state get the same base but different identities, so once one is adopted the other is refused.
bool LearnedTexts::adopt(LearnedTexts&& other) {
    // Every range of the other is one of ours, as far as it goes, or one we do not have.
    std::vector<std::size_t> taken;
    for (std::size_t k = 0; k < other.ranges_.size(); ++k) {
        const Range& theirs = other.ranges_[k];
        const auto same = std::find_if(ranges_.begin(), ranges_.end(),
                                       [&](const Range& r) { return r.base == theirs.base; });
        if (same == ranges_.end()) {
            taken.push_back(k);
        } else if (same->identity != theirs.identity ||
                   same->entries.size() < theirs.entries.size()) {
            return false;
        }
    }
    // Added at the end, so own_ still points at our range. These texts are not put into the table:
    // text answers for their numbers, while find does not meet them here.
    for (const std::size_t k : taken) {
        // Its texts are numbered there; texts learned here go on into our own range.
        ranges_.push_back(std::move(other.ranges_[k]));
    }
    other.ranges_.clear();
    other.slots_.clear();
    other.used_ = 0;
    other.own_ = -1;
    return true;
}

bool LearnedTexts::empty() const {
    return std::all_of(ranges_.begin(), ranges_.end(),
                       [](const Range& r) { return r.entries.empty(); });
}

// Starts with a new identity, so adopt does not mistake an older copy's range at the same base for
// this one.
void LearnedTexts::clear() { *this = LearnedTexts(); }

// Chunks count in full however little they hold: a single one-byte text already adds 65,536 bytes.
std::size_t LearnedTexts::heapBytes() const {
    std::size_t bytes = ranges_.capacity() * sizeof(Range);
    for (const Range& range : ranges_)
        bytes += range.entries.capacity() * sizeof(Entry) + range.chunks.size() * kChunkSize +
                 range.chunks.capacity() * sizeof(void*);
    return bytes + slots_.capacity() * sizeof(Slot);
}
