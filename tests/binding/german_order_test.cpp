/*
 * Compares the order given by germanSortKey with that of Qt's German collator, pair by pair. The
 * fixture holds the collator, works out what it says about the letters alone, and records a
 * failure wherever the sign of the key comparison differs. Three tests feed it pairs: chosen
 * texts, Latin characters with punctuation, and random texts. The last two use the shared failure
 * count to stop early.
 */
#include "binding/german_order.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <random>
#include <utility>

namespace {

// The German order of texts against Qt's German collator. The collator compares letters first and
// accents and case only where the letters are equal; germanSortKey is that first comparison.
class GermanOrder : public ::testing::Test {
  protected:
    GermanOrder() : collator_(QLocale(QLocale::German, QLocale::Germany)) {
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
    }

    // Texts equal in their letters are decided by what follows them, whatever their accents.
    bool collatorSeesEqualLetters(const QString& a, const QString& b) const {
        // Example: for "Ä" and "A" the collator puts "Ä0" before "A1" and "Ä1" after "A0", so the
        // suffix decides and the letters are equal. For "A" and "B", "A1" still comes before "B0",
        // so the result is false.
        for (const auto& [low, high] : {std::pair{u"0", u"1"}, std::pair{u"a", u"b"}}) {
            const QString lower = QString::fromUtf16(low);
            const QString higher = QString::fromUtf16(high);
            if (collator_.compare(a + lower, b + higher) >= 0 ||
                collator_.compare(a + higher, b + lower) <= 0)
                return false;
        }
        return true;
    }

    // Comparison functions promise the sign of their result, not its size, so both sides are
    // reduced to -1, 0 or 1 before they are compared.
    static int sign(int value) { return (value > 0) - (value < 0); }

    void expectCollatorOrder(const QString& a, const QString& b) {
        const int ours = sign(germanSortKey(a.toUtf8().toStdString())
                                  .compare(germanSortKey(b.toUtf8().toStdString())));
        // A pair that differs in accents or case alone must get equal keys, even where the full
        // collator comparison is not 0.
        const int expected = collatorSeesEqualLetters(a, b) ? 0 : sign(collator_.compare(a, b));
        if (ours != expected) {
            ADD_FAILURE() << "\"" << a.toStdString() << "\" against \"" << b.toStdString()
                          << "\": " << ours << ", the collator says " << expected;
            ++failures_;
        }
    }

    QCollator collator_;
    int failures_ = 0;
};

TEST_F(GermanOrder, AgreesWithTheCollatorOnTheCases) {
    const QStringList texts = {
        "",         " ",         "-",      "Ä",        "A",       "a",
        "ä",        "Äpfel",     "Apfel",  "apfel",    "Zebra",   "ß",
        "ss",       "SS",        "s",      "st",       "Straße",  "Strasse",
        "Strassen", "Strand",    "10",     "9",        "a1",      "1a",
        "a-b",      "ab",        "a b",    "Öl",       "Ol",      "Oel",
        "Übel",     "Ufer",      "Ue",     "é",        "e",       "É",
        "Émile",    "emil",      "Müller", "Mueller",  "Muller",  "Mull",
        "(a)",      "a.",        "a,b",    "39,95",    "39.95",   "€5",
        "$5",       "½",         "1/2",    "Æther",    "Aether",  "Œuvre",
        "Øre",      "Ore",       "Łódź",   "Lodz",     "Þorn",    "Zz",
        "ǆ",        "dz",        "ĳ",      "ij",       "…",       "...",
        "„Zitat“",  "\"Zitat\"", "Zitat",  "a\u00ADb", "a\u0308", "e\u0301",
        "Ａ",       "①",         "ẞ",      "α",        "Ω",       "ж",
        "中",       "\t",        "\n",     "a\nb",     "a\tb",    QStringLiteral("x\u0000y"),
    };
    // Both loops run over the whole list, so each pair is tried in both directions and each text
    // against itself.
    for (const QString& a : texts) {
        for (const QString& b : texts)
            expectCollatorOrder(a, b);
    }
}

// Every character of Latin-1 and Latin Extended-A and the punctuation of German texts, against
// every other, alone and before a letter.
TEST_F(GermanOrder, AgreesWithTheCollatorOnEveryLatinCharacter) {
    QStringList characters;
    for (char32_t c = 0x20; c < 0x180; ++c) {
        // Skips the control characters 0x7F to 0x9F.
        if (c >= 0x7F && c < 0xA0) continue;
        characters << QString::fromUcs4(&c, 1);
    }
    for (const char16_t c : u"‐–—‘’‚“”„†‡•…‰‹›€™−⁄") {
        // Iterating over a string literal also visits its terminating zero, which is left out
        // here.
        if (c) characters << QString(QChar(c));
    }
    for (const QString& a : characters) {
        for (const QString& b : characters) {
            expectCollatorOrder(a, b);
            // The suffixes show whether equal letters really leave the decision to what follows:
            // "ä" and "a" tie alone, but "äm" must come after "ae".
            expectCollatorOrder(a + QLatin1Char('m'), b + QLatin1Char('e'));
        }
        // Checked after each full inner loop, so one wrong rule does not flood the output with
        // thousands of failures.
        if (failures_ > 20) return;
    }
}

TEST_F(GermanOrder, AgreesWithTheCollatorOnRandomTexts) {
    const std::u16string alphabet =
        u"aAäÄbcdeEéèfgiIıjlłmnñoOöÖøœpqrsSßtuUüÜvwxyzæþ0123456789 -_.,;:!?'\"()/&%+€$½²ª\u00A0…„“";
    // The fixed seed lets a failing pair appear again in the next run.
    std::mt19937 random(20240517);
    auto text = [&] {
        QString out;
        // Lengths run from 0 to 6, so empty texts occur too.
        const int length = static_cast<int>(random() % 7);
        for (int k = 0; k < length; ++k)
            out += QChar(alphabet[random() % alphabet.size()]);
        return out;
    };
    for (int k = 0; k < 20000 && failures_ <= 20; ++k) {
        // Half of the pairs share a beginning, so that later characters decide too.
        const QString a = text();
        // For even k the shared part is 0 to a.size() characters long. The added 1 allows the
        // whole of a to be taken and avoids a modulo by zero when a is empty.
        const QString b = k % 2 ? text() : a.left(random() % (a.size() + 1)) + text();
        expectCollatorOrder(a, b);
    }
}

}  // namespace
