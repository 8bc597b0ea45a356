// The connection to the test server: the cluster pg_virtualenv made for this run, reached through
// the libpq environment it sets.

#include "database/postgres/pg_connection.h"

#include "postgres/server_tables.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QUrl>
#include <limits>

namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

TEST(PgConnection, OpensFromTheEnvironmentAndNamesTheServerWithoutThePassword) {
    const auto connection = openTestServer();
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->connected());
    const QString name = connection->displayName();
    EXPECT_TRUE(name.startsWith(env("PGUSER") + QLatin1Char('@'))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QLatin1Char('/') + env("PGDATABASE"))) << name.toStdString();
    EXPECT_FALSE(name.contains(env("PGPASSWORD")));
}

TEST(PgConnection, OpensFromAUriWithThePasswordInIt) {
    const QString uri =
        QStringLiteral("postgresql://%1:%2@%3:%4/%5")
            .arg(env("PGUSER"), QString::fromLatin1(QUrl::toPercentEncoding(env("PGPASSWORD"))),
                 env("PGHOST"), env("PGPORT"), env("PGDATABASE"));
    QString error;
    const auto connection = PgConnection::open(uri, &error);
    ASSERT_TRUE(connection) << error.toStdString();
    EXPECT_FALSE(connection->displayName().contains(env("PGPASSWORD")));
}

// Whatever fails, the message names the server and never shows the password, neither the one in
// the URI nor the one libpq took from the environment.
TEST(PgConnection, AFailedConnectSaysWhyWithoutThePassword) {
    const QString secret = QStringLiteral("Geheim-7qZ-xyz");
    struct Case {
        const char* what;
        QString uri;
        const char* named;  // what the message must name
    };
    const QString base = QStringLiteral("postgresql://%1:%2@%3:%4/")
                             .arg(env("PGUSER"), secret, env("PGHOST"), env("PGPORT"));
    const Case cases[] = {
        {"wrong password", base + env("PGDATABASE"), "password"},
        {"unknown database",
         QStringLiteral("postgresql://%1@%2:%3/gibt_es_nicht")
             .arg(env("PGUSER"), env("PGHOST"), env("PGPORT")),
         "gibt_es_nicht"},
        {"unknown database, password in the URI", base + QStringLiteral("gibt_es_nicht"),
         "gibt_es_nicht"},
        {"no server on the port", QStringLiteral("postgresql://u:%1@127.0.0.1:1/db").arg(secret),
         "127.0.0.1:1/db"},
        {"unreadable URI", QStringLiteral("postgresql://u:%1@h/db?kein_parameter=1").arg(secret),
         "ungültig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(PgConnection::open(c.uri, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
        EXPECT_FALSE(error.contains(secret)) << error.toStdString();
        EXPECT_FALSE(error.contains(env("PGPASSWORD"))) << error.toStdString();
    }
}

// Values travel as parameters in every kind DbValue has; a text that looks like SQL stays a text.
TEST(PgConnection, BindsEveryKindOfValue) {
    const auto connection = openTestServer();
    ASSERT_TRUE(connection);
    const QByteArray bytes("\x00\x01\xff'\\x", 6);
    const PgResult result = connection->exec(
        QStringLiteral("SELECT $1::bigint, $2::double precision, $3::text, $4::text, $5::bytea, "
                       "$6::text IS NULL, $7::bytea IS NULL, $8::text = ''"),
        {DbValue::fromInteger(std::numeric_limits<qint64>::min()), DbValue::fromReal(0.1 + 0.2),
         DbValue::fromText(QStringLiteral("x'); DROP TABLE t; --")),
         DbValue::fromUtf8(QByteArray("Gießkanne ½")), DbValue::fromBytes(bytes), DbValue::null(),
         DbValue::fromBytes(QByteArray()), DbValue::fromUtf8(QByteArray(""))});
    ASSERT_TRUE(result.ok()) << connection->lastError().message.toStdString();
    EXPECT_EQ(result.value(0, 0), "-9223372036854775808");
    EXPECT_EQ(std::stod(std::string(result.value(0, 1))), 0.1 + 0.2);
    EXPECT_EQ(result.value(0, 2), "x'); DROP TABLE t; --");
    EXPECT_EQ(result.value(0, 3), "Gießkanne ½");
    EXPECT_EQ(result.value(0, 4), "\\x0001ff275c78");
    EXPECT_EQ(result.value(0, 5), "t");
    EXPECT_EQ(result.value(0, 6), "t");
    EXPECT_EQ(result.value(0, 7), "t");
}

TEST(PgConnection, AFailedStatementSaysWhyAndTheConnectionGoesOn) {
    const auto connection = openTestServer();
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->exec(QStringLiteral("SELECT * FROM gibt_es_nicht")).ok());
    EXPECT_TRUE(connection->lastError().message.contains(QLatin1String("gibt_es_nicht")));
    EXPECT_TRUE(connection->exec(QStringLiteral("SELECT 1")).ok());
}

// A session the server ended: the statement after it runs on a new connection.
TEST(PgConnection, TheNextUseReconnectsAfterTheServerEndedTheSession) {
    const auto connection = openTestServer();
    const auto other = openTestServer();
    ASSERT_TRUE(connection && other);
    const int before = connection->backendPid();
    const PgResult ended = other->exec(QStringLiteral("SELECT pg_terminate_backend($1::integer)"),
                                       {DbValue::fromInteger(before)});
    ASSERT_TRUE(ended.ok() && ended.value(0, 0) == "t");
    // The server ends the session shortly after it answered: until our end of it has seen it go.
    pollfd socket{PQsocket(connection->handle()), POLLRDHUP, 0};
    for (int wait = 0; wait < 100 && !(socket.revents & (POLLRDHUP | POLLHUP)); ++wait)
        poll(&socket, 1, 20);
    const PgResult after = connection->exec(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_TRUE(after.ok()) << connection->lastError().message.toStdString();
    EXPECT_NE(QByteArray(after.value(0, 0).data(), static_cast<qsizetype>(after.value(0, 0).size()))
                  .toInt(),
              before);
    EXPECT_NE(connection->backendPid(), before);
}

// Ended while a statement runs: that statement fails with a message that says so, and the next
// one reconnects.
TEST(PgConnection, AStatementThatLosesTheConnectionSaysSoAndTheNextReconnects) {
    const auto connection = openTestServer();
    ASSERT_TRUE(connection);
    const PgResult ended =
        connection->exec(QStringLiteral("SELECT pg_terminate_backend(pg_backend_pid())"));
    EXPECT_FALSE(ended.ok());
    EXPECT_TRUE(connection->lastError().message.contains(QLatin1String("abgebrochen")))
        << connection->lastError().message.toStdString();
    EXPECT_FALSE(connection->lastError().message.contains(env("PGPASSWORD")));
    EXPECT_TRUE(connection->exec(QStringLiteral("SELECT 1")).ok())
        << connection->lastError().message.toStdString();
}

}  // namespace
