/*
 * Translates the ways a column can store a date into seconds from 1970 and back. Reading enters
 * through secondsOfNumber, secondsOfInteger or secondsOfText, which choose by the form's storage
 * and give none where value and form disagree. ISO texts go through one parser, readIso, used both
 * to find a text's form and to read a value against a known form. Calendar arithmetic and the
 * check that a day exists come from formats/dates.h; this code adds the time of day, the zone
 * suffix and the Julian scale. It keeps no state between calls.
 */
#include "formats/date_forms.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>

#include "formats/dates.h"

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// julianday('1970-01-01 00:00'), and the day numbers of 0001-01-01, 1000-01-01, 3000-01-01 and
// 10000-01-01.
constexpr double kJulianEpoch = 2440587.5;
// Julian days begin at noon, so a midnight ends in .5. Each bound is the day number from
// 1970-01-01 plus kJulianEpoch: -719162 + 2440587.5 = 1721425.5.
constexpr double kFirstJulian = 1721425.5;
constexpr double kJulian1000 = 2086302.5;
constexpr double kJulian3000 = 2816787.5;
constexpr double kEndJulian = 5373484.5;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly `count` digits at pos.
bool readDigits(std::string_view text, std::size_t& pos, int count, int& value) {
    value = 0;
    for (int k = 0; k < count; ++k, ++pos) {
        if (pos >= text.size() || !isDigit(text[pos])) return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

bool readChar(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// Z, or a sign with hh, hh:mm or hhmm: the zone as written, or none.
std::optional<std::string_view> zoneAt(std::string_view rest) {
    if (rest == "Z") return rest;
    if (rest.size() < 3 || (rest[0] != '+' && rest[0] != '-')) return std::nullopt;
    const auto digits = [&rest](std::size_t from, std::size_t to) {
        return std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(from),
                           rest.begin() + static_cast<std::ptrdiff_t>(to), isDigit);
    };
    if (rest.size() == 3 && digits(1, 3)) return rest;
    if (rest.size() == 5 && digits(1, 5)) return rest;
    if (rest.size() == 6 && rest[3] == ':' && digits(1, 3) && digits(4, 6)) return rest;
    return std::nullopt;
}

// What readIso finds in one text. The zone is a view into the caller's text and must not outlive
// it; form.zone stays empty here, so comparing whole forms would miss the zone.
struct IsoParts {
    DateForm form;
    qint64 seconds = 0;
    bool fractionZero = true;
    std::string_view zone;  // the form's zone is made only where it is asked for
};

// Reads left to right and may stop with success after the date, the minutes, the seconds or the
// fraction; a zone is accepted only after a time. The zone does not shift the seconds:
// 2024-03-14T09:30+01:00 gives 1710374400 + 34200 = 1710408600, the clock time as written.
std::optional<IsoParts> readIso(std::string_view text) {
    IsoParts parts;
    DateForm& form = parts.form;
    form.storage = DateForm::Storage::Iso;
    std::size_t pos = 0;
    CivilDate day;
    if (!readDigits(text, pos, 4, day.year) || !readChar(text, pos, '-') ||
        !readDigits(text, pos, 2, day.month) || !readChar(text, pos, '-') ||
        !readDigits(text, pos, 2, day.day))
        return std::nullopt;
    // This is where a day such as 2023-02-30 is refused: the digits alone do not show whether it
    // exists. A real midnight is a multiple of 86400 and so cannot be mistaken for kNoDate.
    const qint64 midnight = storedOfCivil(day);
    if (midnight == kNoDate) return std::nullopt;
    parts.seconds = midnight;
    if (pos == text.size()) return parts;
    if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
    form.separator = text[pos++];
    int hour = 0, minute = 0, second = 0;
    if (!readDigits(text, pos, 2, hour) || !readChar(text, pos, ':') ||
        !readDigits(text, pos, 2, minute) || hour > 23 || minute > 59)
        return std::nullopt;
    form.time = DateForm::Time::Minutes;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!readDigits(text, pos, 2, second) || second > 59) return std::nullopt;
        form.time = DateForm::Time::Seconds;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            while (pos < text.size() && isDigit(text[pos])) {
                // The digits are counted, not added to the seconds. One digit other than 0 clears
                // the flag for good, so .000 keeps it and .050 does not.
                parts.fractionZero = parts.fractionZero && text[pos] == '0';
                ++pos;
                ++form.fraction;
            }
            // A point with no digit after it is refused, because a fraction of 0 in the form means
            // that there is no point at all.
            if (form.fraction == 0) return std::nullopt;
        }
    }
    parts.seconds += hour * 3600 + minute * 60 + second;
    if (pos == text.size()) return parts;
    const std::optional<std::string_view> zone = zoneAt(text.substr(pos));
    if (!zone) return std::nullopt;
    parts.zone = *zone;
    return parts;
}

// Writes the last two digits of a value that is not negative and moves the caller's pointer past
// them. A year takes two calls: 2024 / 100 = 20, then 2024 % 100 = 24.
void putTwo(char*& out, int value) {
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
}

}  // namespace

QString dateFormName(const DateForm& form) {
    switch (form.storage) {
        case DateForm::Storage::Seconds:
            return QStringLiteral("Sekunden seit 1970");
        case DateForm::Storage::Julian:
            return QStringLiteral("Julianischer Tag");
        case DateForm::Storage::German:
            return form.hasTime() ? QStringLiteral("Datum TT.MM.JJJJ mit Zeit")
                                  : QStringLiteral("Datum TT.MM.JJJJ");
        case DateForm::Storage::Iso:
            break;
    }
    return form.hasTime() ? QStringLiteral("ISO-Datum mit Zeit") : QStringLiteral("ISO-Datum");
}

std::optional<DateForm> isoFormOf(std::string_view text) {
    const std::optional<IsoParts> parts = readIso(text);
    if (!parts) return std::nullopt;
    // The form is returned beyond the life of the text, so the zone is copied into a QString here.
    DateForm form = parts->form;
    form.zone = QString::fromLatin1(parts->zone.data(), static_cast<qsizetype>(parts->zone.size()));
    return form;
}

std::optional<qint64> secondsOfIso(std::string_view text, const DateForm& form) {
    const std::optional<IsoParts> parts = readIso(text);
    // The grid keeps whole seconds: a fraction it would lose leaves the value as it is stored.
    if (!parts || !parts->fractionZero) return std::nullopt;
    const DateForm& read = parts->form;
    // Each part that shapes the text must agree, since isoOfSeconds writes from the form alone:
    // 09:30 in a column of seconds would come back as 09:30:00. The separator counts only with a
    // time, as a bare date leaves it at its default.
    if (read.time != form.time || read.fraction != form.fraction ||
        form.zone !=
            QLatin1StringView(parts->zone.data(), static_cast<qsizetype>(parts->zone.size())) ||
        (read.hasTime() && read.separator != form.separator))
        return std::nullopt;
    return parts->seconds;
}

// The reverse of secondsOfIso: with the column's form, a text it accepted with up to nine fraction
// digits is written back character for character.
QString isoOfSeconds(qint64 seconds, const DateForm& form) {
    const std::optional<CivilDate> day = civilOfStored(seconds);
    if (!day) return {};
    char text[48];
    char* out = text;
    putTwo(out, day->year / 100);
    putTwo(out, day->year % 100);
    *out++ = '-';
    putTwo(out, day->month);
    *out++ = '-';
    putTwo(out, day->day);
    if (form.hasTime()) {
        // The midnight is that of the day civilOfStored rounds down to, so the time is 0 to 86399
        // also before 1970, and the divisions below need no care for signs.
        const qint64 time = seconds - storedOfCivil(*day);
        *out++ = form.separator;
        putTwo(out, static_cast<int>(time / 3600));
        *out++ = ':';
        putTwo(out, static_cast<int>(time / 60 % 60));
        if (form.time == DateForm::Time::Seconds) {
            *out++ = ':';
            putTwo(out, static_cast<int>(time % 60));
            if (form.fraction > 0) {
                *out++ = '.';
                // The limit of nine keeps the text within its buffer: 10 for the date, 1 for the
                // separator, 8 for the time and 10 for the point and zeros make 29 of 48.
                for (int k = 0; k < form.fraction && k < 9; ++k)
                    *out++ = '0';
            }
        }
    }
    return QString::fromLatin1(text, static_cast<qsizetype>(out - text)) + form.zone;
}

std::optional<qint64> secondsOfJulian(double day) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too and
    // never reaches llround.
    if (!(day >= kFirstJulian && day < kEndJulian)) return std::nullopt;
    // A double of this size steps by about 40 microseconds, so a whole second rarely comes out
    // exact; rounding restores it where cutting could lose one. 2460383.5 - 2440587.5 = 19796
    // days, times 86400 gives 1710374400.
    return std::llround((day - kJulianEpoch) * static_cast<double>(kSecondsPerDay));
}

double julianOfSeconds(qint64 seconds) {
    return kJulianEpoch + static_cast<double>(seconds) / static_cast<double>(kSecondsPerDay);
}

bool inJulianRange(double day) { return day >= kJulian1000 && day < kJulian3000; }

namespace {

// Refuses a time of day in a column of days. A remainder other than 0 shows it on both sides of
// 1970, though it is negative before.
std::optional<qint64> withinDay(std::optional<qint64> seconds, const DateForm& form) {
    if (seconds && !form.hasTime() && *seconds % kSecondsPerDay != 0) return std::nullopt;
    return seconds;
}

}  // namespace

std::optional<qint64> secondsOfNumber(double value, const DateForm& form) {
    if (form.storage != DateForm::Storage::Julian) return std::nullopt;
    return withinDay(secondsOfJulian(value), form);
}

// A whole Julian number is a noon: 2460384 gives 1710417600, which leaves 43200 over the day, so a
// column without a time refuses it. In a Seconds column, -1 means no date and gives none.
std::optional<qint64> secondsOfInteger(qint64 value, const DateForm& form) {
    if (form.storage == DateForm::Storage::Julian)
        return secondsOfNumber(static_cast<double>(value), form);
    if (form.storage != DateForm::Storage::Seconds || value == kNoDate) return std::nullopt;
    return withinDay(value, form);
}

std::optional<qint64> secondsOfText(std::string_view text, const DateForm& form) {
    if (form.storage == DateForm::Storage::German) {
        // Only a text exactly as the grid writes it: any other stays as it is stored.
        const std::optional<qint64> seconds = parseDateTime(text, form.time);
        if (!seconds) return std::nullopt;
        char shown[kDateCharsCapacity];
        // The parser is more lenient than the writer: 1.2.2020 parses but is written 01.02.2020,
        // so it is refused here. A bare date in a column with a time fails likewise, as it would
        // be written with 00:00.
        const int length = dateTimeToChars(*seconds, form.time, shown);
        if (std::string_view(shown, static_cast<std::size_t>(length)) != text) return std::nullopt;
        return seconds;
    }
    if (form.storage != DateForm::Storage::Iso) return std::nullopt;
    return secondsOfIso(text, form);
}

// Gives the count and writes no terminating null. Where there is no calendar day, dateToChars has
// written the number, or nothing for kNoDate, and no time may follow it.
int dateTimeToChars(qint64 seconds, DateForm::Time time, char* out) {
    const int date = dateToChars(seconds, out);
    const std::optional<CivilDate> day = civilOfStored(seconds);
    if (!day || time == DateForm::Time::None) return date;
    // Before 1970 the day is rounded down: -3600 falls on 1969-12-31, whose midnight is -86400,
    // which leaves 82800, or 23:00.
    const qint64 clock = seconds - storedOfCivil(*day);
    char* at = out + date;
    *at++ = ' ';
    putTwo(at, static_cast<int>(clock / 3600));
    *at++ = ':';
    putTwo(at, static_cast<int>(clock / 60 % 60));
    if (time == DateForm::Time::Seconds) {
        *at++ = ':';
        putTwo(at, static_cast<int>(clock % 60));
    }
    return static_cast<int>(at - out);
}

QString dateTimeToText(qint64 seconds, DateForm::Time time) {
    char buffer[kDateCharsCapacity];
    return QString::fromLatin1(buffer, dateTimeToChars(seconds, time, buffer));
}

std::optional<qint64> parseDateTime(std::string_view text, DateForm::Time time) {
    const std::size_t space = text.find(' ');
    // Without a space, find gives npos and substr takes the whole text, so one call serves both a
    // bare date and a date with its time.
    const std::optional<CivilDate> day = parseDate(text.substr(0, space));
    if (!day) return std::nullopt;
    const qint64 midnight = storedOfCivil(*day);
    if (space == std::string_view::npos) return midnight;
    if (time == DateForm::Time::None) return std::nullopt;
    const std::string_view clock = text.substr(space + 1);
    // h:mm or hh:mm, then :ss where the column keeps seconds.
    std::size_t pos = 0;
    int hour = 0, minute = 0, second = 0;
    if (!readDigits(clock, pos, 1, hour)) return std::nullopt;
    // Only the hour may have one digit; a second one is taken if present, and the colon is then
    // required, so 123:00 fails there.
    if (pos < clock.size() && isDigit(clock[pos])) hour = hour * 10 + (clock[pos++] - '0');
    if (!readChar(clock, pos, ':') || !readDigits(clock, pos, 2, minute) || hour > 23 ||
        minute > 59)
        return std::nullopt;
    if (pos < clock.size()) {
        // Seconds may be left out even where the column keeps them, and then count as 0. The final
        // test of pos refuses whatever trails them.
        if (time != DateForm::Time::Seconds || !readChar(clock, pos, ':') ||
            !readDigits(clock, pos, 2, second) || second > 59 || pos != clock.size())
            return std::nullopt;
    }
    return midnight + hour * 3600 + minute * 60 + second;
}
