#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The program's own collation keys (latinCollationKey in german_order.h): a table of the
// collation elements ICU's German collator gives each covered character, as the ranks of their
// weights level by level, built at first use. A key is made eight bytes at a time, only as far as
// a sort needs it.
class LatinCollationKeys {
  public:
    static const LatinCollationKeys& instance();

    // False when ICU's weights do not fit the table (ICU data other than expected): no text has
    // own keys then.
    bool available() const { return available_; }

    // Whether own keys cover every character of a text (and it is UTF-8). Inline: a sort asks
    // this of every text.
    bool covers(std::string_view text) const {
        if (!available_) return false;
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
            if (!elementsOf(decodeUtf8(text, at))) return false;
        }
        return true;
    }

    // The next eight bytes of a covered text's key from the cursor on (0 at the key's start), as
    // a number that orders as the bytes do; zeros after the key's end. The cursor moves past them.
    std::uint64_t nextBytes(std::string_view text, std::uint32_t& cursor) const;

  private:
    // The characters own keys cover: Latin-1 and Latin Extended-A, then the general punctuation,
    // the super- and subscripts and the currency signs.
    static constexpr char32_t kLatinEnd = 0x180;
    static constexpr char32_t kPunctuationBegin = 0x2000;
    static constexpr char32_t kPunctuationEnd = 0x20C0;
    static constexpr std::size_t kTableSize = kLatinEnd + (kPunctuationEnd - kPunctuationBegin);

    // Primary (base letters), secondary (accents), tertiary (case).
    static constexpr int kLevels = 3;
    // A covered character has at most this many collation elements ("½" has three).
    static constexpr int kMostElements = 4;

    // The collation elements of a covered character, as their weights' ranks at each level; 0
    // where an element has no weight at a level.
    struct Elements {
        std::uint8_t count = 0;
        bool covered = false;
        std::uint8_t weights[kLevels][kMostElements] = {};
    };

    LatinCollationKeys();

    // The character at text[at], advancing at past it; kNoCharacter (and at past one byte) for
    // bytes that are no UTF-8: a stray or missing continuation byte, an overlong form, a
    // surrogate, or a code point beyond U+10FFFF. ICU reads those as U+FFFD, which no own key
    // covers.
    static constexpr char32_t kNoCharacter = 0xFFFFFFFF;
    static char32_t decodeUtf8(std::string_view text, std::size_t& at);

    // The place of a character in the table; kTableSize for one outside it.
    static std::size_t indexOf(char32_t c) {
        if (c < kLatinEnd) return c;
        if (c >= kPunctuationBegin && c < kPunctuationEnd)
            return kLatinEnd + (c - kPunctuationBegin);
        return kTableSize;
    }

    // The elements of a covered character, null for any other.
    const Elements* elementsOf(char32_t c) const {
        const std::size_t index = indexOf(c);
        if (index >= kTableSize || !table_[index].covered) return nullptr;
        return &table_[index];
    }

    bool buildTable();

    std::array<Elements, kTableSize> table_{};
    bool available_ = false;
    // Whether every ASCII character is covered; whether each has one element or none too, with
    // its weight at each level in ascii_ then (0 for none).
    bool allAscii_ = false;
    bool simpleAscii_ = false;
    std::uint8_t ascii_[kLevels][0x80] = {};
};
