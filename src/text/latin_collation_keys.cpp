#include "text/latin_collation_keys.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/german_order.h"
#include "text/icu_sort_keys.h"

namespace {

// A key is the primary weights of a text's characters, this byte, their secondary weights, this
// byte, their tertiary weights: each weight one byte, its rank among the weights of the covered
// characters at its level, from 2 up. 0 stands only after the end.
constexpr std::uint8_t kLevelSeparator = 1;
constexpr int kFirstRank = 2;

// Where a key goes on: the level (three once the key is done), the byte of the character that
// gives the next weight, and how many of that character's elements were passed already.
constexpr std::uint32_t kLevelShift = 30;
constexpr std::uint32_t kAtShift = 3;
constexpr std::uint32_t kAtMask = (std::uint32_t{1} << 27) - 1;
static_assert(kLongestOrderedText <= kAtMask);

std::vector<char32_t> codePoints(const UChar* units, int32_t length) {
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
template <typename InTable>
std::vector<char32_t> continuations(const UCollator* collator, const InTable& inTable,
                                    UErrorCode& status) {
    std::vector<char32_t> out;
    USet* contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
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
        if (inTable(string.front())) out.insert(out.end(), string.begin() + 1, string.end());
    }
    uset_close(contractions);
    return out;
}

}  // namespace

const LatinCollationKeys& LatinCollationKeys::instance() {
    static const LatinCollationKeys keys;
    return keys;
}

LatinCollationKeys::LatinCollationKeys() {
    available_ = buildTable();
    allAscii_ = available_;
    simpleAscii_ = available_;
    for (char32_t c = 0; c < 0x80; ++c) {
        allAscii_ = allAscii_ && table_[c].covered;
        simpleAscii_ = simpleAscii_ && table_[c].covered && table_[c].count <= 1;
        for (int level = 0; level < kLevels; ++level)
            ascii_[level][c] = table_[c].weights[level][0];
    }
}

char32_t LatinCollationKeys::decodeUtf8(std::string_view text, std::size_t& at) {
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

// The table from the collation elements ICU gives each character alone. Covered are the
// characters whose elements in a text are always their elements alone: no contraction or
// context mapping involves them, and they start with no combining mark that a preceding
// character's decomposition would be reordered with. False when the weights of the covered
// characters do not fit the ranks of one byte (ICU data other than expected).
bool LatinCollationKeys::buildTable() {
    UErrorCode status = U_ZERO_ERROR;
    const UCollator* collator = germanCollator();
    const std::vector<char32_t> continuing = continuations(
        collator, [](char32_t c) { return indexOf(c) < kTableSize; }, status);
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status)) return false;
    UCollationElements* iterator = ucol_openElements(collator, nullptr, 0, &status);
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
        if (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LEAD_CANONICAL_COMBINING_CLASS) !=
                0 ||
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
                const auto rank = std::lower_bound(seen[level].begin(), seen[level].end(), weight) -
                                  seen[level].begin();
                elements.weights[level][k] = static_cast<std::uint8_t>(kFirstRank + rank);
            }
        }
    }
    return true;
}

std::uint64_t LatinCollationKeys::nextBytes(std::string_view text, std::uint32_t& cursor) const {
    static_assert(kMostElements < 8);
    int level = static_cast<int>(cursor >> kLevelShift);
    std::size_t at = (cursor >> kAtShift) & kAtMask;
    int given = static_cast<int>(cursor & 7);
    const bool simpleAscii = simpleAscii_;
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
            if (const std::uint8_t weight = ascii_[level][lead]) {
                bytes = (bytes << 8) | weight;
                ++filled;
            }
            continue;
        }
        const std::size_t start = at;
        const Elements* elements = elementsOf(decodeUtf8(text, at));
        if (!elements) continue;  // not in a covered text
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
