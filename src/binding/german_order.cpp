#include "binding/german_order.h"

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Every character gives a few weight bytes; a text's key is the weights of its characters in a
// row, and keys compare byte by byte. 0 never occurs inside a key, so a key padded with zeros
// still ends before every longer key it begins.

// One character gives at most this many weights (a longer decomposition is cut).
constexpr int kMaxWeights = 31;
// Characters below this have their weights in a table; the rest are worked out when met.
constexpr char32_t kTableEnd = 0x2400;

// Whitespace, punctuation and symbols in their order, one weight per entry; the characters of an
// entry weigh the same. This is the order of the Unicode collation's root, which German
// dictionary order keeps. Characters that decompose ("…" is "...") are not listed.
constexpr const char16_t* kSymbols[] = {
    u"\t",     u"\n",     u"\v", u"\f", u"\r",     u"\u0085", u" \u00A0", u"_",  u"-", u"\u2010",
    u"\u2013", u"\u2014", u",",  u";",  u":",      u"!",      u"¡",       u"?",  u"¿", u".",
    u"·",      u"'",      u"‘",  u"’",  u"‚",      u"‹",      u"›",       u"\"", u"“", u"”",
    u"„",      u"«",      u"»",  u"(",  u")",      u"[",      u"]",       u"{",  u"}", u"§",
    u"¶",      u"@",      u"*",  u"/",  u"\\",     u"&",      u"#",       u"%",  u"‰", u"†",
    u"‡",      u"•",      u"`",  u"´",  u"˜",      u"^",      u"¯",       u"¨",  u"¸", u"ˆ",
    u"°",      u"©",      u"®",  u"+",  u"±",      u"÷",      u"×",       u"<",  u"=", u">",
    u"¬",      u"|",      u"¦",  u"~",  u"\u2212", u"\u2044",
};
constexpr const char16_t* kCurrencies[] = {u"¤", u"¢", u"$", u"£", u"¥", u"€"};
// The letters, each with a weight of its own: ı, ŋ, ĸ, ŧ and þ are letters of their own after
// the one they resemble.
constexpr char16_t kLetters[] = u"abcdefghiıjklmnŋopqĸrstŧuvwxyzþ";

// Letters that weigh as other letters although Unicode gives them no decomposition that says so.
struct LetterFold {
    char32_t letter;
    const char16_t* weighsAs;
};
constexpr LetterFold kLetterFolds[] = {
    {U'ß', u"ss"}, {U'æ', u"ae"}, {U'œ', u"oe"}, {U'ø', u"o"}, {U'đ', u"d"},
    {U'ð', u"d"},  {U'ħ', u"h"},  {U'ł', u"l"},  {U'ŀ', u"l"},
};

class WeightTable {
  public:
    static const WeightTable& instance() {
        static const WeightTable table;
        return table;
    }

    // The weights of one character into out (room for kMaxWeights); gives their count.
    int of(char32_t c, unsigned char* out) const {
        if (c < kTableEnd) {
            const std::uint64_t packed = packed_[c];
            const int count = static_cast<int>(packed & 0xFF);
            if (count != kNotPacked) {
                for (int k = 0; k < count; ++k)
                    out[k] = static_cast<unsigned char>(packed >> (8 * (k + 1)));
                return count;
            }
        }
        return build(c, out, kMaxWeights);
    }

    // The weight of an ASCII character, 0 for one that weighs nothing (a control character).
    unsigned char ascii(unsigned char c) const {
        return static_cast<unsigned char>(packed_[c] >> 8);
    }

  private:
    static constexpr int kNotPacked = 0xFF;

    WeightTable() {
        unsigned char next = 1;
        auto give = [&](const char16_t* characters) {
            for (const char16_t* c = characters; *c; ++c)
                own_[*c] = next;
            ++next;
        };
        for (const char16_t* symbol : kSymbols)
            give(symbol);
        otherSymbol_ = next++;
        for (const char16_t* currency : kCurrencies)
            give(currency);
        otherCurrency_ = next++;
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
            const char16_t one[] = {digit, 0};
            give(one);
        }
        for (const char16_t* letter = kLetters; *letter; ++letter) {
            const char16_t one[] = {*letter, 0};
            give(one);
        }
        otherLetter_ = next++;

        for (char32_t c = 0; c < kTableEnd; ++c) {
            unsigned char weights[kMaxWeights];
            const int count = build(c, weights, kMaxWeights);
            if (count > 7) {
                packed_[c] = kNotPacked;
                continue;
            }
            std::uint64_t packed = static_cast<std::uint64_t>(count);
            for (int k = 0; k < count; ++k)
                packed |= static_cast<std::uint64_t>(weights[k]) << (8 * (k + 1));
            packed_[c] = packed;
        }
    }

    // The weights of c from the rules (not from the packed table, which this fills).
    int build(char32_t c, unsigned char* out, int room) const {
        if (room <= 0) return 0;
        c = QChar::toCaseFolded(c);
        if (c < kTableEnd && own_[c]) {
            out[0] = own_[c];
            return 1;
        }
        for (const LetterFold& fold : kLetterFolds) {
            if (fold.letter == c) return buildAll(QString::fromUtf16(fold.weighsAs), out, room);
        }
        if (QChar::decompositionTag(c) != QChar::NoDecomposition)
            return buildAll(QChar::decomposition(c), out, room);
        switch (QChar::category(c)) {
            case QChar::Mark_NonSpacing:
            case QChar::Mark_Enclosing:
            case QChar::Other_Control:
            case QChar::Other_Format:
                return 0;
            case QChar::Separator_Space:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                out[0] = own_[u' '];
                return 1;
            case QChar::Number_DecimalDigit:
                out[0] = own_[u'0'] + static_cast<unsigned char>(QChar::digitValue(c));
                return 1;
            case QChar::Symbol_Currency:
                return escaped(otherCurrency_, c, out, room);
            case QChar::Punctuation_Connector:
            case QChar::Punctuation_Dash:
            case QChar::Punctuation_Open:
            case QChar::Punctuation_Close:
            case QChar::Punctuation_InitialQuote:
            case QChar::Punctuation_FinalQuote:
            case QChar::Punctuation_Other:
            case QChar::Symbol_Math:
            case QChar::Symbol_Modifier:
            case QChar::Symbol_Other:
                return escaped(otherSymbol_, c, out, room);
            default:
                return escaped(otherLetter_, c, out, room);
        }
    }

    int buildAll(const QString& characters, unsigned char* out, int room) const {
        int count = 0;
        for (const char32_t c : characters.toUcs4())
            count += build(c, out + count, room - count);
        return count;
    }

    // A character beyond the table: its group's weight, then its code point in three bytes of
    // seven bits, each with the high bit set so that no byte of a key is 0.
    static int escaped(unsigned char group, char32_t c, unsigned char* out, int room) {
        if (room < 4) return 0;
        out[0] = group;
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 14) & 0x7F));
        out[2] = static_cast<unsigned char>(0x80 | ((c >> 7) & 0x7F));
        out[3] = static_cast<unsigned char>(0x80 | (c & 0x7F));
        return 4;
    }

    std::array<unsigned char, kTableEnd> own_{};
    std::array<std::uint64_t, kTableEnd> packed_{};
    unsigned char otherSymbol_ = 0;
    unsigned char otherCurrency_ = 0;
    unsigned char otherLetter_ = 0;
};

// The character at text[at], advancing at; a byte that starts no UTF-8 character is U+FFFD.
char32_t decodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        c = lead & 0x07;
    }
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return 0xFFFD;
    return c;
}

// Where a text's key goes on: the byte of the character that gives the next weight (times 32)
// plus how many of that character's weights were given already.
using KeyCursor = std::uint32_t;

// The next eight bytes of a text's key from the cursor on, as a number that orders as the bytes
// do; zeros after the key's end. The cursor moves past them.
std::uint64_t nextKeyBytes(const WeightTable& table, std::string_view text, KeyCursor& cursor) {
    std::size_t at = cursor >> 5;
    int given = static_cast<int>(cursor & 31);
    std::uint64_t bytes = 0;
    int filled = 0;
    unsigned char weights[kMaxWeights];
    while (filled < 8 && at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            // Plain ASCII: one weight or none, never part-given.
            ++at;
            if (const unsigned char weight = table.ascii(lead)) {
                bytes = (bytes << 8) | weight;
                ++filled;
            }
            continue;
        }
        const std::size_t start = at;
        const int count = table.of(decodeUtf8(text, at), weights);
        int k = given;
        given = 0;
        for (; k < count && filled < 8; ++k, ++filled)
            bytes = (bytes << 8) | weights[k];
        if (k < count) {
            cursor = static_cast<KeyCursor>((start << 5) | static_cast<std::size_t>(k));
            return bytes;
        }
    }
    cursor = static_cast<KeyCursor>(at << 5);
    return filled == 0 ? 0 : bytes << (8 * (8 - filled));
}

bool sameKey(const SortEntry& a, const SortEntry& b) { return a.high == b.high && a.low == b.low; }

constexpr std::size_t kReadAhead = 16;

// Orders entries that stand in position order by their texts: by the first sixteen bytes of
// their keys, then each group of equal bytes by the next sixteen, until the keys end or differ.
// Keys are made only as far as they are needed, and a group whose bytes are all equal needs no
// sort, so a column of a few repeated values costs little more than one pass.
class TextSort {
  public:
    TextSort(std::span<SortEntry> entries, const ColumnTexts& texts, bool descending)
        : entries_(entries), texts_(texts), flip_(descending ? ~std::uint64_t{0} : 0) {}

    void run() {
        for (SortEntry& entry : entries_)
            entry.cursor = 0;
        groups_.assign(1, {0, static_cast<std::uint32_t>(entries_.size())});
        while (!groups_.empty()) {
            const auto [begin, end] = groups_.back();
            groups_.pop_back();
            if (end - begin >= 2) orderGroup(begin, end);
        }
    }

  private:
    using Group = std::pair<std::uint32_t, std::uint32_t>;

    // Bytes whose last is 0 hold the end of their key.
    bool ended(const SortEntry& entry) const { return ((entry.low ^ flip_) & 0xFF) == 0; }

    void orderGroup(std::uint32_t begin, std::uint32_t end) {
        bool differentBytes = false;
        while (nextBytesAllSame(begin, end)) {
            if (ended(entries_[begin])) return;
            // Texts equal byte for byte are equal to the end: a column of one long value
            // repeated is not walked through sixteen bytes at a time.
            if (!differentBytes) {
                differentBytes = anyTextDiffers(begin, end);
                if (!differentBytes) return;
            }
        }
        std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(begin),
                  entries_.begin() + static_cast<std::ptrdiff_t>(end), ByKeyAndPosition{});
        for (std::uint32_t run = begin; run < end;) {
            std::uint32_t runEnd = run + 1;
            while (runEnd < end && sameKey(entries_[runEnd], entries_[run]))
                ++runEnd;
            if (runEnd - run > 1 && !ended(entries_[run])) groups_.emplace_back(run, runEnd);
            run = runEnd;
        }
    }

    // The next sixteen key bytes of every entry of the group; whether they are all the same.
    bool nextBytesAllSame(std::uint32_t begin, std::uint32_t end) {
        // Locals, which the compiler keeps in registers while the entries are written.
        const std::span<SortEntry> entries = entries_;
        const ColumnTexts& texts = texts_;
        const WeightTable& table = table_;
        const std::uint64_t flip = flip_;
        bool same = true;
        for (std::size_t i = begin; i < end; ++i) {
            // The rows of a group lie apart in memory: asking for them ahead lets the waits for
            // memory overlap.
            if (i + kReadAhead < end) texts.prefetch(entries[i + kReadAhead].position);
            SortEntry& entry = entries[i];
            const std::string_view text = texts.at(entry.position);
            entry.high = nextKeyBytes(table, text, entry.cursor) ^ flip;
            entry.low = nextKeyBytes(table, text, entry.cursor) ^ flip;
            same = same && sameKey(entry, entries[begin]);
        }
        return same;
    }

    bool anyTextDiffers(std::uint32_t begin, std::uint32_t end) const {
        const std::string_view first = texts_.at(entries_[begin].position);
        return std::any_of(
            entries_.begin() + begin + 1, entries_.begin() + end,
            [&](const SortEntry& entry) { return texts_.at(entry.position) != first; });
    }

    std::span<SortEntry> entries_;
    const ColumnTexts& texts_;
    const std::uint64_t flip_;
    const WeightTable& table_ = WeightTable::instance();
    std::vector<Group> groups_;
};

}  // namespace

std::string germanSortKey(std::string_view utf8) {
    const WeightTable& table = WeightTable::instance();
    const std::string_view text = utf8.substr(0, kLongestOrderedText);
    std::string key;
    KeyCursor cursor = 0;
    for (;;) {
        const std::uint64_t bytes = nextKeyBytes(table, text, cursor);
        for (int k = 7; k >= 0; --k) {
            const auto byte = static_cast<char>((bytes >> (8 * k)) & 0xFF);
            if (byte == 0) return key;
            key.push_back(byte);
        }
    }
}

void sortByGermanText(std::span<SortEntry> entries, const ColumnTexts& texts, bool descending) {
    TextSort(entries, texts, descending).run();
}
