#include "formats/date_forms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::string described(const std::optional<DateForm>& form) {
    if (!form) return "none";
    std::string text = form->time == DateForm::Time::None      ? "day"
                       : form->time == DateForm::Time::Minutes ? "minutes"
                                                               : "seconds";
    if (form->hasTime()) text += std::string(" sep'") + form->separator + "'";
    if (form->fraction > 0) text += " fraction " + std::to_string(form->fraction);
    if (!form->zone.isEmpty()) text += " zone " + form->zone.toStdString();
    return text;
}

// The shape of one stored text, and its seconds read back in that shape and written again: the
// text comes back as it was, whatever its form.
TEST(DateForms, AnIsoTextKeepsItsFormThroughSecondsAndBack) {
    const struct {
        const char* text;
        const char* form;
        qint64 seconds;
    } cases[] = {
        {"2024-03-14", "day", 1710374400},
        {"1969-12-31", "day", -86400},
        {"0001-01-01", "day", -62135596800},
        {"9999-12-31 23:59:59", "seconds sep' '", 253402300799},
        {"2024-03-14 09:30", "minutes sep' '", 1710408600},
        {"2024-03-14T09:30", "minutes sep'T'", 1710408600},
        {"2024-03-14T09:30:15", "seconds sep'T'", 1710408615},
        {"2024-03-14 09:30:15.000", "seconds sep' ' fraction 3", 1710408615},
        {"2024-03-14T09:30:15.000000Z", "seconds sep'T' fraction 6 zone Z", 1710408615},
        {"2024-03-14T09:30Z", "minutes sep'T' zone Z", 1710408600},
        {"2024-03-14 09:30:00+01", "seconds sep' ' zone +01", 1710408600},
        {"2024-03-14T09:30+01:00", "minutes sep'T' zone +01:00", 1710408600},
        {"2024-03-14T09:30-0530", "minutes sep'T' zone -0530", 1710408600},
        {"2024-02-29", "day", 1709164800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DateForm> form = isoFormOf(c.text);
        EXPECT_EQ(described(form), c.form);
        if (!form) continue;
        EXPECT_EQ(secondsOfIso(c.text, *form), c.seconds);
        EXPECT_EQ(isoOfSeconds(c.seconds, *form).toStdString(), c.text);
    }
}

// Texts that name no moment of the calendar, or not in an ISO shape, have no form.
TEST(DateForms, TextsOfNoIsoShapeHaveNoForm) {
    for (const char* text : {"",
                             "2024-3-14",
                             "24-03-14",
                             "2024-02-30",
                             "2023-02-29",
                             "2024-13-01",
                             "2024-03-14 24:00",
                             "2024-03-14 09:60",
                             "2024-03-14 9:30",
                             "2024-03-14 09:30:61",
                             "2024-03-14 09:30:00.",
                             "2024-03-14T",
                             "2024-03-14x09:30",
                             "2024-03-14 09:30 ",
                             "2024-03-14 09:30+1",
                             "2024-03-14 09:30+01:0",
                             "2024-03-14 09:30 CET",
                             "14.03.2024",
                             "0000-01-01",
                             "2024-03-14Z"}) {
        EXPECT_EQ(described(isoFormOf(text)), "none") << text;
    }
}

// A text reads only in its column's form: another separator, precision, fraction or zone is a
// value the grid shows as stored, and so is a fraction it could not keep.
TEST(DateForms, ATextOfAnotherFormIsNoneOfTheColumns) {
    const DateForm column = *isoFormOf("2024-03-14T09:30:00.000+01:00");
    for (const char* text : {"2024-03-14 09:30:00.000+01:00", "2024-03-14T09:30:00+01:00",
                             "2024-03-14T09:30:00.00+01:00", "2024-03-14T09:30:00.000+02:00",
                             "2024-03-14T09:30:00.000", "2024-03-14T09:30+01:00",
                             "2024-03-14T09:30:00.001+01:00", "2024-03-14"})
        EXPECT_EQ(secondsOfIso(text, column), std::nullopt) << text;
    EXPECT_EQ(secondsOfIso("2024-03-14T09:30:00.000+01:00", column), 1710408600);
    // A column of days takes no time; its separator does not matter.
    const DateForm days = *isoFormOf("2024-03-14");
    EXPECT_EQ(secondsOfIso("2024-03-15", days), 1710460800);
    EXPECT_EQ(secondsOfIso("2024-03-15 00:00", days), std::nullopt);
}

// Julian days as julianday() gives them, to the second; a column of days takes only midnights
// and shows any other time as stored rather than cut to the day.
TEST(DateForms, JulianDaysAndSecondsOfAColumnsForm) {
    DateForm days;
    days.storage = DateForm::Storage::Julian;
    DateForm times = days;
    times.time = DateForm::Time::Seconds;
    const struct {
        double day;
        std::optional<qint64> ofDays;
        std::optional<qint64> ofTimes;
    } cases[] = {
        {2440587.5, 0, 0},
        {2460383.5, 1710374400, 1710374400},
        {2460383.8958333335, std::nullopt, 1710408600},
        {2460384.0, std::nullopt, 1710417600},
        {1721425.5, -62135596800, -62135596800},
        {1721425.4, std::nullopt, std::nullopt},
        {5373484.5, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(secondsOfNumber(c.day, days), c.ofDays);
        EXPECT_EQ(secondsOfNumber(c.day, times), c.ofTimes);
        if (c.ofTimes) {
            EXPECT_EQ(secondsOfJulian(julianOfSeconds(*c.ofTimes)), c.ofTimes);
        }
    }
    DateForm seconds;
    EXPECT_EQ(secondsOfInteger(1710374400, seconds), 1710374400);
    EXPECT_EQ(secondsOfInteger(1710408600, seconds), std::nullopt) << "a time in a column of days";
    seconds.time = DateForm::Time::Seconds;
    EXPECT_EQ(secondsOfInteger(1710408600, seconds), 1710408600);
    EXPECT_EQ(secondsOfText("2024-03-14", seconds), std::nullopt);
    EXPECT_EQ(secondsOfNumber(2460383.5, seconds), std::nullopt);
    EXPECT_EQ(secondsOfInteger(2460384, times), 1710417600) << "a whole Julian day is its noon";
    EXPECT_EQ(secondsOfInteger(2460384, days), std::nullopt);
}

// The shown text of a date with its time, and a typed one read in the column's precision.
TEST(DateForms, ShownAndTypedDatesWithTheirTime) {
    using Time = DateForm::Time;
    EXPECT_EQ(dateTimeToText(1710408615, Time::Seconds).toStdString(), "14.03.2024 09:30:15");
    EXPECT_EQ(dateTimeToText(1710408615, Time::Minutes).toStdString(), "14.03.2024 09:30");
    EXPECT_EQ(dateTimeToText(-1, Time::Seconds).toStdString(), "");
    EXPECT_EQ(dateTimeToText(-2, Time::Seconds).toStdString(), "31.12.1969 23:59:58");
    EXPECT_EQ(dateTimeToText(253402300800, Time::Seconds).toStdString(), "253402300800");
    EXPECT_EQ(parseDateTime("14.3.2024 9:30:15", Time::Seconds), 1710408615);
    EXPECT_EQ(parseDateTime("14.3.2024 9:30:15", Time::Minutes), std::nullopt);
    EXPECT_EQ(parseDateTime("14.3.2024 9:30", Time::None), std::nullopt);
    EXPECT_EQ(parseDateTime("14.3.2024", Time::None), 1710374400);
    EXPECT_EQ(parseDateTime("14.3.2024 ", Time::Seconds), std::nullopt);
}

}  // namespace
