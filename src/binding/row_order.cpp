#include "binding/row_order.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "binding/dates.h"
#include "binding/grid_table.h"
#include "binding/record_key.h"
#include "platform/grid/grid_model.h"

namespace {

// ---------------------------------------------------------------------------------------------
// German order of texts. Every character gives a few weight bytes; a text's key is the weights
// of its characters in a row, and keys compare byte by byte. 0 never occurs inside a key, so a
// key padded with zeros still ends before every longer key it begins.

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
// Texts are ordered by their first 128 MiB, which keeps the cursor in 32 bits.
constexpr std::size_t kLongestOrderedText = (std::size_t{1} << 27) - 1;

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

// ---------------------------------------------------------------------------------------------
// What the sort orders: sixteen bytes of key, and the row's place in ID order for equal keys.

struct Entry {
    std::uint64_t high;
    std::uint64_t low;
    KeyCursor cursor;        // texts: where their key goes on
    std::uint32_t position;  // in ID order
};
static_assert(sizeof(Entry) == 24);

bool byKeyAndPosition(const Entry& a, const Entry& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.position < b.position;
}

bool sameKey(const Entry& a, const Entry& b) { return a.high == b.high && a.low == b.low; }

constexpr std::size_t kReadAhead = 16;

// Orders entries that stand in position order by their texts: by the first sixteen bytes of
// their keys, then each group of equal bytes by the next sixteen, until the keys end or differ.
// Keys are made only as far as they are needed, and a group whose bytes are all equal needs no
// sort, so a column of a few repeated values costs little more than one pass.
template <typename TextOf, typename Prefetch>
void sortByText(std::span<Entry> entries, const TextOf& textOf, const Prefetch& prefetch,
                bool descending) {
    const WeightTable& table = WeightTable::instance();
    const std::uint64_t flip = descending ? ~std::uint64_t{0} : 0;
    // Bytes whose last is 0 hold the end of their key.
    auto ended = [flip](const Entry& entry) { return ((entry.low ^ flip) & 0xFF) == 0; };
    for (Entry& entry : entries)
        entry.cursor = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> groups{
        {0, static_cast<std::uint32_t>(entries.size())}};
    while (!groups.empty()) {
        const auto [begin, end] = groups.back();
        groups.pop_back();
        if (end - begin < 2) continue;
        bool differentBytes = false;
        for (;;) {
            bool same = true;
            for (std::size_t i = begin; i < end; ++i) {
                // The rows of a group lie apart in memory: asking for them ahead lets the waits
                // for memory overlap.
                if (i + kReadAhead < end) prefetch(entries[i + kReadAhead].position);
                Entry& entry = entries[i];
                const std::string_view text = textOf(entry.position);
                entry.high = nextKeyBytes(table, text, entry.cursor) ^ flip;
                entry.low = nextKeyBytes(table, text, entry.cursor) ^ flip;
                same = same && sameKey(entry, entries[begin]);
            }
            if (same) {
                if (ended(entries[begin])) break;
                // Texts equal byte for byte are equal to the end: a column of one long value
                // repeated is not walked through sixteen bytes at a time.
                if (!differentBytes) {
                    const std::string_view first = textOf(entries[begin].position);
                    differentBytes = std::any_of(
                        entries.begin() + begin + 1, entries.begin() + end,
                        [&](const Entry& entry) { return textOf(entry.position) != first; });
                    if (!differentBytes) break;
                }
                continue;
            }
            std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                      entries.begin() + static_cast<std::ptrdiff_t>(end), byKeyAndPosition);
            for (std::uint32_t run = begin; run < end;) {
                std::uint32_t runEnd = run + 1;
                while (runEnd < end && sameKey(entries[runEnd], entries[run]))
                    ++runEnd;
                if (runEnd - run > 1 && !ended(entries[run])) groups.emplace_back(run, runEnd);
                run = runEnd;
            }
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Numbers and dates by value. The key is the value as a double in an order-keeping form; an
// integer the double cannot hold exactly keeps its difference to that double in the detail, so
// that integers compare exactly and against reals correctly.

constexpr std::uint64_t kEmptyKey = 0;
constexpr std::uint64_t kTextKey = ~std::uint64_t{0};
constexpr std::uint64_t kExact = std::uint64_t{1} << 63;

struct ValueKey {
    std::uint64_t key = kTextKey;
    std::uint64_t detail = 0;
};

std::uint64_t orderOfDouble(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value + 0.0);  // -0 as 0
    // Infinities stay between the empty and the text keys.
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

ValueKey realKey(double value) { return {orderOfDouble(value), kExact}; }

ValueKey integerKey(qint64 value) {
    const double rounded = static_cast<double>(value);
    // Rounding moves an integer by at most 1024; 2^63 itself is one past the largest qint64.
    const qint64 rest = rounded >= 9223372036854775808.0
                            ? value - std::numeric_limits<qint64>::max() - 1
                            : value - static_cast<qint64>(rounded);
    return {orderOfDouble(rounded), kExact + static_cast<std::uint64_t>(rest)};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - at;
}

double readReal(std::string_view digits, bool negative) {
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large is infinite, as SQLite stores it; too small is 0.
        const bool tiny = digits.find("e-") != std::string_view::npos ||
                          digits.find("E-") != std::string_view::npos || digits.front() == '0' ||
                          digits.front() == '.';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

// The value writing the cell would store (numberValue's forms), or none for another text.
std::optional<ValueKey> numberKey(std::string_view text, bool decimalComma) {
    std::string_view body = text;
    const bool negative = !body.empty() && body.front() == '-';
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    if (body.empty()) return std::nullopt;
    if (body == "Inf")
        return realKey(negative ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity());
    const std::size_t whole = digitsAt(body, 0);
    if (whole == body.size()) {
        qint64 value = 0;
        const char* first = text.data() + (text.front() == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
        if (error == std::errc()) return integerKey(value);
        return realKey(readReal(body, negative));
    }
    std::size_t at = whole;
    if (body[at] == '.' || (decimalComma && body[at] == ',')) {
        const bool comma = body[at] == ',';
        const std::size_t fraction = digitsAt(body, at + 1);
        if (whole == 0 && fraction == 0) return std::nullopt;
        at += 1 + fraction;
        if (comma) {
            if (at != body.size()) return std::nullopt;
            std::string point(body);
            point[whole] = '.';
            return realKey(readReal(point, negative));
        }
    } else if (whole == 0) {
        return std::nullopt;
    }
    if (at < body.size() && (body[at] == 'e' || body[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < body.size() && (body[exponent] == '+' || body[exponent] == '-')) ++exponent;
        const std::size_t digits = digitsAt(body, exponent);
        if (digits == 0) return std::nullopt;
        at = exponent + digits;
    }
    if (at != body.size()) return std::nullopt;
    return realKey(readReal(body, negative));
}

// A date cell: dd.MM.yyyy, or the seconds shown for a date outside the calendar's years.
std::optional<ValueKey> dateKey(std::string_view text) {
    // The shape every loaded date has is read here, a good deal faster than through a QString.
    constexpr std::size_t kDateLength = 10;
    if (text.size() == kDateLength && text[2] == '.' && text[5] == '.') {
        int fields[3] = {0, 0, 0};
        bool digits = true;
        for (std::size_t k = 0, field = 0; k < kDateLength; ++k) {
            if (k == 2 || k == 5) {
                ++field;
            } else if (isDigit(text[k])) {
                fields[field] = fields[field] * 10 + (text[k] - '0');
            } else {
                digits = false;
            }
        }
        const std::chrono::year_month_day date{std::chrono::year(fields[2]),
                                               std::chrono::month(static_cast<unsigned>(fields[1])),
                                               std::chrono::day(static_cast<unsigned>(fields[0]))};
        if (digits && fields[2] >= 1 && date.ok()) {
            constexpr qint64 kSecondsPerDay = 86400;
            return integerKey(std::chrono::sys_days(date).time_since_epoch().count() *
                              kSecondsPerDay);
        }
    }
    // Other shapes a user may type (1.2.2020) before the record is read again.
    constexpr std::size_t kLongestDate = 10;
    if (text.size() <= kLongestDate && isDigit(text.front())) {
        char16_t wide[kLongestDate];
        for (std::size_t k = 0; k < text.size(); ++k)
            wide[k] = static_cast<unsigned char>(text[k]);
        const qint64 seconds = textToDate(QString::fromRawData(
            reinterpret_cast<const QChar*>(wide), static_cast<qsizetype>(text.size())));
        if (seconds != kNoDate) return integerKey(seconds);
    }
    return numberKey(text, false);
}

// ---------------------------------------------------------------------------------------------
// ID order, on the keys as the rows store them: the order of RecordKey.

char keyType(std::string_view stored) {
    if (stored.empty()) return static_cast<char>(RecordKey::Type::Null);
    switch (static_cast<RecordKey::Type>(stored.front())) {
        case RecordKey::Type::Integer:
        case RecordKey::Type::Real:
        case RecordKey::Type::Text:
        case RecordKey::Type::Blob:
            return stored.front();
        default:
            return static_cast<char>(RecordKey::Type::Null);
    }
}

std::strong_ordering compareKeys(std::string_view a, std::string_view b) {
    const char type = keyType(a);
    if (type != keyType(b)) return type <=> keyType(b);
    // Text and blob keys compare as their bytes, which saves decoding them into copies.
    if (type == static_cast<char>(RecordKey::Type::Text) ||
        type == static_cast<char>(RecordKey::Type::Blob))
        return a.substr(1).compare(b.substr(1)) <=> 0;
    return RecordKey::decode(a) <=> RecordKey::decode(b);
}

bool isIntegerKey(std::string_view stored) {
    return keyType(stored) == static_cast<char>(RecordKey::Type::Integer);
}

// The rows in the order of their records' IDs; empty when they stand in that order already (rows
// in storage order after a load by ID).
std::vector<std::uint32_t> rowsInIdOrder(const CellStore& cells) {
    const auto count = static_cast<std::uint32_t>(cells.rowCount());
    bool ordered = true;
    bool integers = true;
    std::string_view previous = cells.key(0);
    qint64 previousId = 0;
    integers = isIntegerKey(previous);
    if (integers) previousId = RecordKey::integerOf(previous);
    for (std::uint32_t row = 1; row < count && (ordered || integers); ++row) {
        const std::string_view key = cells.key(static_cast<int>(row));
        if (integers && isIntegerKey(key)) {
            const qint64 id = RecordKey::integerOf(key);
            ordered = ordered && previousId <= id;
            previousId = id;
        } else {
            integers = false;
            ordered = ordered && compareKeys(previous, key) <= 0;
        }
        previous = key;
    }
    if (ordered) return {};
    std::vector<std::uint32_t> rows(count);
    if (integers) {
        std::vector<std::pair<qint64, std::uint32_t>> ids(count);
        for (std::uint32_t row = 0; row < count; ++row)
            ids[row] = {RecordKey::integerOf(cells.key(static_cast<int>(row))), row};
        std::sort(ids.begin(), ids.end());
        for (std::uint32_t k = 0; k < count; ++k)
            rows[k] = ids[k].second;
        return rows;
    }
    std::vector<std::string_view> keys(count);
    for (std::uint32_t row = 0; row < count; ++row) {
        keys[row] = cells.key(static_cast<int>(row));
        rows[row] = row;
    }
    std::sort(rows.begin(), rows.end(), [&keys](std::uint32_t a, std::uint32_t b) {
        const std::strong_ordering order = compareKeys(keys[a], keys[b]);
        return order != 0 ? order < 0 : a < b;
    });
    return rows;
}

bool ordersByValue(GridKind kind) {
    return kind == GridKind::Integer || kind == GridKind::Float || kind == GridKind::Date;
}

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

void sortRows(GridTable& grid, int column, bool descending) {
    if (!grid.model) return;
    GridModel& model = *grid.model;
    const CellStore& cells = model.cells();
    const auto count = static_cast<std::uint32_t>(cells.rowCount());
    if (column < 0 || column >= cells.columnCount() || count < 2) return;
    const GridKind kind = column < static_cast<int>(grid.columns.size()) ? grid.column(column).kind
                                                                         : GridKind::Unknown;

    // One reset for the whole sort. The rows first go into the order their records lie in
    // memory, which is usually ID order too: every pass below then reads memory front to back,
    // several times faster than in the order of an earlier sort.
    const GridModel::BulkChange reset(&model);
    model.cells().orderRowsByStorage();
    const std::vector<std::uint32_t> byId = rowsInIdOrder(cells);
    auto rowAt = [&byId](std::uint32_t position) {
        return byId.empty() ? position : byId[position];
    };
    auto textOf = [&](std::uint32_t position) {
        return cells.utf8(static_cast<int>(rowAt(position)), column).substr(0, kLongestOrderedText);
    };
    auto prefetch = [&](std::uint32_t position) {
        cells.prefetchRow(static_cast<int>(rowAt(position)));
    };

    std::vector<Entry> entries(count);
    if (ordersByValue(kind)) {
        const std::uint64_t flip = descending ? ~std::uint64_t{0} : 0;
        for (std::uint32_t position = 0; position < count; ++position) {
            const std::string_view text = textOf(position);
            ValueKey value{kEmptyKey, 0};
            if (!text.empty()) {
                value = (kind == GridKind::Date ? dateKey(text)
                                                : numberKey(text, kind == GridKind::Float))
                            .value_or(ValueKey{});
            }
            entries[position] = {value.key ^ flip, value.detail ^ flip, 0, position};
        }
        std::sort(entries.begin(), entries.end(), byKeyAndPosition);
        // The texts that are no values stand together, at the end or (descending) the start.
        const std::uint64_t textKey = kTextKey ^ flip;
        auto isValue = [textKey](const Entry& e) { return e.high != textKey; };
        auto first = entries.begin();
        auto last = entries.end();
        if (descending) {
            last = std::find_if(entries.begin(), entries.end(), isValue);
        } else {
            first = std::find_if(entries.rbegin(), entries.rend(), isValue).base();
        }
        sortByText(std::span<Entry>(first, last), textOf, prefetch, descending);
    } else {
        for (std::uint32_t position = 0; position < count; ++position)
            entries[position] = {0, 0, 0, position};
        sortByText(std::span<Entry>(entries), textOf, prefetch, descending);
    }

    std::vector<std::uint32_t> order(count);
    for (std::uint32_t k = 0; k < count; ++k)
        order[k] = rowAt(entries[k].position);
    // The sort's memory goes before the rows move.
    std::vector<Entry>().swap(entries);
    model.cells().reorderRows(order);
}
