// The server's database behind the program's statements: parameters as the server numbers them,
// and a statement the server is slow to answer keeps telling the window that it waits.

#include "binding/pg_database.h"

#include <gtest/gtest.h>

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
