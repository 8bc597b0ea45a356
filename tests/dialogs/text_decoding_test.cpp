#include "dialogs/text_decoding.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <ios>
#include <vector>

namespace {

struct LinesCase {
    const char* name;
    QByteArray bytes;
    QString text;
};

TEST(TextFileDecodingTest, SplitsLines) {
    const std::vector<LinesCase> cases = {
        {"CR LF", QByteArray("a\r\nb"), QStringLiteral("a\nb\n")},
        {"LF at the end gives no extra line", QByteArray("a\nb\n"), QStringLiteral("a\nb\n")},
        {"lone CR", QByteArray("a\rb"), QStringLiteral("a\nb\n")},
        {"lone CR at the end", QByteArray("a\r"), QStringLiteral("a\n")},
        {"zero byte", QByteArray("a\0b", 3), QStringLiteral("a\nb\n")},
        {"only a line feed", QByteArray("\n"), QStringLiteral("\n")},
        {"empty", QByteArray(), QString()},
        {"empty lines", QByteArray("\r\n\r\n"), QStringLiteral("\n\n")},
        {"CR before CR LF", QByteArray("\r\r\n"), QStringLiteral("\n\n")},
        {"LF CR is two breaks", QByteArray("\n\r"), QStringLiteral("\n\n")},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTextLines(c.bytes), c.text);
    }
}

TEST(TextFileDecodingTest, RecognisesTheEncoding) {
    const std::vector<LinesCase> cases = {
        // UTF-8 without a mark.
        {"umlauts",
         QByteArray("Gr\xC3\xBC\xC3\x9F"
                    "e"),
         QStringLiteral("Grüße\n")},
        {"four-byte sequence", QByteArray("\xF0\x9F\x98\x80"), QStringLiteral("😀\n")},
        {"no-break space kept", QByteArray("1\xC2\xA0kg"), QStringLiteral("1\u00A0kg\n")},
        // With a UTF-8 mark: the mark goes, a second one is text, and errors cannot change the
        // encoding the file names.
        {"UTF-8 mark dropped",
         QByteArray("\xEF\xBB\xBF"
                    "abc\r\n"),
         QStringLiteral("abc\n")},
        {"only the first mark goes",
         QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                    "a"),
         QStringLiteral("\uFEFFa\n")},
        {"invalid byte after a UTF-8 mark", QByteArray("\xEF\xBB\xBFGr\xFC"),
         QStringLiteral("Gr\uFFFD\n")},
        // Not valid UTF-8: Windows-1252.
        {"Windows-1252 umlauts with CR LF", QByteArray("Gr\xFC\xDF\r\n"), QStringLiteral("Grüß\n")},
        {"euro sign", QByteArray("5 \x80"), QStringLiteral("5 €\n")},
        {"quotes and dashes", QByteArray("\x84Zitat\x93 \x96 \x85"),
         QStringLiteral("„Zitat“ – …\n")},
        {"unassigned bytes keep their Latin-1 value", QByteArray("\x81\x8D\x8F\x90\x9D"),
         QStringLiteral("\u0081\u008D\u008F\u0090\u009D\n")},
        {"bytes that cannot begin UTF-8", QByteArray("\xC0\xC1\xF5\xFF"), QStringLiteral("ÀÁõÿ\n")},
        {"valid UTF-8 and one invalid byte: the whole file is Windows-1252",
         QByteArray("M\xC3\xBCnchen\r\nK\xF6ln"), QStringLiteral("MÃ¼nchen\nKöln\n")},
        {"sequence cut by the end", QByteArray("a\xE2\x82"), QStringLiteral("aâ‚\n")},
        {"sequence cut by a line end", QByteArray("\xE2\x82\nb"), QStringLiteral("â‚\nb\n")},
        {"overlong", QByteArray("\xE0\x80\x80"), QStringLiteral("à€€\n")},
        {"encoded surrogate", QByteArray("\xED\xA0\x80"), QStringLiteral("í\u00A0€\n")},
        {"above U+10FFFF", QByteArray("\xF4\x90\x80\x80"), QStringLiteral("ô\u0090€€\n")},
        {"zero byte in Windows-1252", QByteArray("\xFC\0b", 3), QStringLiteral("ü\nb\n")},
        // UTF-16 with a mark: line ends and the zero unit as in every file.
        {"UTF-16LE", QByteArray("\xFF\xFEG\0r\0\xFC\0\xDF\0\r\0\n\0x\0\xAC\x20", 18),
         QStringLiteral("Grüß\nx€\n")},
        {"UTF-16BE", QByteArray("\xFE\xFF\0G\0r\0\xFC\0\xDF\0\r\0\n\0x\x20\xAC", 18),
         QStringLiteral("Grüß\nx€\n")},
        {"UTF-16LE surrogate pair and lone CR", QByteArray("\xFF\xFE\x3D\xD8\x00\xDE\r\0a\0", 10),
         QStringLiteral("😀\na\n")},
        {"UTF-16 zero unit ends a line",
         QByteArray("\xFF\xFE"
                    "a\0\0\0b\0",
                    8),
         QStringLiteral("a\nb\n")},
        {"UTF-16 odd last byte",
         QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         QStringLiteral("a\uFFFD\n")},
        {"UTF-16 mark alone", QByteArray("\xFF\xFE"), QString()},
        // UTF-32 with a mark. FF FE 00 00 could also be UTF-16 LE starting with a zero unit, but no
        // text file starts with an empty line ended by a zero; its mark names UTF-32 LE.
        {"UTF-32LE", QByteArray("\xFF\xFE\0\0G\0\0\0\xFC\0\0\0\r\0\0\0\n\0\0\0\0\xF6\x01\0", 24),
         QStringLiteral("Gü\n😀\n")},
        {"UTF-32BE", QByteArray("\0\0\xFE\xFF\0\0\0G\0\0\0\xFC\0\0\0\r\0\x01\xF6\0", 20),
         QStringLiteral("Gü\n😀\n")},
        {"UTF-32LE mark alone", QByteArray("\xFF\xFE\0\0", 4), QString()},
        {"UTF-32 zero unit ends a line", QByteArray("\xFF\xFE\0\0a\0\0\0\0\0\0\0b\0\0\0", 16),
         QStringLiteral("a\nb\n")},
        {"UTF-32 cut inside a unit", QByteArray("\xFF\xFE\0\0a\0\0\0b\0", 10),
         QStringLiteral("a\uFFFD\n")},
        {"UTF-16 mark and a unit with a zero low byte", QByteArray("\xFF\xFE\0\x01", 4),
         QStringLiteral("\u0100\n")},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTextLines(c.bytes), c.text);
    }
}

// The table Windows-1252 was read with before Qt's converter: Latin-1 but for 0x80 to 0x9F, where
// the five unassigned bytes keep their Latin-1 value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t windows1252(int byte) {
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte);
}

// Every byte alone, then all of them in one text, so that no converter state carries a byte away.
TEST(TextFileDecodingTest, Windows1252MatchesTheTableForEveryByte) {
    QByteArray all;
    QString expected;
    for (int byte = 0; byte < 256; ++byte) {
        const QString one = decodeWindows1252(QByteArray(1, char(byte)));
        ASSERT_EQ(one.size(), 1) << "byte 0x" << std::hex << byte;
        EXPECT_EQ(one[0].unicode(), windows1252(byte)) << "byte 0x" << std::hex << byte;
        all += char(byte);
        expected += QChar(windows1252(byte));
    }
    EXPECT_EQ(decodeWindows1252(all), expected);
}

}  // namespace
