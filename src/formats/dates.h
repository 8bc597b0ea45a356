#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <string_view>

// Dates are stored as seconds from 1970-01-01 (no time zone) to the date's midnight, negative
// before 1970; -1 is "no date". Every date of the years 1 to 9999 has its text dd.MM.yyyy.
inline constexpr qint64 kNoDate = -1;
// Room for the longest text of dateToChars.
inline constexpr int kDateCharsCapacity = 24;
// "" for no date (-1), dd.MM.yyyy for the years 1 to 9999, the number itself beyond them.
QString dateToText(qint64 value);
// Writes the characters of dateToText(value) to out and gives their count (the full load's path).
int dateToChars(qint64 value, char* out);
// The stored value of a date text, or kNoDate when the text is empty or no valid date.
qint64 textToDate(const QString& text);
// The same for a text in UTF-8, as a cell holds it (the sort's path).
qint64 utf8ToDate(std::string_view utf8);

// A day of the Gregorian calendar, also before its introduction.
struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;

    bool operator==(const CivilDate&) const = default;
};

// The day a stored value falls on (a time of day before 1970 belongs to the day before); none
// for no date and for a day outside the years 1 to 9999.
std::optional<CivilDate> civilOfStored(qint64 value);
// The stored value of a day, or kNoDate when there is no such day in the years 1 to 9999.
qint64 storedOfCivil(const CivilDate& date);
// The day of a text as typed: day.month.year with one or two digits of day and month and one to
// four of the year (1.2.2020 as 01.02.2020), nothing else; none when that day does not exist.
std::optional<CivilDate> parseDate(std::string_view text);
// The day of a stored value as a QDate; an invalid QDate where civilOfStored gives none.
QDate qdateOfStored(qint64 value);
