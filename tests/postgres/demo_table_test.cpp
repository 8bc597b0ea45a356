// The demo tool's table on the server against its file: the same records value for value, pictures
// and remarks byte for byte, in the column types the server is to use.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <bit>
#include <cstring>

#include "database/postgres/pg_connection.h"
#include "postgres/server_tables.h"

namespace {

// Has the demo tool fill the server's table and reads it back over libpq. expectSameRecords
// fetches the whole server result first, then steps through the SQLite file beside it; both
// selects take lagerColumns() ordered by ID, so row and column numbers mean the same on either
// side. The second test uses two connections, one that writes and one that only listens, and rests
// on a freshly filled table. The numbers here are PostgreSQL's fixed type OIDs, as PQftype reports
// them.
constexpr Oid kInt8 = 20, kFloat8 = 701, kText = 25, kBytea = 17;

// Binary results carry numbers in network byte order: the eight bytes 00 00 00 00 00 00 00 05
// become 5 on any host. A value of another length is reported and read as 0, so nothing is read
// past the view.
template <typename T>
T bigEndian(std::string_view bytes) {
    EXPECT_EQ(bytes.size(), sizeof(T));
    T value{};
    if (bytes.size() == sizeof(T)) value = qFromBigEndian<T>(bytes.data());
    return value;
}

// The view points into SQLite's own memory and holds only until the statement steps on or is
// finalized. An empty blob gives a null pointer with length 0, which still equals an empty server
// value.
std::string_view sqliteBytes(sqlite3_stmt* row, int column) {
    const void* data = sqlite3_column_blob(row, column);
    return {static_cast<const char*>(data),
            static_cast<std::size_t>(sqlite3_column_bytes(row, column))};
}

// Every record of the file's table against the server's, in ID order.
void expectSameRecords(const QString& file, PgConnection& server) {
    const PgResult table = server.exec(QStringLiteral("SELECT ") + lagerColumns() +
                                           QStringLiteral(" FROM \"Lager\" ORDER BY \"ID\""),
                                       {}, true);
    ASSERT_TRUE(table.ok()) << server.lastError().message.toStdString();
    // The types the server keeps them in, whatever the values.
    const Oid expected[] = {kInt8, kBytea, kText, kText,   kBytea, kInt8,
                            kInt8, kText,  kInt8, kFloat8, kText,  kText};
    ASSERT_EQ(table.columns(), 12);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(PQftype(table.get(), k), expected[k]) << "column " << k;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* row = nullptr;
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM Lager ORDER BY ID").arg(lagerColumns()).toUtf8();
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &row, nullptr), SQLITE_OK);
    int rows = 0;
    int contents = 0;
    // Any result but a row ends the loop, an error too; the count compared after it then shows the
    // records that were not reached.
    for (; sqlite3_step(row) == SQLITE_ROW; ++rows) {
        ASSERT_LT(rows, table.rows());
        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE(testing::Message() << "record " << rows + 1 << ", column " << k);
            const int type = sqlite3_column_type(row, k);
            // A NULL must be one on both sides; the switch has no case for it, so nothing more is
            // compared.
            ASSERT_EQ(table.isNull(rows, k), type == SQLITE_NULL);
            const std::string_view value = table.value(rows, k);
            switch (type) {
                case SQLITE_INTEGER:
                    EXPECT_EQ(bigEndian<qint64>(value), sqlite3_column_int64(row, k));
                    break;
                case SQLITE_FLOAT:
                    // A float8 travels as the eight bytes of an IEEE double, so it is swapped as
                    // an integer and only then reinterpreted: 0x3FF8000000000000 is 1.5. The
                    // comparison is exact, with no tolerance.
                    EXPECT_EQ(std::bit_cast<double>(bigEndian<quint64>(value)),
                              sqlite3_column_double(row, k));
                    break;
                case SQLITE_BLOB:
                    ++contents;
                    [[fallthrough]];
                case SQLITE_TEXT:
                    EXPECT_TRUE(value == sqliteBytes(row, k))
                        << "lengths " << value.size() << ", " << sqliteBytes(row, k).size();
                    break;
            }
        }
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
    EXPECT_EQ(rows, table.rows());
    // Without a single blob in the file the byte comparison of contents would never have run.
    EXPECT_GT(contents, 0);
}

TEST(DemoTable, HoldsTheSameRecordsAsTheDemoFile) {
    struct Case {
        const char* what;
        QStringList options;
    };
    const Case cases[] = {
        {"the demo records", {}},
        {"generated records",
         {QStringLiteral("--rows"), QStringLiteral("3000"), QStringLiteral("--seed"),
          QStringLiteral("7")}},
    };
    const auto server = openTestServer();
    ASSERT_TRUE(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("DemoDB4.sqlite3"));
        ASSERT_TRUE(writeDemoToFileAndServer(file, c.options));
        expectSameRecords(file, *server);
    }
}

// Others hear of every change through the trigger, and a new record gets the ID after the last.
TEST(DemoTable, TellsListenersOfChangesAndGivesNewRecordsTheNextId) {
    // The expected 32 below relies on this fill leaving 31 as the last ID.
    ASSERT_EQ(runDemoTool({QStringLiteral("--postgres"), testServerUri()}), 0);
    const auto listener = openTestServer();
    const auto writer = openTestServer();
    ASSERT_TRUE(listener && writer);
    // Must come before the writes: a session is told only of notifications sent after its LISTEN
    // took effect.
    ASSERT_FALSE(listener->execute(QStringLiteral("LISTEN lager_changed")));

    const PgResult inserted = writer->exec(
        QStringLiteral("INSERT INTO \"Lager\" (\"Artikel\") VALUES ($1) RETURNING \"ID\""),
        {DbValue::fromText(QStringLiteral("Neu"))});
    ASSERT_TRUE(inserted.ok()) << writer->lastError().message.toStdString();
    EXPECT_EQ(inserted.value(0, 0), "32");
    ASSERT_FALSE(
        writer->execute(QStringLiteral("UPDATE \"Lager\" SET \"Bestand\" = 9 WHERE \"ID\" = 5; "
                                       "UPDATE \"Lager\" SET \"ID\" = 40 WHERE \"ID\" = 6; DELETE "
                                       "FROM \"Lager\" WHERE \"ID\" = 7")));

    // Each round waits until the server sends something; a minute without the rest is a failure.
    std::vector<std::string> heard;
    const QDeadlineTimer deadline(60000);
    while (heard.size() < 5 && !deadline.hasExpired()) {
        pollfd socket{PQsocket(listener->handle()), POLLIN, 0};
        poll(&socket, 1, static_cast<int>(deadline.remainingTime()));
        PQconsumeInput(listener->handle());
        // One read can bring several notices, so the queue is emptied before the next poll, which
        // would not wake for what is already read. The text is copied before the notice is freed.
        while (PGnotify* notice = PQnotifies(listener->handle())) {
            EXPECT_STREQ(notice->relname, "lager_changed");
            heard.emplace_back(notice->extra);
            PQfreemem(notice);
        }
    }
    // The insert gives 32 and the first update 5; changing an ID tells of both the old one and the
    // new, 6 and 40; the delete gives 7.
    EXPECT_EQ(heard, (std::vector<std::string>{"32", "5", "6", "40", "7"}));
}

}  // namespace
