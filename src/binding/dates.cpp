/*
 * Converts between stored seconds and dd.MM.yyyy text by way of a day number counted from
 * 1970-01-01. Output floors the seconds to a day and splits it into year, month and day; input
 * parses and checks the three numbers before turning them back into days. Parsed dates are whole
 * multiples of 86400, so none can equal kNoDate.
 */
#include "binding/dates.h"

#include <QByteArray>
#include <algorithm>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(int y, int m, int d) {
    // Years are counted from March, so a leap day falls at the year's end and month lengths need
    // no leap case.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Days since 1 March: 1 January gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<qint64>(era) * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, int& y, int& m, int& d) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // The corrections take out leap days before dividing: the era's last day, 146096, gives 145999
    // / 365 = 399, where plain division would give 400.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads 1..maxDigits ASCII digits at pos; false when there is none.
bool readNumber(const QString& text, qsizetype& pos, int maxDigits, int& value) {
    value = 0;
    int digits = 0;
    // A digit beyond maxDigits stays at pos, so the caller's check for a dot or the end refuses
    // "123.1.2000".
    while (digits < maxDigits && pos < text.size()) {
        const QChar c = text.at(pos);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        value = value * 10 + (c.unicode() - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

}  // namespace

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// 0001-01-01 and 9999-12-31 as days from 1970-01-01.
constexpr qint64 kFirstDay = -719162;
constexpr qint64 kLastDay = 2932896;

// Plain division rounds towards zero; -86401 must give day -2, not -1.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

int dateToChars(qint64 value, char* out) {
    if (value == kNoDate) return 0;
    const qint64 days = floorDiv(value, kSecondsPerDay);
    if (days < kFirstDay || days > kLastDay) {
        // No calendar date: shown as stored rather than as some other date.
        const QByteArray digits = QByteArray::number(value);
        // A qint64 takes at most 20 characters with its sign, within kDateCharsCapacity; no
        // terminating 0 is written.
        std::copy(digits.begin(), digits.end(), out);
        return static_cast<int>(digits.size());
    }
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    out[0] = static_cast<char>('0' + d / 10);
    out[1] = static_cast<char>('0' + d % 10);
    out[2] = '.';
    out[3] = static_cast<char>('0' + m / 10);
    out[4] = static_cast<char>('0' + m % 10);
    out[5] = '.';
    out[6] = static_cast<char>('0' + y / 1000 % 10);
    out[7] = static_cast<char>('0' + y / 100 % 10);
    out[8] = static_cast<char>('0' + y / 10 % 10);
    out[9] = static_cast<char>('0' + y % 10);
    return 10;
}

QString dateToText(qint64 value) {
    char buffer[kDateCharsCapacity];
    return QString::fromLatin1(buffer, dateToChars(value, buffer));
}

qint64 textToDate(const QString& text) {
    if (text.isEmpty()) return kNoDate;
    qsizetype pos = 0;
    int day = 1, month = 1, year = 1970;
    if (!readNumber(text, pos, 2, day)) return kNoDate;
    if (pos >= text.size() || text.at(pos) != QLatin1Char('.')) return kNoDate;
    ++pos;
    if (!readNumber(text, pos, 2, month)) return kNoDate;
    if (pos >= text.size() || text.at(pos) != QLatin1Char('.')) return kNoDate;
    ++pos;
    if (!readNumber(text, pos, 4, year)) return kNoDate;
    if (pos != text.size()) return kNoDate;

    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested first because it indexes the table, whose February allows 29 until the
    // leap year check.
    if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1]) return kNoDate;
    if (month == 2 && day == 29 && !isLeapYear(year)) return kNoDate;
    if (year < 1) return kNoDate;
    return daysFromCivil(year, month, day) * kSecondsPerDay;
}
