#include "text/search_text.h"

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The folded forms of the code points below this, made once; others are folded as they come.
constexpr char32_t kTabled = 0x250;

struct Folding {
    char bytes[6] = {};
    unsigned char size = 0;
};

void appendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One code point's folded form: its base letter (the first of its canonical decomposition) in
// case-folded form, with the letters that German spells out written out.
std::string foldCodePoint(char32_t code) {
    switch (code) {
        case 0xDF:  // ß
        case 0x1E9E:
            return "ss";
        case 0xC6:  // Æ
        case 0xE6:
            return "ae";
        case 0x152:  // Œ
        case 0x153:
            return "oe";
        case 0xD8:  // Ø
        case 0xF8:
            return "o";
        case 0x110:  // Đ
        case 0x111:
            return "d";
        case 0x141:  // Ł
        case 0x142:
            return "l";
        case 0xDE:  // Þ
        case 0xFE:
            return "th";
        default:
            break;
    }
    char32_t base = code;
    if (QChar::decompositionTag(code) == QChar::Canonical) {
        const QString parts = QChar::decomposition(code);
        if (!parts.isEmpty()) base = parts.toUcs4().front();
    }
    std::string out;
    appendUtf8(QChar::toCaseFolded(base), out);
    return out;
}

const std::array<Folding, kTabled>& foldingTable() {
    static const std::array<Folding, kTabled> table = [] {
        std::array<Folding, kTabled> made{};
        for (char32_t code = 0; code < kTabled; ++code) {
            const std::string form =
                code < 0x80
                    ? std::string(1, static_cast<char>(
                                         code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code))
                    : foldCodePoint(code);
            made[code].size = static_cast<unsigned char>(form.size());
            form.copy(made[code].bytes, form.size());
        }
        return made;
    }();
    return table;
}

// The code point at `at` and the bytes it takes; an invalid byte is taken alone (code 0xFFFFFFFF).
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (need == 0 || at + need > text.size()) {
        length = 1;
        return 0xFFFFFFFF;
    }
    char32_t code = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < need; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFFFFFF;
        }
        code = (code << 6) | (byte(k) & 0x3F);
    }
    length = need;
    return code;
}

bool isAscii(std::string_view text) {
    std::size_t at = 0;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        if (word & kHighBits) return false;
    }
    for (; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
    }
    return true;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

void appendFolded(std::string_view utf8, std::string& out) {
    const auto& table = foldingTable();
    // Written through a pointer into room made once: a folded character takes at most one and a
    // half times its bytes, except the rare ones folded by Qt, which append on their own.
    std::size_t written = out.size();
    out.resize(written + 2 * utf8.size());
    char* to = out.data() + written;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte < 0x80) {
            *to++ = lowerAscii(static_cast<char>(byte));
            ++at;
            continue;
        }
        std::size_t length = 1;
        const char32_t code = decode(utf8, at, length);
        if (code < kTabled) {
            std::memcpy(to, table[code].bytes, table[code].size);
            to += table[code].size;
        } else if (code == 0xFFFFFFFF) {
            *to++ = utf8[at];
        } else {
            const std::string form = foldCodePoint(code);
            written = static_cast<std::size_t>(to - out.data());
            out.resize(written);
            out += form;
            written = out.size();
            out.resize(written + 2 * (utf8.size() - at));
            to = out.data() + written;
        }
        at += length;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

std::string folded(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    appendFolded(utf8, out);
    return out;
}

SearchText::SearchText(std::string_view utf8)
    : needle_(folded(utf8)), asciiNeedle_(isAscii(needle_)) {
    // Of the signs, only ';' and '`' are the folded form of another character (U+037E, U+1FEF).
    foldFree_ = asciiNeedle_ && std::none_of(needle_.begin(), needle_.end(), [](char c) {
                    return (c >= 'a' && c <= 'z') || c == ';' || c == '`';
                });
}

bool SearchText::findAscii(std::string_view text) const {
    const char first = needle_.front();
    const char upper =
        first >= 'a' && first <= 'z' ? static_cast<char>(first - ('a' - 'A')) : first;
    const std::size_t rest = needle_.size() - 1;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (static_cast<std::size_t>(end - at) > rest) {
        const std::size_t room = static_cast<std::size_t>(end - at) - rest;
        // The next place where the first letter stands, in either case.
        const auto* lower = static_cast<const char*>(std::memchr(at, first, room));
        const auto* capital =
            upper == first ? nullptr : static_cast<const char*>(std::memchr(at, upper, room));
        const char* candidate = !lower ? capital : !capital ? lower : std::min(lower, capital);
        if (!candidate) return false;
        std::size_t k = 1;
        while (k <= rest && lowerAscii(candidate[k]) == needle_[k])
            ++k;
        if (k > rest) return true;
        at = candidate + 1;
    }
    return false;
}

bool SearchText::mayBeIn(std::string_view bytes) const {
    if (needle_.empty()) return true;
    if (foldFree_ || (asciiNeedle_ && isAscii(bytes))) return findAscii(bytes);
    // Folded at once: the bytes between the texts fold to something of their own and can only add
    // places to look at closer. They never take a text's first bytes into a character of theirs:
    // a sequence goes on only with continuation bytes, and no text starts with one.
    thread_local std::string scratch;
    scratch.clear();
    appendFolded(bytes, scratch);
    return scratch.find(needle_) != std::string::npos;
}

bool SearchText::consistsOf(std::string_view characters) const {
    return std::all_of(needle_.begin(), needle_.end(), [characters](char c) {
        return characters.find(c) != std::string_view::npos;
    });
}

bool SearchText::foundIn(std::string_view utf8) const {
    if (needle_.empty()) return true;
    if (utf8.size() < needle_.size() / 2) return false;  // folding at most doubles a text
    if (foldFree_ || (asciiNeedle_ && isAscii(utf8))) return findAscii(utf8);
    // One buffer per thread keeps the question free of allocations over many cells.
    thread_local std::string scratch;
    scratch.clear();
    appendFolded(utf8, scratch);
    return scratch.find(needle_) != std::string::npos;
}
