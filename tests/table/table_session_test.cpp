/*
 * Tests the grid's type names, the conversion of dates between text and stored seconds, and the
 * state of a new TableSession. Stored dates are seconds since 1970 in UTC, with -1 kept for "no
 * date". The date tables check each direction by itself, and the round trip then checks that both
 * agree.
 */
#include "table/table_session.h"
#include "formats/dates.h"

#include <gtest/gtest.h>

namespace {

TEST(GridTypes, NamesAreExactAndCaseSensitive) {
    struct Case {
        const char* type;
        bool grid;
        bool quoted;
    };
    // The bar in "ENUM|STRING" belongs to the name, so neither a bar alone nor an empty text may
    // match.
    const Case cases[] = {
        {"INTEGER", true, false}, {"integer", false, false}, {"Integer", false, false},
        {"", false, false},       {"EDIT", true, false},     {"EDIT1", true, false},
        {"URL", true, true},      {"DATE", true, true},      {"BLOB", true, false},
        {"PIC", true, false},     {"STRING", true, true},    {"ENUM|STRING", true, true},
        {"TEXT", false, false},   {"|", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isGridType(QString::fromLatin1(c.type)), c.grid) << c.type;
        EXPECT_EQ(isQuotedType(QString::fromLatin1(c.type)), c.quoted) << c.type;
    }
}

TEST(GridTypes, KindsFollowTheTypeNames) {
    EXPECT_EQ(gridKindOf(QStringLiteral("EDIT1")), GridKind::Edit1);
    EXPECT_EQ(gridKindOf(QStringLiteral("EDIT")), GridKind::Edit);
    EXPECT_EQ(gridKindOf(QStringLiteral("pic")), GridKind::Unknown);
    EXPECT_STREQ(contentLabel(GridKind::Edit1), "[TXT]");
    EXPECT_STREQ(contentLabel(GridKind::Pic), "[PIC]");
    EXPECT_STREQ(contentLabel(GridKind::Blob), "[BLOB]");
    // EXPECT_STREQ tells null from an empty text, so a kind without a label must give "" and not
    // null.
    EXPECT_STREQ(contentLabel(GridKind::Url), "");
}

TEST(Dates, TextToDate) {
    struct Case {
        const char* text;
        qint64 stored;
    };
    // A failed conversion gives -1, which no date can collide with, since midnights are multiples
    // of 86400: 31.12.1969 is -86400. Day and month take one or two digits, and the year is read
    // as typed, so "18" is the year 18 and not 2018. 20.01.2038 lies past the 32-bit limit of
    // 2147483647.
    const Case cases[] = {
        {"1.2.2018", 1517443200},
        {"01.02.2018", 1517443200},
        {"01.02.18", -61596460800},
        {"31.04.2018", -1},
        {"29.02.2016", 1456704000},
        {"29.02.2018", -1},
        {"29.02.2000", 951782400},
        {"29.02.2100", -1},
        {"01.01.1970", 0},
        {"02.01.1970", 86400},
        {"19.01.2038", 2147472000},
        {"20.01.2038", 2147558400},
        {"31.12.1969", -86400},
        {"12.06.1952", -553996800},
        {"01.01.1753", -6847804800},
        {"01.01.0001", -62135596800},
        {"31.12.9999", 253402214400},
        {"00.00.0000", -1},
        {"01.01.0000", -1},
        {"01.02.2018x", -1},
        {"", -1},
        {"17.03.2018", 1521244800},
        {"00.01.2000", -1},
        {"01.13.2000", -1},
        {"001.01.2000", -1},
        {"1-1-2000", -1},
        {"01.01.20000", -1},
        {"a.01.2000", -1},
        {"31.12.2037", 2145830400},
        {".01.2000", -1},
        {"01..2000", -1},
        {"01.01.", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textToDate(QString::fromLatin1(c.text)), c.stored) << c.text;
}

TEST(Dates, DateToText) {
    struct Case {
        qint64 stored;
        const char* text;
    };
    // A time within a day counts down to that day's start, before 1970 too: -2 belongs to
    // 31.12.1969, where a division rounding towards zero would give 01.01.1970.
    const Case cases[] = {
        {0, "01.01.1970"},
        {86400, "02.01.1970"},
        {86399, "01.01.1970"},
        // -1 is the file's "no date"; every other value before 1970 is a date.
        {-1, ""},
        {-2, "31.12.1969"},
        {-86400, "31.12.1969"},
        {-553996800, "12.06.1952"},
        {1521244800, "17.03.2018"},
        {2147472000, "19.01.2038"},
        {2147483648LL, "19.01.2038"},
        {4294967296LL + 86400, "08.02.2106"},
        {-62135596800LL, "01.01.0001"},
        {253402214400LL, "31.12.9999"},
        // Beyond the calendar's years the value shows as stored, never as another date.
        {253402300800LL, "253402300800"},
        {-62135596801LL, "-62135596801"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dateToText(c.stored), QString::fromLatin1(c.text)) << c.stored;
}

TEST(Dates, EveryDayOfTheYearsOneToNineThousandRoundTrips) {
    // Both bounds are whole days, -719162 and 2932896, so the divisions lose nothing.
    const qint64 first = -62135596800LL / 86400;
    const qint64 last = 253402214400LL / 86400;
    // Every day of the years 1850 to 2150, and every 13th day (all weekdays and month days over
    // time) of the rest.
    for (qint64 day = first; day <= last; day += (day > -43830 && day < 65745) ? 1 : 13) {
        const qint64 stored = day * 86400;
        // Stops at the first day that fails instead of reporting thousands.
        ASSERT_EQ(textToDate(dateToText(stored)), stored) << day;
    }
    // The steps of 13 start at day 65745 and end at 2932895, one short of the last day, so that
    // day is checked here.
    EXPECT_EQ(textToDate(dateToText(last * 86400)), last * 86400);
}

// An empty contentKey means that no record's content is chosen yet, which is different from a key
// with a null value.
TEST(GridTableRecord, StartsEmpty) {
    const TableSession grid;
    EXPECT_EQ(grid.schema().colCount, 0);
    EXPECT_TRUE(grid.schema().colList.isEmpty());
    EXPECT_TRUE(grid.orderBy.isEmpty());
    EXPECT_FALSE(grid.contentKey.has_value());
}

}  // namespace
