#include "text/german_order.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <QString>
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/grid/cell_store.h"

namespace {

// ICU's German collator at tertiary strength, asked directly: the order every test here holds the
// program's order to. Texts go to it as UTF-16 converted by Qt, not by the code under test.
class Collator {
  public:
    Collator() {
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open("de", &status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        ucol_setStrength(collator_, UCOL_TERTIARY);
    }
    ~Collator() { ucol_close(collator_); }
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    // -1, 0 or 1.
    int compare(const std::string& a, const std::string& b) const {
        const QString textA = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
        const QString textB = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
        return ucol_strcoll(collator_, reinterpret_cast<const UChar*>(textA.utf16()),
                            static_cast<int32_t>(textA.size()),
                            reinterpret_cast<const UChar*>(textB.utf16()),
                            static_cast<int32_t>(textB.size()));
    }

    // ICU's sort key without its final 0.
    std::string key(const std::string& text) const {
        const QString utf16 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        const auto* units = reinterpret_cast<const UChar*>(utf16.utf16());
        const auto length = static_cast<int32_t>(utf16.size());
        std::string key(
            static_cast<std::size_t>(ucol_getSortKey(collator_, units, length, nullptr, 0)), '\0');
        ucol_getSortKey(collator_, units, length, reinterpret_cast<uint8_t*>(key.data()),
                        static_cast<int32_t>(key.size()));
        key.pop_back();
        return key;
    }

  private:
    UCollator* collator_ = nullptr;
};

int sign(int value) { return (value > 0) - (value < 0); }

std::string utf8(char32_t c) { return QString::fromUcs4(&c, 1).toStdString(); }

const std::string kLong(40, 'x');

// Letters with and without accents and in both cases, ß and ss, digits, punctuation, spaces,
// control characters, letters of other scripts, combining sequences and their precomposed
// forms, and texts whose keys differ only after their first sixteen bytes.
const std::vector<std::string> kCases = {
    "",
    " ",
    "-",
    "Ä",
    "A",
    "a",
    "ä",
    "Äpfel",
    "Apfel",
    "apfel",
    "äpfel",
    "APFEL",
    "Apfelbaum",
    "Zebra",
    "ß",
    "ss",
    "SS",
    "ẞ",
    "s",
    "st",
    "Straße",
    "Strasse",
    "STRASSE",
    "straße",
    "Strassen",
    "Strand",
    "10",
    "9",
    "09",
    "a1",
    "1a",
    "a-b",
    "ab",
    "a b",
    "a  b",
    "a\u00A0b",
    "a\u00ADb",
    "Öl",
    "Ol",
    "Oel",
    "Übel",
    "Ufer",
    "Ue",
    "é",
    "e",
    "É",
    "E",
    "è",
    "ê",
    "e\u0301",
    "E\u0301",
    "Émile",
    "emil",
    "Müller",
    "Mueller",
    "Muller",
    "Mull",
    "MÜLLER",
    "Mu\u0308ller",
    "(a)",
    "a.",
    "a,b",
    "39,95",
    "39.95",
    "€5",
    "$5",
    "½",
    "1/2",
    "Æther",
    "Aether",
    "æther",
    "Œuvre",
    "Øre",
    "Ore",
    "Łódź",
    "Lodz",
    "Þorn",
    "Zz",
    "ǆ",
    "dz",
    "ĳ",
    "ij",
    "…",
    "...",
    "„Zitat“",
    "\"Zitat\"",
    "Zitat",
    "Ａ",
    "①",
    "α",
    "Α",
    "ά",
    "Ω",
    "ω",
    "ж",
    "Ж",
    "жук",
    "Жук",
    "中",
    "中文",
    "日本",
    "😀",
    "😀a",
    "a😀",
    "\t",
    "\n",
    "\x01",
    "a\nb",
    "a\tb",
    std::string("x\0y", 3),
    "xy",
    "l·l",
    "L·l",
    "ll",
    "·",
    "Schraubendreher-Satz 12-teilig Profi",
    "Schraubendreher-Satz 12-teilig profi",
    "Schraubendreher-Satz 12-teilig Pröfi",
    "Schraubendreher-Satz 12-teilig Profis",
    "Schraubendreher-Satz 12-teilig Profi ",
    "Schraubendreher-Satz 12-teilig Profi\u00A0",
    "Schraubendreher-Satz 12-teilig Profi\u0301",
    "Gießkanne 10 l verzinkt",
    "Giesskanne 10 l verzinkt",
    "GIESSKANNE 10 L VERZINKT",
    kLong + "a",
    kLong + "A",
    kLong + "ä",
    kLong + "b",
    kLong + "α",
    kLong,
};

// Pieces of random texts: the characters of German texts and more of Latin-1 and Latin
// Extended-A, punctuation, and when wanted characters of other scripts, combining marks,
// contractions and characters that weigh nothing.
std::vector<std::string> pieces(bool otherScripts) {
    std::vector<std::string> out;
    for (const char* piece :
         {"a", "A", "ä", "Ä", "b", "c",      "C",      "d", "e",  "E", "é", "è", "É", "f", "g",
          "i", "I", "ı", "j", "l", "L",      "ł",      "m", "n",  "ñ", "o", "O", "ö", "Ö", "ø",
          "œ", "p", "q", "r", "s", "S",      "ß",      "t", "u",  "U", "ü", "Ü", "v", "w", "x",
          "y", "z", "Z", "æ", "þ", "ð",      "ŉ",      "ĳ", "0",  "1", "2", "9", " ", " ", "-",
          "_", ".", ",", ";", ":", "!",      "?",      "'", "\"", "(", ")", "/", "&", "%", "+",
          "€", "$", "½", "²", "ª", "\u00A0", "\u00AD", "…", "„",  "“", "–", "‰", "\t"}) {
        out.emplace_back(piece);
    }
    if (otherScripts) {
        for (const char* piece :
             {"α",  "Α",      "ά",    "ω",  "ж",  "Ж",      "ё",      "и\u0306", "й",       "中",
              "文", "日",     "本",   "あ", "カ", "ー",     "한",     "국",      "ا",       "ب",
              "א",  "ก",      "เ",    "😀",  "🎉",  "\u0301", "\u0308", "\u0323",  "e\u0301", "·",
              "l·", "\u200B", "\x01", "ẞ",  "Ａ", "①",      "™",      "→"}) {
            out.emplace_back(piece);
        }
    }
    return out;
}

std::string randomText(std::mt19937& random, const std::vector<std::string>& from, int longest) {
    std::string text;
    const int length = static_cast<int>(random() % static_cast<unsigned>(longest + 1));
    for (int k = 0; k < length; ++k)
        text += from[random() % from.size()];
    return text;
}

// Pairs of random texts: half of them share a beginning, so that later characters decide too,
// and some differ only in the case of one letter after it.
std::vector<std::pair<std::string, std::string>> randomPairs(std::mt19937& random,
                                                             bool otherScripts, int count) {
    const std::vector<std::string> from = pieces(otherScripts);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int k = 0; k < count; ++k) {
        const std::string a = randomText(random, from, 12);
        std::string b;
        switch (k % 4) {
            case 0:
                b = randomText(random, from, 12);
                break;
            case 1:
            case 2:
                b = a.substr(0, random() % (a.size() + 1));
                // A cut through a character is no UTF-8: cut before it.
                while (!b.empty() && (static_cast<unsigned char>(a[b.size()]) & 0xC0) == 0x80)
                    b.pop_back();
                b += randomText(random, from, 6);
                break;
            default:
                b = a;
                for (char& c : b) {
                    if (c >= 'a' && c <= 'z' && random() % 3 == 0) c = static_cast<char>(c - 32);
                }
        }
        pairs.emplace_back(kLong.substr(0, random() % 30) + a, kLong.substr(0, random() % 30) + b);
    }
    return pairs;
}

class GermanOrder : public ::testing::Test {
  protected:
    void expectOwnKeysOrder(const std::string& a, const std::string& b) {
        const std::optional<std::string> keyA = latinCollationKey(a);
        const std::optional<std::string> keyB = latinCollationKey(b);
        ASSERT_TRUE(keyA && keyB);
        const int ours = sign(keyA->compare(*keyB));
        const int expected = collator_.compare(a, b);
        if (ours != expected) {
            ADD_FAILURE() << "\"" << a << "\" against \"" << b << "\": " << ours << ", ICU says "
                          << expected;
            ++failures_;
        }
    }

    Collator collator_;
    int failures_ = 0;
};

TEST_F(GermanOrder, CollationKeysAreIcusKeys) {
    for (const std::string& text : kCases)
        EXPECT_EQ(germanCollationKey(text), collator_.key(text)) << text;
    // Bytes that are no UTF-8 count as U+FFFD.
    EXPECT_EQ(germanCollationKey("a\xFF"), collator_.key("a\uFFFD"));
}

TEST_F(GermanOrder, OwnKeysCoverLatinTextsOnly) {
    for (const char* covered :
         {"", "Straße", "ÄÖÜäöüß", "Œuvre", "Łódź", "„Zitat“ – „Zitat“…", "€5 ½ ‰", "a\u00ADb",
          "a\u00A0b", "ĳ ŉ ſ", "\t\n\x01", "L", "l", "ll"}) {
        EXPECT_TRUE(latinCollationKey(covered).has_value()) << covered;
    }
    // Other scripts, combining marks, and the middle dot, which makes a contraction with l.
    for (const char* other : {"α", "ж", "中", "😀", "e\u0301", "ẞ", "Ａ", "①", "™", "·", "l·l",
                              "a\xFF", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80"}) {
        EXPECT_FALSE(latinCollationKey(other).has_value()) << other;
    }
}

TEST_F(GermanOrder, OwnKeysOrderAsIcuOnTheCases) {
    std::vector<std::string> covered;
    for (const std::string& text : kCases) {
        if (latinCollationKey(text)) covered.push_back(text);
    }
    ASSERT_GT(covered.size(), 80U);
    for (const std::string& a : covered) {
        for (const std::string& b : covered)
            expectOwnKeysOrder(a, b);
    }
}

// Every covered character against every other, alone and before letters.
TEST_F(GermanOrder, OwnKeysOrderAsIcuOnEveryCoveredCharacter) {
    std::vector<std::string> characters;
    for (char32_t c = 0; c < 0x2100; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        if (latinCollationKey(utf8(c))) characters.push_back(utf8(c));
    }
    // Latin-1 and Latin Extended-A but the middle dot and the combining marks, and most of the
    // punctuation.
    ASSERT_GT(characters.size(), 450U);
    for (const std::string& a : characters) {
        for (const std::string& b : characters) {
            expectOwnKeysOrder(a, b);
            expectOwnKeysOrder(a + "m", b + "e");
            expectOwnKeysOrder("x" + a + "a", "x" + b + "A");
        }
        if (failures_ > 20) return;
    }
}

TEST_F(GermanOrder, OwnKeysOrderAsIcuOnRandomTexts) {
    std::mt19937 random(20240517);
    for (const auto& [a, b] : randomPairs(random, false, 40000)) {
        expectOwnKeysOrder(a, b);
        if (failures_ > 20) return;
    }
}

TEST_F(GermanOrder, CollationKeysOrderAsIcuOnRandomTextsOfManyScripts) {
    std::mt19937 random(77);
    for (const auto& [a, b] : randomPairs(random, true, 20000)) {
        EXPECT_EQ(sign(germanCollationKey(a).compare(germanCollationKey(b))),
                  collator_.compare(a, b))
            << a << " against " << b;
    }
}

// The comparison a file's collation makes agrees with the keys the sort in memory orders by, also
// on bytes that are no UTF-8 and on texts the collation holds equal.
TEST_F(GermanOrder, ComparisonOrdersAsTheCollationKeys) {
    std::vector<std::string> texts(kCases.begin(), kCases.end());
    for (const char* more : {"a\xFF", "a\uFFFD", "\xC3", "Caf\u00E9", "Cafe\u0301", "a\x01b", "ab"})
        texts.emplace_back(more);
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            EXPECT_EQ(sign(compareGerman(a, b)),
                      sign(germanCollationKey(a).compare(germanCollationKey(b))))
                << a << " against " << b;
        }
    }
    std::mt19937 random(4711);
    for (const auto& [a, b] : randomPairs(random, true, 20000)) {
        EXPECT_EQ(sign(compareGerman(a, b)), collator_.compare(a, b)) << a << " against " << b;
    }
}

// The sort itself: texts in a column of a store, sorted as a sort of rows sorts them.
class GermanSort : public ::testing::Test {
  protected:
    // The positions of the texts in their order.
    std::vector<std::uint32_t> sorted(const std::vector<std::string>& texts, bool descending) {
        CellStore cells;
        cells.insertColumn(0);
        for (const std::string& text : texts) {
            const CellValue cell(std::string_view{text});
            cells.appendRow(std::span<const CellValue>(&cell, 1));
        }
        std::vector<SortEntry> entries(texts.size());
        for (std::uint32_t position = 0; position < texts.size(); ++position)
            entries[position] = {0, 0, 0, position};
        sortByGermanText(entries, ColumnTexts{cells, 0, {}}, descending);
        std::vector<std::uint32_t> positions;
        for (const SortEntry& entry : entries)
            positions.push_back(entry.position);
        return positions;
    }

    // Sorts both ways: each text in ICU's order, equal texts by position.
    void expectSortedAsIcu(const std::vector<std::string>& texts) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(descending ? "descending" : "ascending");
            const std::vector<std::uint32_t> positions = sorted(texts, descending);
            ASSERT_EQ(positions.size(), texts.size());
            std::vector<bool> seen(texts.size());
            for (const std::uint32_t position : positions) {
                ASSERT_LT(position, texts.size());
                ASSERT_FALSE(seen[position]);
                seen[position] = true;
            }
            int failures = 0;
            for (std::size_t k = 1; k < positions.size() && failures < 10; ++k) {
                const std::string& before = texts[positions[k - 1]];
                const std::string& after = texts[positions[k]];
                const int order = collator_.compare(before, after) * (descending ? -1 : 1);
                if (order > 0 || (order == 0 && positions[k - 1] > positions[k])) {
                    ADD_FAILURE() << "at " << k << ": \"" << before << "\" (" << positions[k - 1]
                                  << ") before \"" << after << "\" (" << positions[k] << ")";
                    ++failures;
                }
            }
        }
    }

    static std::vector<std::string> drawn(std::mt19937& random,
                                          const std::vector<std::string>& from, std::size_t count) {
        std::vector<std::string> texts;
        for (std::size_t k = 0; k < count; ++k)
            texts.push_back(from[random() % from.size()]);
        return texts;
    }

    static std::vector<std::string> randomTexts(std::mt19937& random, bool otherScripts,
                                                std::size_t count, int longest) {
        const std::vector<std::string> from = pieces(otherScripts);
        std::vector<std::string> texts;
        for (std::size_t k = 0; k < count; ++k) {
            // A few beginnings, so that groups of texts share their first sixteen bytes.
            static const char* const kBeginnings[] = {"", "Schraubendreher-Satz ",
                                                      "https://www.example.de/", "Ärmel "};
            texts.push_back(kBeginnings[random() % 4] + randomText(random, from, longest));
        }
        return texts;
    }

    Collator collator_;
};

TEST_F(GermanSort, SortsTheCasesAsIcu) {
    std::vector<std::string> texts = kCases;
    texts.insert(texts.end(), kCases.begin(), kCases.end());
    std::mt19937 random(3);
    std::shuffle(texts.begin(), texts.end(), random);
    expectSortedAsIcu(texts);
}

TEST_F(GermanSort, SortsTheLatinCasesAsIcu) {
    std::vector<std::string> texts;
    for (const std::string& text : kCases) {
        if (latinCollationKey(text)) texts.insert(texts.end(), 3, text);
    }
    std::mt19937 random(4);
    std::shuffle(texts.begin(), texts.end(), random);
    expectSortedAsIcu(texts);
}

// Few different texts, many times each: sorted by the different texts.
TEST_F(GermanSort, SortsFewDifferentTextsAsIcu) {
    for (const bool otherScripts : {false, true}) {
        SCOPED_TRACE(otherScripts ? "many scripts" : "Latin");
        std::mt19937 random(otherScripts ? 11 : 12);
        const std::vector<std::string> different = randomTexts(random, otherScripts, 3000, 10);
        expectSortedAsIcu(drawn(random, different, 150000));
    }
}

// Texts mostly different from each other: sorted by sixteen bytes of key at a time, or ICU's
// whole keys, or by comparing.
TEST_F(GermanSort, SortsManyDifferentTextsAsIcu) {
    for (const bool otherScripts : {false, true}) {
        SCOPED_TRACE(otherScripts ? "many scripts" : "Latin");
        std::mt19937 random(otherScripts ? 21 : 22);
        expectSortedAsIcu(randomTexts(random, otherScripts, 150000, 14));
        expectSortedAsIcu(randomTexts(random, otherScripts, 5000, 14));
    }
}

// Long texts of other scripts that differ only at their end: their whole keys take more memory
// than the sort may take, so that they are compared.
TEST_F(GermanSort, SortsLongTextsOfOtherScriptsAsIcu) {
    std::mt19937 random(31);
    std::string beginning;
    for (int k = 0; k < 400; ++k)
        beginning += k % 2 ? "Ωμέγα " : "жук ";
    const std::vector<std::string> from = pieces(true);
    std::vector<std::string> texts;
    for (int k = 0; k < 2500; ++k)
        texts.push_back(beginning + randomText(random, from, 3));
    expectSortedAsIcu(texts);
}

TEST_F(GermanSort, EqualTextsStandTogetherInPositionOrder) {
    // "apfel", "Apfel" and "Äpfel" are three values; "Cafe\u0301" and "Café" are one.
    const std::vector<std::string> texts = {"Apfel", "Café",  "apfel", "Äpfel",      "Apfel",
                                            "apfel", "Äpfel", "Apfel", "Cafe\u0301", "Café"};
    ASSERT_EQ(collator_.compare("apfel", "Apfel"), -1);
    ASSERT_EQ(collator_.compare("Apfel", "Äpfel"), -1);
    ASSERT_EQ(collator_.compare("Café", "Cafe\u0301"), 0);
    EXPECT_EQ(sorted(texts, false), (std::vector<std::uint32_t>{2, 5, 0, 4, 7, 3, 6, 1, 8, 9}));
    EXPECT_EQ(sorted(texts, true), (std::vector<std::uint32_t>{1, 8, 9, 3, 6, 0, 4, 7, 2, 5}));
    expectSortedAsIcu(texts);
}

}  // namespace
