/*
 * Converts between days of the Gregorian calendar, their dd.MM.yyyy text and stored seconds. Both
 * directions pass through a count of days from 1970-01-01: text is parsed into a CivilDate,
 * checked by exists and turned into days, while a stored value is rounded down to its day and
 * split into year, month and day. The day arithmetic does not check its input, so the callers test
 * for existence or range first. Texts in the ten-character shown shape take a short path, others a
 * more lenient parser.
 */
#include "formats/dates.h"

#include <QByteArray>
#include <algorithm>

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// 0001-01-01 and 9999-12-31 as days from 1970-01-01.
constexpr qint64 kFirstDay = -719162;
// Tested before civilFromDays, so the year it gives has at most four digits and fits the fixed
// layout of dateToChars.
constexpr qint64 kLastDay = 2932896;
// The longest text parseDate takes: dd.MM.yyyy.
constexpr qsizetype kLongestDateText = 10;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(int y, int m, int d) {
    // Counts the year from March, which puts the leap day last, so that month lengths need no leap
    // case. For 2024-03-14: era 5, yoe 24, doy 13, doe 8760 + 6 + 13 = 8779, and 5 * 146097 + 8779
    // - 719468 = 19796.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<qint64>(era) * 146097 + doe - 719468;
}

// The inverse of daysFromCivil. 19796 + 719468 = 739264 gives era 5 and doe 8779, then yoe 24, doy
// 13 and mp 0, which is 14 March 2024. January and February come out as the end of the previous
// March year, hence the year added for them last.
CivilDate civilFromDays(qint64 z) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2));
    return date;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month is tested before it indexes the table. February stands there with 29 days, and the
// last line takes the 29th back in common years: 1900-02-29 fails, 2000-02-29 passes.
bool exists(const CivilDate& date) {
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12) return false;
    if (date.day < 1 || date.day > kDaysInMonth[date.month - 1]) return false;
    return date.month != 2 || date.day != 29 || isLeapYear(date.year);
}

// Plain division cuts toward zero and would put -3600 on 1970-01-01; the correction gives day -1,
// 1969-12-31.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Reads 1..maxDigits ASCII digits at pos; false when there is none.
bool readNumber(std::string_view text, std::size_t& pos, int maxDigits, int& value) {
    value = 0;
    int digits = 0;
    while (digits < maxDigits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

bool readPoint(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || text[pos] != '.') return false;
    ++pos;
    return true;
}

// The date must have passed exists: no check is made here, and an impossible day would silently
// become another one.
qint64 storedOfExisting(const CivilDate& date) {
    return daysFromCivil(date.year, date.month, date.day) * kSecondsPerDay;
}

// dd.MM.yyyy, the shape every stored date is shown in: the sort reads a column of them, so the
// shape is read in one go. The fields in out; false when a field is no number.
bool readShownShape(std::string_view text, CivilDate& out) {
    const auto digit = [text](std::size_t at) { return static_cast<unsigned>(text[at] - '0'); };
    // As unsigned, a character below '0' wraps to a huge value, so the one comparison with 9
    // catches those on either side of the digits.
    const unsigned d[8] = {digit(0), digit(1), digit(3), digit(4),
                           digit(6), digit(7), digit(8), digit(9)};
    // One test for all eight, without a branch for each.
    bool number = true;
    for (const unsigned one : d)
        number &= one <= 9;
    out = {static_cast<int>(d[4] * 1000 + d[5] * 100 + d[6] * 10 + d[7]),
           static_cast<int>(d[2] * 10 + d[3]), static_cast<int>(d[0] * 10 + d[1])};
    return number;
}

bool isShownShape(std::string_view text) {
    return text.size() == 10 && text[2] == '.' && text[5] == '.';
}

}  // namespace

std::optional<CivilDate> civilOfStored(qint64 value) {
    // Without this test, -1 would count as the last second of 1969-12-31.
    if (value == kNoDate) return std::nullopt;
    const qint64 days = floorDiv(value, kSecondsPerDay);
    if (days < kFirstDay || days > kLastDay) return std::nullopt;
    return civilFromDays(days);
}

qint64 storedOfCivil(const CivilDate& date) {
    return exists(date) ? storedOfExisting(date) : kNoDate;
}

std::optional<CivilDate> parseDate(std::string_view text) {
    CivilDate date;
    if (isShownShape(text)) {
        // A failure here is final: ten characters are the most the lenient parser takes, and they
        // leave it only this same arrangement.
        if (!readShownShape(text, date) || !exists(date)) return std::nullopt;
        return date;
    }
    std::size_t pos = 0;
    if (!readNumber(text, pos, 2, date.day) || !readPoint(text, pos) ||
        !readNumber(text, pos, 2, date.month) || !readPoint(text, pos) ||
        !readNumber(text, pos, 4, date.year) || pos != text.size() || !exists(date))
        return std::nullopt;
    return date;
}

QDate qdateOfStored(qint64 value) {
    const std::optional<CivilDate> date = civilOfStored(value);
    return date ? QDate(date->year, date->month, date->day) : QDate();
}

int dateToChars(qint64 value, char* out) {
    const std::optional<CivilDate> date = civilOfStored(value);
    if (!date) {
        // Nothing is written for no date, so callers must go by the count and not read out.
        // Otherwise a number of up to 20 characters, sign included, fits kDateCharsCapacity.
        if (value == kNoDate) return 0;
        // No calendar date: shown as stored rather than as some other date.
        const QByteArray digits = QByteArray::number(value);
        std::copy(digits.begin(), digits.end(), out);
        return static_cast<int>(digits.size());
    }
    const auto [y, m, d] = *date;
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

qint64 utf8ToDate(std::string_view utf8) {
    // The sort's inner step: the shown shape without the detour through an optional.
    CivilDate date;
    if (isShownShape(utf8))
        return readShownShape(utf8, date) && exists(date) ? storedOfExisting(date) : kNoDate;
    const std::optional<CivilDate> parsed = parseDate(utf8);
    return parsed ? storedOfExisting(*parsed) : kNoDate;
}

qint64 textToDate(const QString& text) {
    // Guards the fixed buffer below; a longer text could not be a date anyway. An empty text
    // passes and becomes kNoDate in the parser, which finds no digit.
    if (text.size() > kLongestDateText) return kNoDate;
    char narrow[kLongestDateText];
    // Characters beyond ASCII become one that no date holds.
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text.at(k).unicode();
        // One character in gives one out, so positions stay as they were and the shape test still
        // looks at the right places.
        narrow[k] = c < 0x80 ? static_cast<char>(c) : '\x7f';
    }
    return utf8ToDate(std::string_view(narrow, static_cast<std::size_t>(text.size())));
}
