// The server's database behind the program's statements: parameters as the server numbers them,
// and a statement the server is slow to answer keeps telling the window that it waits.

#include "database/postgres/pg_database.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "postgres/server_tables.h"

namespace {

// A doubled quote stays inside its text or name: in 'it''s ?', ? the first question mark is left
// alone and the second becomes $1.
TEST(PgDatabase, NumbersTheParametersOutsideTextsAndNames) {
    struct Case {
        const char* sql;
        const char* numbered;
        int count;
    };
    const Case cases[] = {
        {"SELECT 1", "SELECT 1", 0},
        {"UPDATE t SET a=?,b=? WHERE id=?", "UPDATE t SET a=$1,b=$2 WHERE id=$3", 3},
        {"SELECT '?' FROM t WHERE a=?", "SELECT '?' FROM t WHERE a=$1", 1},
        {"SELECT \"wer?\" FROM t WHERE \"a\"\"?\"=?", "SELECT \"wer?\" FROM t WHERE \"a\"\"?\"=$1",
         1},
        {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a count left unwritten fails even where 0 is expected.
        int count = -1;
        EXPECT_EQ(numberedParameters(QString::fromUtf8(c.sql), &count),
                  QString::fromUtf8(c.numbered))
            << c.sql;
        EXPECT_EQ(count, c.count) << c.sql;
    }
}

// Values read as numbers the way SQLite reads them from a file: the leading number, beyond 64 bits
// clamped, beyond a double infinite (or 0 when tiny), no number at all 0; never a number cut at
// its first character the parser could not take.
TEST(PgDatabase, ReadsNumbersAsSQLiteReadsThem) {
    QString error;
    auto db = PgDatabase::open(testServerUri(), &error);
    ASSERT_TRUE(db) << error.toStdString();
    Statement row(
        *db, QStringLiteral("SELECT 99999999999999999999::numeric, -99999999999999999999::numeric, "
                            "12.75::numeric, 'abc'::text, '42abc'::text, 1e400::numeric, "
                            "1e-400::numeric, 9223372036854775807::bigint"));
    ASSERT_EQ(row.step(), Statement::Step::Row);
    EXPECT_EQ(row.int64(0), std::numeric_limits<qint64>::max());
    EXPECT_EQ(row.int64(1), std::numeric_limits<qint64>::min());
    EXPECT_EQ(row.int64(2), 12);
    EXPECT_EQ(row.real(2), 12.75);
    EXPECT_EQ(row.int64(3), 0);
    EXPECT_EQ(row.real(3), 0.0);
    EXPECT_EQ(row.int64(4), 42);
    EXPECT_EQ(row.real(5), std::numeric_limits<double>::infinity());
    EXPECT_EQ(row.real(6), 0.0);
    EXPECT_EQ(row.int64(7), std::numeric_limits<qint64>::max());
}

TEST(PgDatabase, ASlowStatementTellsTheWindowItWaitsAndWhenItEnded) {
    QString error;
    auto db = PgDatabase::open(testServerUri(), &error);
    ASSERT_TRUE(db) << error.toStdString();
    std::vector<bool> told;
    // The observer writes to the local vector, so the former one has to be put back before the
    // test ends.
    const BusyWaitObserver before =
        setBusyWaitObserver([&told](bool waiting) { told.push_back(waiting); });
    Statement slow(*db, QStringLiteral("SELECT pg_sleep(0.4), ?"));
    // Parameters count from 0 here, though the server calls the first $1. Column 0 belongs to
    // pg_sleep, so the 5 comes back in column 1.
    ASSERT_TRUE(slow.bind(0, DbValue::fromInteger(5)));
    ASSERT_EQ(slow.step(), Statement::Step::Row);
    EXPECT_EQ(slow.int64(1), 5);
    setBusyWaitObserver(before);
    // The wait may be told more than once, so the first and last calls are checked and not an
    // exact number.
    ASSERT_GE(told.size(), 2u);
    EXPECT_TRUE(told.front());
    EXPECT_FALSE(told.back()) << "the wait's end is told";

    // A quick statement tells nothing.
    told.clear();
    setBusyWaitObserver([&told](bool waiting) { told.push_back(waiting); });
    Statement quick(*db, QStringLiteral("SELECT 1"));
    EXPECT_EQ(quick.step(), Statement::Step::Row);
    setBusyWaitObserver(before);
    EXPECT_TRUE(told.empty());
}

}  // namespace
