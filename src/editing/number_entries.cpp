#include "editing/number_entries.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <limits>

#include "formats/german_numbers.h"

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isSign(QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('+'); }

bool isGroupingSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

bool allDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

// A pasted text without the spaces around it and those that group thousands.
QString withoutSpaces(const QString& text) {
    QString kept;
    for (const QChar c : text.trimmed()) {
        if (!isGroupingSpace(c)) kept += c;
    }
    return kept;
}

}  // namespace

const QString kGermanIntegerForms =
    QStringLiteral("ganze Zahlen, auch mit Vorzeichen und Tausenderpunkten (1234, -7, 1.234)");

std::optional<QString> pastedInteger(const QString& text) {
    QString t = withoutSpaces(text);
    QString sign;
    if (!t.isEmpty() && isSign(t.front())) {
        if (t.front() == QLatin1Char('-')) sign = QStringLiteral("-");
        t.remove(0, 1);
    }
    if (allDigits(t)) return sign + t;
    // Grouped: one kind of separator, a first group of one to three digits and then groups of
    // three. A single comma is a decimal comma, so commas group only when there are several.
    const bool points = t.contains(QLatin1Char('.'));
    const QStringList groups = t.split(points ? QLatin1Char('.') : QLatin1Char(','));
    if (groups.size() < (points ? 2 : 3) || groups.first().size() > 3) return std::nullopt;
    for (qsizetype k = 0; k < groups.size(); ++k) {
        if (!allDigits(groups.at(k)) || (k > 0 && groups.at(k).size() != 3)) return std::nullopt;
    }
    return sign + groups.join(QString());
}

std::optional<QString> decimalEntryValue(const QString& typed) {
    if (typed.trimmed().isEmpty()) return QString();
    // Spaces may group thousands, as in a whole number.
    std::optional<double> value = parseGermanDecimal(withoutSpaces(typed));
    if (!value) return std::nullopt;
    // "-0" is the zero the user meant.
    if (*value == 0) value = 0.0;
    const QString shortest = formatGermanDecimal(*value);
    if (!shortest.contains(QLatin1Char('e'))) return shortest;
    // Typed without an exponent, read back without one: 1000000 rather than 1e+06, 0,0001 rather
    // than 1e-04 (the same digits, in the shortest plain form that reads back as the same value).
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed);
    if (error != std::errc()) return shortest;
    QString plain = QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
    plain.replace(QLatin1Char('.'), QLatin1Char(','));
    return plain;
}
