#include "formats/german_numbers.h"

#include <QList>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

const QString kGermanDecimalForms = QStringLiteral("1234,56 oder 1.234,56 oder 1234.56");

namespace {

bool allDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

// 1.234.567: a first group of one to three digits, then groups of exactly three.
bool thousandsGroups(QStringView whole) {
    const auto groups = whole.split(QLatin1Char('.'));
    if (groups.size() < 2 || groups.first().size() > 3 || !allDigits(groups.first())) return false;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        if (groups.at(i).size() != 3 || !allDigits(groups.at(i))) return false;
    }
    return true;
}

std::optional<double> readDouble(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    // Beyond the largest double is no number to store.
    if (error == std::errc::result_out_of_range || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Splits off a leading sign; `negative` tells which.
QStringView unsigned_(QStringView text, bool& negative) {
    negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    return text;
}

}  // namespace

std::optional<double> parseGermanDecimal(QStringView text) {
    bool negative = false;
    const QStringView body = unsigned_(text.trimmed(), negative);
    const qsizetype comma = body.indexOf(QLatin1Char(','));
    const qsizetype points = body.count(QLatin1Char('.'));
    QStringView whole = body;
    QStringView fraction;
    if (comma >= 0) {
        // A decimal comma, the points before it (if any) grouping thousands.
        whole = body.left(comma);
        fraction = body.mid(comma + 1);
        if (fraction.contains(QLatin1Char(',')) || fraction.contains(QLatin1Char('.')))
            return std::nullopt;
        if (points > 0 && !thousandsGroups(whole)) return std::nullopt;
    } else if (points == 1) {
        whole = body.left(body.indexOf(QLatin1Char('.')));
        fraction = body.mid(whole.size() + 1);
        // Three digits after a single point read as grouping to a German eye.
        if (fraction.size() == 3 && !whole.isEmpty() && whole.size() <= 3) return std::nullopt;
    } else if (points > 1) {
        if (!thousandsGroups(whole)) return std::nullopt;
    }
    QString digits = whole.toString();
    digits.remove(QLatin1Char('.'));
    if ((!digits.isEmpty() && !allDigits(digits)) || (!fraction.isEmpty() && !allDigits(fraction)))
        return std::nullopt;
    if (digits.isEmpty() && fraction.isEmpty()) return std::nullopt;
    std::string number = negative ? "-" : "";
    number += digits.isEmpty() ? std::string("0") : digits.toStdString();
    if (!fraction.isEmpty()) {
        number += '.';
        number += fraction.toString().toStdString();
    }
    return readDouble(number);
}

std::optional<qint64> parseGermanInteger(QStringView text) {
    const QStringView trimmed = text.trimmed();
    bool negative = false;
    if (!allDigits(unsigned_(trimmed, negative))) return std::nullopt;
    const QByteArray latin = trimmed.toLatin1();
    const char* first = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    qint64 value = 0;
    const auto [end, error] = std::from_chars(first, latin.constData() + latin.size(), value);
    if (error != std::errc() || end != latin.constData() + latin.size()) return std::nullopt;
    return value;
}

namespace {

// A real that an integer m below 10^15 divided by 1, 10, 100 or 1000 gives exactly (most prices
// and amounts) reads back from no shorter form than m's digits with a comma k places from the
// right: a shorter one would be another k that gives the real, or a decimal of as many places,
// which the real's spacing (below 10^-k there) leaves no room for. Written from m directly, it
// takes a third of the time of the general shortest form. Gives 0 for any other real.
int exactDecimalChars(double value, char* out) {
    static constexpr double kPowers[] = {1, 10, 100, 1000};
    static constexpr double kLimit = 1e15;
    if (!(std::fabs(value) < kLimit) || value == 0) return 0;
    for (int k = 0; k < 4; ++k) {
        const double scaled = value * kPowers[k];
        if (!(std::fabs(scaled) < kLimit)) return 0;
        const auto m = static_cast<qint64>(scaled + std::copysign(0.5, scaled));
        if (static_cast<double>(m) / kPowers[k] != value) continue;
        char digits[24];
        const qint64 size = m < 0 ? -m : m;
        const int count = static_cast<int>(std::to_chars(digits, digits + 24, size).ptr - digits);
        char* at = out;
        if (m < 0) *at++ = '-';
        if (count <= k) {
            *at++ = '0';
            *at++ = ',';
            for (int zero = count; zero < k; ++zero)
                *at++ = '0';
            std::memcpy(at, digits, static_cast<std::size_t>(count));
            at += count;
        } else {
            std::memcpy(at, digits, static_cast<std::size_t>(count - k));
            at += count - k;
            if (k > 0) {
                *at++ = ',';
                std::memcpy(at, digits + count - k, static_cast<std::size_t>(k));
                at += k;
            }
        }
        return static_cast<int>(at - out);
    }
    return 0;
}

}  // namespace

int germanDecimalChars(double value, char* out) {
    if (const int exact = exactDecimalChars(value, out)) return exact;
    // Plain digits for the sizes prices and stocks have (1000000, not 1e+06); only what would
    // need a long row of zeros takes an exponent.
    const double size = std::fabs(value);
    const bool plain = size == 0 || (size >= 1e-5 && size < 1e16);
    const auto [end, error] =
        plain ? std::to_chars(out, out + kGermanDecimalCapacity, value, std::chars_format::fixed)
              : std::to_chars(out, out + kGermanDecimalCapacity, value);
    if (error != std::errc()) return 0;
    for (char* c = out; c != end; ++c) {
        if (*c == '.') *c = ',';
    }
    return static_cast<int>(end - out);
}

QString formatGermanDecimal(double value) {
    char buffer[kGermanDecimalCapacity];
    return QString::fromLatin1(buffer, germanDecimalChars(value, buffer));
}
