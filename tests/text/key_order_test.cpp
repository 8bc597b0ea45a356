#include <gtest/gtest.h>

#include <sqlite3.h>
#include <cmath>
#include <compare>
#include <limits>
#include <string>
#include <vector>

#include "database/record_key.h"

namespace {

RecordKey integer(qint64 value) { return RecordKey::fromInteger(value); }
RecordKey real(double value) { return {RecordKey::Type::Real, 0, value, {}}; }
RecordKey text(QByteArray utf8) { return RecordKey::fromText(utf8); }
RecordKey blob(QByteArray bytes) { return {RecordKey::Type::Blob, 0, 0, bytes}; }
RecordKey null() { return {}; }

std::string stored(const RecordKey& key) {
    std::string out;
    key.encode(out);
    return out;
}

int sign(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

std::string shown(const RecordKey& key) {
    return std::string(1, static_cast<char>(key.type)) + ":" + key.display().toStdString();
}

// How SQLite itself compares the two values: -1, 0 or 1.
class SqliteComparison {
  public:
    SqliteComparison() {
        sqlite3_open(":memory:", &db_);
        // NULL compares as nothing in SQL but stands first in ORDER BY.
        sqlite3_prepare_v2(db_,
                           "SELECT CASE WHEN ?1 IS ?2 THEN 0 WHEN ?1 IS NULL THEN -1 "
                           "WHEN ?2 IS NULL THEN 1 WHEN ?1 < ?2 THEN -1 ELSE 1 END",
                           -1, &statement_, nullptr);
    }
    ~SqliteComparison() {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }

    int operator()(const RecordKey& a, const RecordKey& b) {
        sqlite3_reset(statement_);
        bind(1, a);
        bind(2, b);
        EXPECT_EQ(sqlite3_step(statement_), SQLITE_ROW);
        return sqlite3_column_int(statement_, 0);
    }

  private:
    void bind(int at, const RecordKey& key) {
        switch (key.type) {
            case RecordKey::Type::Integer:
                sqlite3_bind_int64(statement_, at, key.integer);
                break;
            case RecordKey::Type::Real:
                sqlite3_bind_double(statement_, at, key.real);
                break;
            case RecordKey::Type::Text:
                sqlite3_bind_text(statement_, at, key.bytes.constData(),
                                  static_cast<int>(key.bytes.size()), SQLITE_TRANSIENT);
                break;
            case RecordKey::Type::Blob:
                sqlite3_bind_blob(statement_, at, key.bytes.constData(),
                                  static_cast<int>(key.bytes.size()), SQLITE_TRANSIENT);
                break;
            case RecordKey::Type::Null:
                sqlite3_bind_null(statement_, at);
                break;
            case RecordKey::Type::Composite:
                ADD_FAILURE() << "a composite key is compared by its parts";
                break;
        }
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

struct OrderCase {
    RecordKey a;
    RecordKey b;
    int order;       // of a against b
    bool sameValue;  // SQLite sees the two as equal; the key order still tells them apart
};

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 kTwoTo53 = qint64{1} << 53;

const OrderCase kCases[] = {
    // The storage classes: NULL, numbers, text, blob.
    {null(), integer(kMin), -1, false},
    {null(), real(-kInf), -1, false},
    {integer(kMax), text(""), -1, false},
    {real(kInf), text(""), -1, false},
    {text("zzz"), blob(""), -1, false},
    {text("a"), blob("a"), -1, false},
    {null(), null(), 0, false},
    // Integers against reals, exactly: no rounding of the integer to a double.
    {integer(kTwoTo53 + 1), real(static_cast<double>(kTwoTo53)), 1, false},
    {integer(kTwoTo53 - 1), real(static_cast<double>(kTwoTo53)), -1, false},
    {integer(kTwoTo53), real(static_cast<double>(kTwoTo53)), -1, true},
    {integer(kMax), real(9223372036854775808.0), -1, false},
    {integer(kMax), real(9223372036854774784.0), 1, false},
    {integer(kMin), real(-9223372036854775808.0), -1, true},
    {integer(kMin), real(-1e19), 1, false},
    {integer(kMax), real(1e19), -1, false},
    {integer(kMin), real(-kInf), 1, false},
    {integer(kMax), real(kInf), -1, false},
    // Fractions, also of negative values.
    {integer(0), real(0.5), -1, false},
    {integer(1), real(0.5), 1, false},
    {integer(-2), real(-2.5), 1, false},
    {integer(-3), real(-2.5), -1, false},
    {integer(2), real(2.0), -1, true},
    // Reals by value, negative ones too; -0.0 and 0.0 apart by their bits.
    {real(-2.5), real(-1.0), -1, false},
    {real(-1.0), real(0.5), -1, false},
    {real(-kInf), real(-1e308), -1, false},
    {real(-0.0), real(0.0), -1, true},
    {integer(0), real(-0.0), -1, true},
    {real(1.5), real(1.5), 0, false},
    // Texts and blobs byte by byte, unsigned, then the shorter first.
    {text("ab"), text("abc"), -1, false},
    {text("a"), text(QByteArray("a\0", 2)), -1, false},
    {text("B"), text("a"), -1, false},
    {text("b"), text("ä"), -1, false},
    {text("10"), text("9"), -1, false},
    {blob("\x7f"), blob("\x80"), -1, false},
    {blob(""), blob(QByteArray("\0", 1)), -1, false},
    {text("x"), text("x"), 0, false},
};

TEST(KeyOrder, KeysOrderAsSqliteOrdersTheirValues) {
    SqliteComparison sqlite;
    for (const OrderCase& c : kCases) {
        SCOPED_TRACE(shown(c.a) + " against " + shown(c.b));
        EXPECT_EQ(sign(c.a <=> c.b), c.order);
        EXPECT_EQ(sign(c.b <=> c.a), -c.order);
        EXPECT_EQ(sign(RecordKey::compareStored(stored(c.a), stored(c.b))), c.order);
        EXPECT_EQ(sign(RecordKey::compareStored(stored(c.b), stored(c.a))), -c.order);
        EXPECT_EQ(c.a == c.b, c.order == 0);
        EXPECT_EQ(sqlite(c.a, c.b), c.sameValue ? 0 : c.order);
    }
}

// Every key of the cases against every other: one order on both forms, the order SQLite gives
// wherever it tells the values apart, and keys equal only where they are the same key.
TEST(KeyOrder, AllKeysFormOneStrictOrder) {
    std::vector<RecordKey> keys;
    for (const OrderCase& c : kCases) {
        keys.push_back(c.a);
        keys.push_back(c.b);
    }
    SqliteComparison sqlite;
    for (const RecordKey& a : keys) {
        for (const RecordKey& b : keys) {
            SCOPED_TRACE(shown(a) + " against " + shown(b));
            const int order = sign(a <=> b);
            EXPECT_EQ(sign(RecordKey::compareStored(stored(a), stored(b))), order);
            EXPECT_EQ(order == 0, stored(a) == stored(b));
            const int theirs = sqlite(a, b);
            if (theirs != 0) {
                EXPECT_EQ(order, theirs);
            }
            for (const RecordKey& c : keys) {
                if (order <= 0 && sign(b <=> c) <= 0) {
                    EXPECT_LE(sign(a <=> c), 0) << shown(c);
                }
            }
        }
    }
}

// A key stored in a form this program does not know counts as NULL, as it decodes.
TEST(KeyOrder, AnUnknownStoredFormIsNull) {
    EXPECT_EQ(sign(RecordKey::compareStored("", "n")), 0);
    EXPECT_EQ(sign(RecordKey::compareStored("?xyz", "")), 0);
    EXPECT_EQ(sign(RecordKey::compareStored("?xyz", stored(integer(kMin)))), -1);
}

}  // namespace
