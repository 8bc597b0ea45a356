#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <string_view>

// How a column stores its dates. The grid keeps every date as seconds from 1970-01-01 (the
// wall-clock time as stored, read as if it were UTC: no zone arithmetic), so that sort, filter and
// the calendar work alike for all; the form says how the stored value is read and written back.
struct DateForm {
    enum class Storage : std::uint8_t {
        Seconds,  // an integer, as the inventory keeps its dates
        Julian,   // a day number as julianday() gives it (2460383.5 is 2024-03-14 00:00)
        Iso,      // a text: 2024-03-14, 2024-03-14 09:30:00, 2024-03-14T09:30Z, …
        German,   // a text as the grid shows a date: 14.03.2024, 14.03.2024 09:30 (a user's choice)
    };
    // How much of the time of day the column holds, shows and takes.
    enum class Time : std::uint8_t { None, Minutes, Seconds };

    Storage storage = Storage::Seconds;
    Time time = Time::None;
    char separator = ' ';  // between an ISO date and its time: 'T' or ' '
    int fraction = 0;      // digits after an ISO time's seconds
    QString zone;          // an ISO value's suffix ("Z", "+01:00", "+01"), kept as text
    // Read from the catalogue and the values; false for a configured column (the inventory's),
    // which keeps how it has always read and written its dates.
    bool fromCatalogue = false;

    bool hasTime() const { return time != Time::None; }
    bool operator==(const DateForm&) const = default;
};

// How the properties window names the form: "ISO-Datum", "Sekunden seit 1970", …
QString dateFormName(const DateForm& form);

// The form of one ISO text (date, then optionally a separator, hh:mm, :ss, a fraction and a
// zone), or none when the text is not of that shape or names no day of the years 1 to 9999.
std::optional<DateForm> isoFormOf(std::string_view text);
// The seconds of an ISO text of exactly that form; none for any other text, and for a fraction of
// a second that is not zero, which the grid could not keep.
std::optional<qint64> secondsOfIso(std::string_view text, const DateForm& form);
// The text of the seconds in the form (the fraction as zeros); empty outside the years 1 to 9999.
QString isoOfSeconds(qint64 seconds, const DateForm& form);

// A Julian day of the years 1 to 9999 as seconds (to the nearest second); none outside them.
std::optional<qint64> secondsOfJulian(double day);
double julianOfSeconds(qint64 seconds);
// Whether a number lies where the Julian days of the years 1000 to 2999 lie: where a column's
// whole numbers are taken for days rather than for seconds (those would all fall into nine days
// of January 1970).
bool inJulianRange(double day);

// The seconds of a stored value of a column of the form (a number, or a text), the way the
// readers take them; none for a value that does not fit the form, which then shows as stored:
// also a time of day in a column that holds days alone, rather than cut to the day.
std::optional<qint64> secondsOfNumber(double value, const DateForm& form);
std::optional<qint64> secondsOfInteger(qint64 value, const DateForm& form);
std::optional<qint64> secondsOfText(std::string_view text, const DateForm& form);

// A shown date with its time: dd.MM.yyyy hh:mm, with :ss for Time::Seconds; the number itself
// outside the years 1 to 9999. Room for kDateCharsCapacity characters.
int dateTimeToChars(qint64 seconds, DateForm::Time time, char* out);
QString dateTimeToText(qint64 seconds, DateForm::Time time);
// A typed date of a column that holds this much of the time: d.m.yyyy (midnight), and where the
// column has a time also d.m.yyyy h:mm, and h:mm:ss where it keeps seconds. None for anything
// else: a time the column cannot hold is refused rather than cut.
std::optional<qint64> parseDateTime(std::string_view text, DateForm::Time time);
