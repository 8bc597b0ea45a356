/*
 * Checks that numbers in German notation are read and shown without changing their value. Typed
 * texts go through the decimal and integer parsers, which refuse what is ambiguous or out of
 * range. Formatted values are compared with fixed texts and read back, and a large generated set
 * compares germanDecimalChars() with a plain std::to_chars version.
 */
#include "formats/german_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(GermanNumbers, DecimalEntriesAreTakenAsMeantOrRefused) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // A single point followed by exactly three digits is ambiguous and refused. Two points, as in
    // 1.234.567, can only be grouping, and 1234.56 can only be a decimal point because a group has
    // three digits.
    const Case cases[] = {
        {"1234,56", 1234.56},
        {"1.234,56", 1234.56},
        {"1234.56", 1234.56},
        {"-1.234,5", -1234.5},
        {" 39,95 ", 39.95},
        {"+7", 7},
        {",5", 0.5},
        {"12,", 12},
        {"12.5", 12.5},
        {"1.234.567", 1234567},
        {"1.234.567,8", 1234567.8},
        {"0,1", 0.1},
        {"1.234", std::nullopt},  // 1234 or 1.234: refused
        {"1,234.56", std::nullopt},
        {"1.23,4", std::nullopt},
        {"12,3,4", std::nullopt},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {",", std::nullopt},
        {"1e5", std::nullopt},
        {"Akku 18 V", std::nullopt},
        {"1 234", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto value = parseGermanDecimal(QString::fromLatin1(c.text));
        EXPECT_EQ(value.has_value(), c.value.has_value()) << c.text;
        // Both sides must hold a value before they are dereferenced; a mismatch in presence has
        // already failed above.
        if (value && c.value) {
            EXPECT_DOUBLE_EQ(*value, *c.value) << c.text;
        }
    }
}

TEST(GermanNumbers, WholeNumbersWithinSixtyFourBits) {
    EXPECT_EQ(parseGermanInteger(u"42"), 42);
    EXPECT_EQ(parseGermanInteger(u" -7 "), -7);
    // Both ends of the 64-bit range are accepted, and one past the upper end is refused below
    // rather than wrapped.
    EXPECT_EQ(parseGermanInteger(u"+9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(parseGermanInteger(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    for (const char16_t* refused : {u"9223372036854775808", u"1.234", u"12,5", u"", u"x1"})
        EXPECT_FALSE(parseGermanInteger(refused)) << QString::fromUtf16(refused).toStdString();
}

// Shown with a decimal comma, never more or fewer digits than the value needs to read back.
TEST(GermanNumbers, DecimalsShowInTheShortestFormThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {129.9, "129,9"},
        {12.5, "12,5"},
        {0.0, "0"},
        {-0.25, "-0,25"},
        {1234567, "1234567"},
        {1e300, "1e+300"},
        {1e6, "1000000"},
        {0.0001, "0,0001"},
        {1e-7, "1e-07"},
        {1e16, "1e+16"},
        {1234567890123456.5, "1234567890123456,5"},
        {-0.0, "-0"},
        {0.1 + 0.2, "0,30000000000000004"},
    };
    for (const Case& c : cases) {
        const QString text = formatGermanDecimal(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // Texts with an exponent are left out because parseGermanDecimal() refuses them, as it
        // does 1e5. The others must read back to exactly the same double, not merely a near one.
        if (!text.contains(QLatin1Char('e'))) {
            EXPECT_EQ(parseGermanDecimal(text), c.value);
        }
    }
}

// The short way for exact decimals against the general shortest form, for every scale, sign and
// size up to the largest it takes, and the reals just beside them.
TEST(GermanNumbers, ExactDecimalsShowAsTheShortestFormSaysToo) {
    // The reference to compare with. Left to itself, std::to_chars picks the shorter notation and
    // writes 1000000 as 1e+06, so fixed notation is forced for zero and for sizes from 1e-5 up to,
    // but not including, 1e16.
    const auto general = [](double value) {
        char buffer[kGermanDecimalCapacity];
        const double size = std::fabs(value);
        const bool plain = size == 0 || (size >= 1e-5 && size < 1e16);
        const auto end =
            plain
                ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr
                : std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        std::string text(buffer, end);
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::vector<double> values;
    // Each draw is divided by 1, 10, 100 or 1000: 12345 with k = 2 becomes 123.45. It goes in with
    // its negative and its two neighbouring doubles, which need many more digits. A draw of 0 has
    // neighbours so small that they take the exponent form. In all 4 * 16 * 300 * 4 = 76800
    // values.
    for (int k = 0; k < 4; ++k) {
        for (int digits = 1; digits <= 16; ++digits) {
            for (int n = 0; n < 300; ++n) {
                const auto limit = static_cast<std::uint64_t>(std::pow(10.0, digits));
                const auto m = static_cast<double>(random() % limit);
                const double value = m / std::pow(10.0, k);
                values.insert(values.end(), {value, -value, std::nextafter(value, 1e300),
                                             std::nextafter(value, -1e300)});
            }
        }
    }
    for (const double value : values) {
        char buffer[kGermanDecimalCapacity];
        const std::string shown(buffer,
                                static_cast<std::size_t>(germanDecimalChars(value, buffer)));
        // Stops at the first difference, since one mistake could otherwise be reported thousands
        // of times.
        ASSERT_EQ(shown, general(value)) << value;
    }
}

}  // namespace
