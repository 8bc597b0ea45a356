#pragma once

#include <QString>
#include <QtGlobal>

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
