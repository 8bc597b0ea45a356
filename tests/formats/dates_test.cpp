#include "formats/dates.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

std::string shown(const std::optional<CivilDate>& date) {
    if (!date) return "none";
    return std::to_string(date->year) + "-" + std::to_string(date->month) + "-" +
           std::to_string(date->day);
}

// The day of a stored value, and back to the value of that day's midnight.
TEST(CivilDates, StoredValuesFallOnTheirDay) {
    struct Case {
        qint64 stored;
        std::optional<CivilDate> day;
    };
    const Case cases[] = {
        {kNoDate, std::nullopt},
        {0, CivilDate{1970, 1, 1}},
        {86399, CivilDate{1970, 1, 1}},
        // A time of day before 1970 belongs to the day before.
        {-2, CivilDate{1969, 12, 31}},
        {-86400, CivilDate{1969, 12, 31}},
        {-86401, CivilDate{1969, 12, 30}},
        {-2203977600, CivilDate{1900, 2, 28}},
        {-2203891200, CivilDate{1900, 3, 1}},
        {951782400, CivilDate{2000, 2, 29}},
        {-11670998400, CivilDate{1600, 2, 29}},
        // The first and last days of the calendar's years, and just beyond.
        {-62135596800, CivilDate{1, 1, 1}},
        {-62135596801, std::nullopt},
        {253402214400, CivilDate{9999, 12, 31}},
        {253402300799, CivilDate{9999, 12, 31}},
        {253402300800, std::nullopt},
        {std::numeric_limits<qint64>::min(), std::nullopt},
        {std::numeric_limits<qint64>::max(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(shown(civilOfStored(c.stored)), shown(c.day));
        const QDate qdate = qdateOfStored(c.stored);
        EXPECT_EQ(qdate.isValid(), c.day.has_value());
        if (!c.day) continue;
        EXPECT_EQ(qdate, QDate(c.day->year, c.day->month, c.day->day));
        const qint64 midnight = storedOfCivil(*c.day);
        EXPECT_TRUE(midnight <= c.stored && c.stored - midnight < 86400) << midnight;
    }
}

// Texts as typed, read from UTF-8 bytes (the sort) and from a QString (writing a cell) alike.
TEST(CivilDates, TextsGiveTheirDayOrNone) {
    struct Case {
        const char* text;
        qint64 stored;
    };
    const Case cases[] = {
        // Leap days: every fourth year, not every hundredth, every four hundredth.
        {"29.02.2000", 951782400},
        {"29.02.2004", 1078012800},
        {"29.02.1900", kNoDate},
        {"29.02.2100", kNoDate},
        {"28.02.1900", -2203977600},
        {"31.12.1969", -86400},
        // The calendar's first and last day; there is no year 0.
        {"01.01.0001", -62135596800},
        {"1.1.1", -62135596800},
        {"31.12.9999", 253402214400},
        {"01.01.0000", kNoDate},
        // Shorter fields as typed.
        {"1.2.2020", 1580515200},
        {"01.2.20", -61533388800},
        // Days that do not exist.
        {"31.04.2000", kNoDate},
        {"31.02.2020", kNoDate},
        {"00.01.2000", kNoDate},
        {"01.00.2000", kNoDate},
        // Anything else in or around the fields.
        {"01.02.2020 ", kNoDate},
        {" 01.02.2020", kNoDate},
        {"01.02.20201", kNoDate},
        {"001.02.2020", kNoDate},
        {"0a.02.2020", kNoDate},
        {"01.02.2O20", kNoDate},
        {"01.02.-020", kNoDate},
        {"0１.02.2020", kNoDate},
        {"1,2.2020", kNoDate},
        {"01.02.", kNoDate},
        {"", kNoDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<CivilDate> day = parseDate(c.text);
        EXPECT_EQ(day ? storedOfCivil(*day) : kNoDate, c.stored);
        EXPECT_EQ(utf8ToDate(c.text), c.stored);
        EXPECT_EQ(textToDate(QString::fromUtf8(c.text)), c.stored);
    }
}

TEST(CivilDates, OnlyDaysOfTheCalendarHaveAStoredValue) {
    const CivilDate none[] = {{0, 12, 31},   {10000, 1, 1}, {2001, 2, 29},
                              {2000, 13, 1}, {2000, 6, 31}, {2000, 1, 0}};
    for (const CivilDate& date : none)
        EXPECT_EQ(storedOfCivil(date), kNoDate) << shown(date);
}

}  // namespace
