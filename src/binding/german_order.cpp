#include "binding/german_order.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Characters

constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The character at text[at], advancing at past it; kNoCharacter (and at past one byte) for bytes
// that are no UTF-8: a stray or missing continuation byte, an overlong form, a surrogate, or a
// code point beyond U+10FFFF. ICU reads those as U+FFFD, which no own key covers.
char32_t decodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        c = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        c = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        c = lead & 0x07;
        least = 0x10000;
    }
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return kNoCharacter;
    }
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kNoCharacter;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
        ++at;
        return kNoCharacter;
    }
    at += static_cast<std::size_t>(length);
    return c;
}

// ---------------------------------------------------------------------------------------------
// The collation, and the own keys' table

// The characters own keys cover: Latin-1 and Latin Extended-A, then the general punctuation, the
// super- and subscripts and the currency signs.
constexpr char32_t kLatinEnd = 0x180;
constexpr char32_t kPunctuationBegin = 0x2000;
constexpr char32_t kPunctuationEnd = 0x20C0;
constexpr std::size_t kTableSize = kLatinEnd + (kPunctuationEnd - kPunctuationBegin);

constexpr int kLevels = 3;  // primary (base letters), secondary (accents), tertiary (case)
// A covered character has at most this many collation elements ("½" has three).
constexpr int kMostElements = 4;
// An own key is the primary weights of a text's characters, this byte, their secondary weights,
// this byte, their tertiary weights: each weight one byte, its rank among the weights of the
// covered characters at its level, from 2 up. 0 stands only after the end.
constexpr std::uint8_t kLevelSeparator = 1;
constexpr int kFirstRank = 2;

// The collation elements of a covered character, as their weights' ranks at each level; 0 where
// an element has no weight at a level.
struct Elements {
    std::uint8_t count = 0;
    bool covered = false;
    std::uint8_t weights[kLevels][kMostElements] = {};
};

class GermanCollation {
  public:
    static const GermanCollation& instance() {
        static const GermanCollation collation;
        return collation;
    }

    const UCollator* icu() const { return collator_; }
    bool hasOwnKeys() const { return ownKeys_; }

    // The elements of a covered character, null for any other.
    const Elements* elements(char32_t c) const {
        const std::size_t index = indexOf(c);
        if (index >= kTableSize || !table_[index].covered) return nullptr;
        return &table_[index];
    }

    // Whether every ASCII character is covered and has one element or none; its weight at a
    // level then, 0 for none.
    bool simpleAscii() const { return simpleAscii_; }
    std::uint8_t asciiWeight(int level, unsigned char c) const { return ascii_[level][c]; }

    // Whether own keys cover every character of a text (and it is UTF-8).
    bool covers(std::string_view text) const {
        if (!ownKeys_) return false;
        std::size_t at = 0;
        while (at < text.size()) {
            if (allAscii_ && at + 8 <= text.size()) {
                std::uint64_t word;
                std::memcpy(&word, text.data() + at, 8);
                if ((word & 0x8080808080808080ULL) == 0) {
                    at += 8;
                    continue;
                }
            }
            if (!elements(decodeUtf8(text, at))) return false;
        }
        return true;
    }

  private:
    GermanCollation() {
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open("de", &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            collator_ = ucol_open("", &status);
        }
        if (U_FAILURE(status) || !collator_)
            qFatal("The German collation is not available: %s", u_errorName(status));
        ucol_setStrength(collator_, UCOL_TERTIARY);
        ownKeys_ = buildTable();
        allAscii_ = ownKeys_;
        simpleAscii_ = ownKeys_;
        for (char32_t c = 0; c < 0x80; ++c) {
            allAscii_ = allAscii_ && table_[c].covered;
            simpleAscii_ = simpleAscii_ && table_[c].covered && table_[c].count <= 1;
            for (int level = 0; level < kLevels; ++level)
                ascii_[level][c] = table_[c].weights[level][0];
        }
    }

    static std::size_t indexOf(char32_t c) {
        if (c < kLatinEnd) return c;
        if (c >= kPunctuationBegin && c < kPunctuationEnd)
            return kLatinEnd + (c - kPunctuationBegin);
        return kTableSize;
    }

    static std::vector<char32_t> codePoints(const UChar* units, int32_t length) {
        std::vector<char32_t> out;
        for (int32_t k = 0; k < length;) {
            UChar32 c;
            U16_NEXT(units, k, length, c);
            out.push_back(static_cast<char32_t>(c));
        }
        return out;
    }

    // Every character that follows the first of a contraction (or a prefix of the collation's
    // context-dependent mappings) whose first character the table covers: a text with such a
    // character may weigh otherwise than its characters alone. A contraction whose first
    // character is not covered cannot happen in a covered text.
    std::vector<char32_t> continuations(UErrorCode& status) const {
        std::vector<char32_t> out;
        USet* contractions = uset_openEmpty();
        ucol_getContractionsAndExpansions(collator_, contractions, nullptr, true, &status);
        std::vector<UChar> buffer(64);
        const int32_t items = U_SUCCESS(status) ? uset_getItemCount(contractions) : 0;
        for (int32_t item = 0; item < items && U_SUCCESS(status); ++item) {
            UChar32 start = 0;
            UChar32 end = 0;
            int32_t length = uset_getItem(contractions, item, &start, &end, buffer.data(),
                                          static_cast<int32_t>(buffer.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                status = U_ZERO_ERROR;
                buffer.resize(static_cast<std::size_t>(length) + 1);
                length = uset_getItem(contractions, item, &start, &end, buffer.data(),
                                      static_cast<int32_t>(buffer.size()), &status);
            }
            if (U_FAILURE(status) || length <= 0) continue;  // a range of single characters
            const std::vector<char32_t> string = codePoints(buffer.data(), length);
            if (indexOf(string.front()) < kTableSize)
                out.insert(out.end(), string.begin() + 1, string.end());
        }
        uset_close(contractions);
        return out;
    }

    // The table from the collation elements ICU gives each character alone. Covered are the
    // characters whose elements in a text are always their elements alone: no contraction or
    // context mapping involves them, and they start with no combining mark that a preceding
    // character's decomposition would be reordered with. False when the weights of the covered
    // characters do not fit the ranks of one byte (ICU data other than expected).
    bool buildTable() {
        UErrorCode status = U_ZERO_ERROR;
        const std::vector<char32_t> continuing = continuations(status);
        const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
        if (U_FAILURE(status)) return false;
        UCollationElements* iterator = ucol_openElements(collator_, nullptr, 0, &status);
        if (U_FAILURE(status)) return false;

        struct RawElement {
            std::uint32_t weights[kLevels];
        };
        std::vector<std::vector<RawElement>> raw(kTableSize);
        std::vector<std::uint32_t> seen[kLevels];
        auto involved = [&](char32_t c) {
            return std::find(continuing.begin(), continuing.end(), c) != continuing.end();
        };
        for (char32_t c = 0; c < kPunctuationEnd; ++c) {
            const std::size_t index = indexOf(c);
            if (index >= kTableSize) continue;
            if (u_getIntPropertyValue(static_cast<UChar32>(c),
                                      UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0 ||
                involved(c))
                continue;
            UChar units[2];
            int32_t length = 0;
            U16_APPEND_UNSAFE(units, length, static_cast<UChar32>(c));
            UChar decomposed[16];
            UErrorCode decomposing = U_ZERO_ERROR;
            const int32_t parts =
                unorm2_getDecomposition(nfd, static_cast<UChar32>(c), decomposed, 16, &decomposing);
            if (U_FAILURE(decomposing)) continue;
            bool safe = true;
            for (const char32_t part : codePoints(decomposed, std::max(parts, 0)))
                safe = safe && !involved(part);
            if (!safe) continue;

            ucol_setText(iterator, units, length, &status);
            if (U_FAILURE(status)) break;
            // ICU gives each element as one 32-bit half or two: the first with the upper 16 bits
            // of the primary weight and the upper bytes of the secondary and the tertiary weight
            // (with the case bits); a continuation, whose case bits are both set (0xC0, which a
            // first half never has), with the lower ones.
            std::vector<std::uint32_t> halves;
            for (;;) {
                const int32_t half = ucol_next(iterator, &status);
                if (half == UCOL_NULLORDER || U_FAILURE(status)) break;
                halves.push_back(static_cast<std::uint32_t>(half));
            }
            if (U_FAILURE(status)) break;
            std::vector<RawElement> elements;
            for (std::size_t k = 0; k < halves.size(); ++k) {
                const std::uint32_t first = halves[k];
                std::uint32_t second = 0;
                if (k + 1 < halves.size() && (halves[k + 1] & 0xC0) == 0xC0) second = halves[++k];
                RawElement element;
                element.weights[0] = (first & 0xFFFF0000) | (second >> 16);
                element.weights[1] = (((first >> 8) & 0xFF) << 8) | ((second >> 8) & 0xFF);
                // Case bits do not count at tertiary strength without a case level.
                element.weights[2] = (((first & 0xFF) << 8) | (second & 0x3F)) & 0x3F3F;
                if (element.weights[0] == 0 && element.weights[1] == 0 && element.weights[2] == 0)
                    continue;
                elements.push_back(element);
            }
            if (elements.size() > static_cast<std::size_t>(kMostElements)) continue;
            for (const RawElement& element : elements) {
                for (int level = 0; level < kLevels; ++level) {
                    if (element.weights[level]) seen[level].push_back(element.weights[level]);
                }
            }
            raw[index] = std::move(elements);
            table_[index].covered = true;
        }
        ucol_closeElements(iterator);
        if (U_FAILURE(status)) return false;

        // A level compares its weights as numbers; their ranks compare the same.
        for (auto& weights : seen) {
            std::sort(weights.begin(), weights.end());
            weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
            if (weights.size() + kFirstRank > 256) return false;
        }
        for (std::size_t index = 0; index < kTableSize; ++index) {
            Elements& elements = table_[index];
            if (!elements.covered) continue;
            elements.count = static_cast<std::uint8_t>(raw[index].size());
            for (std::size_t k = 0; k < raw[index].size(); ++k) {
                for (int level = 0; level < kLevels; ++level) {
                    const std::uint32_t weight = raw[index][k].weights[level];
                    if (!weight) continue;
                    const auto rank =
                        std::lower_bound(seen[level].begin(), seen[level].end(), weight) -
                        seen[level].begin();
                    elements.weights[level][k] = static_cast<std::uint8_t>(kFirstRank + rank);
                }
            }
        }
        return true;
    }

    UCollator* collator_ = nullptr;
    std::array<Elements, kTableSize> table_{};
    bool ownKeys_ = false;
    bool allAscii_ = false;
    bool simpleAscii_ = false;
    std::uint8_t ascii_[kLevels][0x80] = {};
};

// ---------------------------------------------------------------------------------------------
// Keys, sixteen bytes at a time

// Where an own key goes on: the level (kLevels once the key is done), the byte of the character
// that gives the next weight, and how many of that character's elements were passed already.
constexpr std::uint32_t kLevelShift = 30;
constexpr std::uint32_t kAtShift = 3;
constexpr std::uint32_t kAtMask = (std::uint32_t{1} << 27) - 1;
static_assert(kLongestOrderedText <= kAtMask);
static_assert(kMostElements < 8);

// The next eight bytes of a covered text's own key from the cursor on, as a number that orders as
// the bytes do; zeros after the key's end. The cursor moves past them.
std::uint64_t nextOwnBytes(const GermanCollation& collation, std::string_view text,
                           std::uint32_t& cursor) {
    int level = static_cast<int>(cursor >> kLevelShift);
    std::size_t at = (cursor >> kAtShift) & kAtMask;
    int given = static_cast<int>(cursor & 7);
    const bool simpleAscii = collation.simpleAscii();
    std::uint64_t bytes = 0;
    int filled = 0;
    while (filled < 8 && level < kLevels) {
        if (at >= text.size()) {
            if (level + 1 < kLevels) {
                bytes = (bytes << 8) | kLevelSeparator;
                ++filled;
            }
            ++level;
            at = 0;
            given = 0;
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80 && simpleAscii) {
            ++at;
            if (const std::uint8_t weight = collation.asciiWeight(level, lead)) {
                bytes = (bytes << 8) | weight;
                ++filled;
            }
            continue;
        }
        const std::size_t start = at;
        const Elements* elements = collation.elements(decodeUtf8(text, at));
        if (!elements) continue;  // not in a text own keys cover
        const std::uint8_t* weights = elements->weights[level];
        int k = given;
        given = 0;
        for (; k < elements->count && filled < 8; ++k) {
            if (weights[k]) {
                bytes = (bytes << 8) | weights[k];
                ++filled;
            }
        }
        if (k < elements->count) {
            cursor = (static_cast<std::uint32_t>(level) << kLevelShift) |
                     (static_cast<std::uint32_t>(start) << kAtShift) |
                     static_cast<std::uint32_t>(k);
            return bytes;
        }
    }
    cursor = (static_cast<std::uint32_t>(level) << kLevelShift) |
             (static_cast<std::uint32_t>(at) << kAtShift);
    return filled == 0 ? 0 : bytes << (8 * (8 - filled));
}

// Buffers for ICU's keys, one set for each thread.
struct IcuScratch {
    std::vector<UChar> text;
    std::vector<std::uint8_t> key;
};

IcuScratch& icuScratch() {
    thread_local IcuScratch scratch;
    return scratch;
}

// ICU's key for a text into scratch.key: its length with the final 0.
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
    if (keyLength > static_cast<int32_t>(scratch.key.size())) {
        scratch.key.resize(static_cast<std::size_t>(keyLength));
        keyLength = ucol_getSortKey(collator, scratch.text.data(), length, scratch.key.data(),
                                    static_cast<int32_t>(scratch.key.size()));
    }
    return static_cast<std::size_t>(std::max(keyLength, 0));
}

// ---------------------------------------------------------------------------------------------
// Work on several cores

int coreCount() { return static_cast<int>(std::max(1U, std::thread::hardware_concurrency())); }

// Runs work(part) for every part, the first here and the others beside it.
template <typename Work>
void inParts(int parts, const Work& work) {
    std::vector<std::future<void>> others;
    for (int part = 1; part < parts; ++part)
        others.push_back(std::async(std::launch::async, [&work, part] { work(part); }));
    work(0);
    for (auto& other : others)
        other.get();
}

// Below this many entries a pass or a sort takes no other core.
constexpr std::size_t kEntriesPerCore = 32768;

int partsFor(std::size_t entries, int cores) {
    return static_cast<int>(
        std::clamp<std::size_t>(entries / kEntriesPerCore, 1, static_cast<std::size_t>(cores)));
}

// [begin, end) cut into parts of nearly equal size: the bounds of one.
std::pair<std::size_t, std::size_t> partOf(std::size_t begin, std::size_t end, int part,
                                           int parts) {
    const std::size_t size = end - begin;
    return {begin + size * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts),
            begin + size * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(parts)};
}

// std::sort on several cores: the halves apart around their middle element, each sorted on a
// core of its own.
template <typename Compare>
void sortOnCores(SortEntry* first, SortEntry* last, const Compare& compare, int cores) {
    if (cores < 2 || static_cast<std::size_t>(last - first) < 2 * kEntriesPerCore) {
        std::sort(first, last, compare);
        return;
    }
    SortEntry* middle = first + (last - first) / 2;
    std::nth_element(first, middle, last, compare);
    auto other =
        std::async(std::launch::async, [&] { sortOnCores(first, middle, compare, cores / 2); });
    sortOnCores(middle, last, compare, cores - cores / 2);
    other.get();
}

// ---------------------------------------------------------------------------------------------
// The sort of texts

bool sameKey(const SortEntry& a, const SortEntry& b) { return a.high == b.high && a.low == b.low; }

constexpr std::size_t kReadAhead = 16;

// The texts of the rows, by their positions in ID order.
struct RowTexts {
    const ColumnTexts& texts;
    std::string_view at(std::uint32_t position) const { return texts.at(position); }
    void prefetch(std::uint32_t position) const { texts.prefetch(position); }
};

// One of the different texts of a column, and its hash.
struct Distinct {
    const char* data;
    std::uint32_t size;
    std::uint32_t hash;
    std::string_view text() const { return {data, size}; }
};

// The different texts of a column, by their numbers.
struct DistinctTexts {
    const std::vector<Distinct>& values;
    std::string_view at(std::uint32_t number) const { return values[number].text(); }
    void prefetch(std::uint32_t number) const { __builtin_prefetch(values[number].data); }
};

// Orders entries by their texts. With own keys: by the first sixteen bytes of their keys, then
// each group of equal bytes by the next sixteen, until the keys end or differ; keys are made only
// as far as they are needed, and a group whose bytes are all equal needs no sort. With ICU's keys,
// which ICU makes whole or not at all: by whole keys, made once for each text, where they fit the
// memory the sort may take for keys; a group of texts whose keys do not fit is first split into
// parts whose keys do, by the keys of a sample of its texts.
//
// Entries with equal keys stay in the order they had (position order); where marks is given,
// every entry whose text differs from the one before it gets its mark set.
template <typename Texts>
class TextSort {
    // Texts whose keys show how long a group's keys are, and the sample a group is split by.
    static constexpr std::size_t kEstimateSample = 64;
    static constexpr std::size_t kSplitSample = 1024;
    // A group is split this many times at most.
    static constexpr int kMostSplits = 3;

  public:
    TextSort(std::span<SortEntry> entries, const Texts& texts, bool ownKeys, bool descending,
             bool mayRepeat, std::vector<std::uint8_t>* marks, std::size_t keyMemory, int cores)
        : entries_(entries),
          texts_(texts),
          ownKeys_(ownKeys),
          descending_(descending),
          flip_(descending ? ~std::uint64_t{0} : 0),
          mayRepeat_(mayRepeat),
          marks_(marks),
          keyMemory_(keyMemory),
          cores_(cores) {}

    // False, with the entries in their order, when own keys were to be used but do not cover
    // every text.
    bool run() {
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

  private:
    using Group = std::pair<std::uint32_t, std::uint32_t>;

    // Bytes whose last is 0 hold the end of their key.
    bool ended(const SortEntry& entry) const { return ((entry.low ^ flip_) & 0xFF) == 0; }

    void orderGroup(std::uint32_t begin, std::uint32_t end) {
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

    // Orders a group by ICU's keys; keyBytes, when known, the memory its whole keys take.
    void orderByIcuKeys(std::uint32_t begin, std::uint32_t end, int splits, std::size_t keyBytes) {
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

    // The memory the whole keys of a group would take, from the keys of some of its texts.
    std::size_t estimatedKeyBytes(std::uint32_t begin, std::uint32_t end) const {
        const std::size_t size = end - begin;
        const std::size_t samples = std::min(size, kEstimateSample);
        IcuScratch& scratch = icuScratch();
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < samples; ++k)
            bytes += icuKey(collation_.icu(),
                            texts_.at(entries_[begin + k * size / samples].position), scratch);
        return bytes * size / samples;
    }

    // Splits a group whose whole keys do not fit by the keys of a sample of its texts: with
    // different keys of the sample as bounds, into the texts below the first bound, those equal to
    // it, those between it and the next bound, and so on, each part between two bounds with keys
    // of about half the memory for keys. Texts equal to a bound are equal; each part between two
    // bounds is ordered in turn. One pass over the group makes the keys of all its texts.
    void splitBySampledKeys(std::uint32_t begin, std::uint32_t end, int splits) {
        const std::size_t size = end - begin;
        const std::size_t samples = std::min(size, kSplitSample);
        std::vector<std::string> sample;
        std::size_t sampleBytes = 0;
        IcuScratch& scratch = icuScratch();
        for (std::size_t k = 0; k < samples; ++k) {
            const std::size_t length =
                icuKey(collation_.icu(), texts_.at(entries_[begin + k * size / samples].position),
                       scratch);
            sample.emplace_back(reinterpret_cast<const char*>(scratch.key.data()), length);
            sampleBytes += length;
        }
        // std::string compares as unsigned bytes, as keys do.
        std::sort(sample.begin(), sample.end());
        const std::size_t wanted = std::clamp<std::size_t>(
            sampleBytes * size / samples / std::max<std::size_t>(keyMemory_ / 2, 1) + 1, 2,
            samples);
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
                const std::size_t length =
                    icuKey(collation_.icu(), texts_.at(entry.position), partScratch);
                const std::string_view key(reinterpret_cast<const char*>(partScratch.key.data()),
                                           length);
                const auto bound = std::lower_bound(bounds.begin(), bounds.end(), key,
                                                    [](const std::string& a, std::string_view b) {
                                                        return std::string_view(a) < b;
                                                    });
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

    // The next sixteen bytes of an entry's own key.
    void nextBytes(SortEntry& entry) const {
        const std::string_view text = texts_.at(entry.position);
        const GermanCollation& collation = collation_;
        // The first bytes of every text's key are made in the first pass over all of them, which
        // looks whether own keys cover the texts on the way.
        if (entry.cursor == 0 && !collation.covers(text))
            uncovered_.store(true, std::memory_order_relaxed);
        entry.high = nextOwnBytes(collation, text, entry.cursor) ^ flip_;
        entry.low = nextOwnBytes(collation, text, entry.cursor) ^ flip_;
    }

    // The next sixteen key bytes of every entry of the group; whether they are all the same.
    bool nextBytesAllSame(std::uint32_t begin, std::uint32_t end) {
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

    bool anyTextDiffers(std::uint32_t begin, std::uint32_t end) const {
        const std::string_view first = texts_.at(entries_[begin].position);
        return std::any_of(
            entries_.begin() + begin + 1, entries_.begin() + end,
            [&](const SortEntry& entry) { return texts_.at(entry.position) != first; });
    }

    // Sorts a group by ICU's whole keys, made once for each text; false, with nothing changed but
    // the entries' key bytes, when those keys would take more memory than most.
    bool sortByWholeKeys(std::uint32_t begin, std::uint32_t end, std::size_t most) {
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
                const std::size_t length =
                    icuKey(collation_.icu(), texts_.at(entry.position), scratch);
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

    std::span<SortEntry> entries_;
    const Texts& texts_;
    const bool ownKeys_;
    const bool descending_;
    const std::uint64_t flip_;
    const bool mayRepeat_;
    std::vector<std::uint8_t>* marks_;
    const std::size_t keyMemory_;
    const int cores_;
    const GermanCollation& collation_ = GermanCollation::instance();
    std::vector<Group> groups_;
    mutable std::atomic<bool> uncovered_{false};
};

// ---------------------------------------------------------------------------------------------
// Equal texts together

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

// Orders the entries by their column's different texts: finds the different texts (each part of
// the entries on a core of its own), orders those, and puts the entries in the order of their
// texts by counting. False, and the entries' order unchanged, when the column has too many
// different texts for that to pay.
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
        if (GermanCollation::instance().hasOwnKeys()) {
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

// The memory a sort's thread keeps for ICU's keys goes when it was more than this.
constexpr std::size_t kKeptScratch = std::size_t{1} << 20;

}  // namespace

std::string germanCollationKey(std::string_view utf8) {
    IcuScratch& scratch = icuScratch();
    const std::size_t length =
        icuKey(GermanCollation::instance().icu(), utf8.substr(0, kLongestOrderedText), scratch);
    return std::string(reinterpret_cast<const char*>(scratch.key.data()),
                       length > 0 ? length - 1 : 0);
}

std::optional<std::string> latinCollationKey(std::string_view utf8) {
    const GermanCollation& collation = GermanCollation::instance();
    const std::string_view text = utf8.substr(0, kLongestOrderedText);
    if (!collation.covers(text)) return std::nullopt;
    std::string key;
    std::uint32_t cursor = 0;
    for (;;) {
        const std::uint64_t bytes = nextOwnBytes(collation, text, cursor);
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
        if (GermanCollation::instance().hasOwnKeys()) {
            sorted =
                TextSort<RowTexts>(entries, rows, true, descending, true, nullptr, keyMemory, cores)
                    .run();
        }
        if (!sorted)
            TextSort<RowTexts>(entries, rows, false, descending, true, nullptr, keyMemory, cores)
                .run();
    }
    IcuScratch& scratch = icuScratch();
    if (scratch.text.capacity() + scratch.key.capacity() > kKeptScratch) scratch = IcuScratch();
}
