#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Numbers as German readers write and read them.
//
// A decimal number is taken in three forms: 1234,56 (decimal comma), 1.234,56 (points grouping
// thousands, a decimal comma) and 1234.56 (a decimal point). What could mean two numbers is no
// number: 1.234 is 1234 to a German reader and 1.234 to others, 1,234.56 groups the English way.
// Points alone in groups of three (1.234.567) group thousands. A sign may lead; spaces around
// are ignored.
std::optional<double> parseGermanDecimal(QStringView text);

// A whole number: digits with an optional sign, within 64 bits.
std::optional<qint64> parseGermanInteger(QStringView text);

// A decimal number in the shortest form that reads back as the same value, with a decimal comma
// and no grouping: 129,9; 12,5; 1000000; 0,30000000000000004; an exponent only for the very large
// and the very small (1e+300, 1e-07).
QString formatGermanDecimal(double value);
// The same as characters: room for kGermanDecimalCapacity; gives their count.
inline constexpr int kGermanDecimalCapacity = 32;
int germanDecimalChars(double value, char* out);

// The forms a decimal entry may take, for the message that refuses another.
extern const QString kGermanDecimalForms;
