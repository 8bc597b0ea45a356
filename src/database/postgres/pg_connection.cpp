#include "database/postgres/pg_connection.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <utility>

namespace {

// Type oids of the parameters the server cannot take as untyped text.
constexpr Oid kInt8Oid = 20;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kByteaOid = 17;

QString fromLocal(const char* text) { return text ? QString::fromUtf8(text).trimmed() : QString(); }

struct NameParts {
    QString user, host, port, dbname;
    QByteArray password;
};

// The parts of a connection string that may be shown, and the password to keep out of messages.
// False when libpq cannot read the string.
bool parseConnectionString(const QByteArray& conninfo, NameParts& parts) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.constData(), &parseError);
    // libpq's words on a string it cannot read may quote it, password and all: they are not shown.
    if (parseError) PQfreemem(parseError);
    if (!options) return false;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val) continue;
        const std::string_view keyword = option->keyword;
        if (keyword == "user") parts.user = QString::fromUtf8(option->val);
        if (keyword == "host") parts.host = QString::fromUtf8(option->val);
        if (keyword == "port") parts.port = QString::fromUtf8(option->val);
        if (keyword == "dbname") parts.dbname = QString::fromUtf8(option->val);
        if (keyword == "password") parts.password = option->val;
    }
    PQconninfoFree(options);
    return true;
}

// What the string left out the connection took from the environment.
void completeFromConnection(NameParts& parts, const PGconn* conn) {
    if (!conn) return;
    if (parts.user.isEmpty()) parts.user = fromLocal(PQuser(conn));
    if (parts.host.isEmpty()) parts.host = fromLocal(PQhost(conn));
    if (parts.port.isEmpty()) parts.port = fromLocal(PQport(conn));
    if (parts.dbname.isEmpty()) parts.dbname = fromLocal(PQdb(conn));
    if (parts.password.isEmpty() && PQpass(conn)) parts.password = PQpass(conn);
}

QString displayNameOf(const NameParts& parts) {
    QString name = parts.user.isEmpty() ? QString() : parts.user + QLatin1Char('@');
    name += parts.host.isEmpty() ? QStringLiteral("localhost") : parts.host;
    if (!parts.port.isEmpty()) name += QLatin1Char(':') + parts.port;
    return name + QLatin1Char('/') + parts.dbname;
}

QString withoutPassword(QString message, const QByteArray& password) {
    if (!password.isEmpty()) message.replace(QString::fromUtf8(password), QStringLiteral("***"));
    return message;
}

}  // namespace

bool PgResult::ok() const {
    if (!result_) return false;
    const ExecStatusType status = PQresultStatus(result_.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int PgResult::rows() const { return result_ ? PQntuples(result_.get()) : 0; }
int PgResult::columns() const { return result_ ? PQnfields(result_.get()) : 0; }

bool PgResult::isNull(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) != 0;
}

std::string_view PgResult::value(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

qint64 PgResult::changes() const {
    const char* count = result_ ? PQcmdTuples(result_.get()) : nullptr;
    return count && *count ? QByteArray(count).toLongLong() : 0;
}

QString PgResult::errorCode() const {
    const char* code = result_ ? PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE) : nullptr;
    return code ? QString::fromLatin1(code) : QString();
}

void PgResult::Clear::operator()(pg_result* result) const { PQclear(result); }

PgConnection::PgConnection(pg_conn* conn, QString displayName, QByteArray password)
    : conn_(conn), displayName_(std::move(displayName)), password_(std::move(password)) {}

PgConnection::~PgConnection() {
    freeCopyPiece();
    PQfinish(conn_);
}

std::unique_ptr<PgConnection> PgConnection::open(const QString& uri, QString* error) {
    const QByteArray conninfo = uri.toUtf8();
    NameParts parts;
    if (!parseConnectionString(conninfo, parts)) {
        if (error)
            *error = QStringLiteral(
                "Die Verbindungsangabe ist ungültig (erwartet: "
                "postgresql://benutzer@rechner/datenbank).");
        return nullptr;
    }
    // The URI is read as libpq reads it; the texts always travel as UTF-8, also after a reset.
    const char* keywords[] = {"dbname", "client_encoding", nullptr};
    const char* values[] = {conninfo.constData(), "UTF8", nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    // The server's notices (a session ended by the server among them) are no output of ours.
    if (conn)
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
    completeFromConnection(parts, conn);
    const QString name = displayNameOf(parts);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString reason =
            withoutPassword(conn ? fromLocal(PQerrorMessage(conn)) : QString(), parts.password);
        PQfinish(conn);
        if (error)
            *error = QStringLiteral("Keine Verbindung zur Datenbank %1: %2").arg(name, reason);
        return nullptr;
    }
    return std::unique_ptr<PgConnection>(new PgConnection(conn, name, parts.password));
}

bool PgConnection::connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

bool PgConnection::reconnect() {
    PQreset(conn_);
    if (connected()) {
        if (!sessionSetup_.isEmpty()) PgResult(PQexec(conn_, sessionSetup_.toUtf8().constData()));
        return true;
    }
    error_ = {};
    error_.message = QStringLiteral("Keine Verbindung zur Datenbank %1: %2")
                         .arg(displayName_, scrubbed(fromLocal(PQerrorMessage(conn_))));
    return false;
}

bool PgConnection::setSessionSetup(const QString& sql) {
    sessionSetup_ = sql;
    return !execute(sql);
}

bool PgConnection::ensureConnected() {
    // A server that closed the connection (restarted, or ended our session) has said so on the
    // socket; reading it marks the connection broken before a statement is sent into it.
    // The server's last words and the end of the connection may come apart: whatever is there to
    // read is read.
    if (connected() && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
        pollfd socket{PQsocket(conn_), POLLIN, 0};
        for (int look = 0; look < 4 && connected() && ::poll(&socket, 1, 0) > 0; ++look) {
            if (!PQconsumeInput(conn_)) break;
        }
    }
    return connected() || reconnect();
}

QString PgConnection::scrubbed(QString message) const {
    return withoutPassword(std::move(message), password_);
}

void PgConnection::setError(const QString& statement, pg_result* result) {
    error_ = {};
    error_.statement = statement;
    if (!connected()) {
        error_.message =
            QStringLiteral(
                "Die Verbindung zur Datenbank %1 ist abgebrochen; der nächste Zugriff verbindet "
                "neu.")
                .arg(displayName_);
        return;
    }
    error_.message =
        scrubbed(fromLocal(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_)));
}

PgResult PgConnection::exec(const QString& sql, const std::vector<DbValue>& values,
                            bool binaryResult) {
    error_ = {};
    if (!ensureConnected()) {
        error_.statement = sql;
        return {};
    }
    const std::size_t count = values.size();
    std::vector<QByteArray> storage(count);
    std::vector<const char*> params(count, nullptr);
    std::vector<int> lengths(count, 0);
    std::vector<int> formats(count, 0);
    std::vector<Oid> types(count, 0);
    for (std::size_t n = 0; n < count; ++n) {
        const DbValue& value = values[n];
        QByteArray& bytes = storage[n];
        switch (value.kind) {
            case DbValue::Kind::Null:
                continue;
            case DbValue::Kind::Integer:
                bytes = QByteArray::number(value.integer);
                types[n] = kInt8Oid;
                break;
            case DbValue::Kind::Real: {
                // The shortest text that reads back as the same double.
                char room[32];
                const auto end = std::to_chars(room, room + sizeof room, value.real).ptr;
                bytes = QByteArray(room, static_cast<qsizetype>(end - room));
                types[n] = kFloat8Oid;
                break;
            }
            case DbValue::Kind::Text:
                bytes = value.text.toUtf8();
                break;
            case DbValue::Kind::Utf8:
                // As with SQLite, a null array binds NULL, an empty one the empty text.
                if (value.bytes.isNull()) continue;
                bytes = value.bytes.isEmpty() ? QByteArray("") : value.bytes;
                break;
            case DbValue::Kind::Bytes:
                if (value.bytes.isNull()) continue;
                bytes = value.bytes;
                formats[n] = 1;
                types[n] = kByteaOid;
                break;
        }
        params[n] = bytes.constData();
        lengths[n] = static_cast<int>(bytes.size());
    }
    const QByteArray text = sql.toUtf8();
    if (!PQsendQueryParams(conn_, text.constData(), static_cast<int>(count), types.data(),
                           params.data(), lengths.data(), formats.data(), binaryResult ? 1 : 0)) {
        setError(sql, nullptr);
        return {};
    }
    return awaitResult(sql);
}

PgResult PgConnection::awaitResult(const QString& sql) {
    constexpr int kLookMs = 25;
    const auto quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    // Waits until the answer is in, or the connection failed; past `until` only when `on`, then
    // telling the wait handler if `telling`.
    const auto wait = [&](bool on, bool telling) {
        while (PQisBusy(conn_)) {
            if (!on && std::chrono::steady_clock::now() >= quietUntil) return;
            pollfd socket{PQsocket(conn_), POLLIN, 0};
            const int ready = ::poll(&socket, 1, kLookMs);
            if (ready < 0 && errno != EINTR) return;
            if (ready > 0 && !PQconsumeInput(conn_)) return;
            if (ready == 0 && telling && waitHandler_ &&
                std::chrono::steady_clock::now() >= quietUntil)
                waitHandler_();
        }
    };
    {
        // Most answers come at once.
        const StatementStepScope inside;
        wait(false, false);
    }
    // A slow answer (a row another desk holds locked) is waited for outside the window's thread.
    if (PQisBusy(conn_) && !(outsideWait_ && outsideWait_([&] { wait(true, false); }))) {
        const StatementStepScope inside;
        wait(true, true);
    }
    // One statement gives one result; the null after it ends the statement.
    PgResult result(PQgetResult(conn_));
    while (PGresult* more = PQgetResult(conn_))
        PQclear(more);
    if (!result.ok()) setError(sql, result.get());
    return result;
}

std::optional<DbError> PgConnection::execute(const QString& sql) {
    error_ = {};
    if (!ensureConnected()) {
        error_.statement = sql;
        return error_;
    }
    const PgResult result(PQexec(conn_, sql.toUtf8().constData()));
    if (result.ok()) return std::nullopt;
    setError(sql, result.get());
    return error_;
}

bool PgConnection::send(const QString& sql, bool binaryResult) {
    error_ = {};
    if (!connected()) {
        setError(sql, nullptr);
        return false;
    }
    pending_ = sql;
    if (PQsendQueryParams(conn_, sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr,
                          binaryResult ? 1 : 0))
        return true;
    setError(sql, nullptr);
    return false;
}

PgResult PgConnection::receive() {
    PgResult result(PQgetResult(conn_));
    // A statement gives one result; the null after it ends the statement.
    while (PGresult* more = PQgetResult(conn_))
        PQclear(more);
    if (!result.ok()) setError(pending_, result.get());
    return result;
}

bool PgConnection::startCopyOut(const QString& sql) {
    error_ = {};
    if (!ensureConnected()) {
        error_.statement = sql;
        return false;
    }
    pending_ = sql;
    const PgResult started(PQexec(conn_, sql.toUtf8().constData()));
    if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        setError(sql, started.get());
        return false;
    }
    copying_ = true;
    return true;
}

void PgConnection::freeCopyPiece() {
    if (copyPiece_) PQfreemem(copyPiece_);
    copyPiece_ = nullptr;
}

int PgConnection::readCopy(const char** data) {
    freeCopyPiece();
    if (!copying_) return -1;
    const int length = PQgetCopyData(conn_, &copyPiece_, 1);
    if (length > 0) {
        *data = copyPiece_;
        return length;
    }
    if (length == 0) return 0;
    return endCopy() ? -1 : -2;
}

bool PgConnection::endCopy() {
    copying_ = false;
    const PgResult result(PQgetResult(conn_));
    while (PGresult* more = PQgetResult(conn_))
        PQclear(more);
    if (result.ok()) return true;
    setError(pending_, result.get());
    return false;
}

bool PgConnection::waitForInput(std::chrono::milliseconds wait) {
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    if (socket.fd < 0 || ::poll(&socket, 1, static_cast<int>(wait.count())) <= 0) return false;
    return PQconsumeInput(conn_) == 1;
}

void PgConnection::cancelCopy() {
    freeCopyPiece();
    if (!copying_) return;
    if (PGcancel* cancel = PQgetCancel(conn_)) {
        char reason[256];
        PQcancel(cancel, reason, sizeof reason);
        PQfreeCancel(cancel);
    }
    // What the server sent before it heard of the cancel is read and dropped.
    char* piece = nullptr;
    while (PQgetCopyData(conn_, &piece, 0) > 0) {
        PQfreemem(piece);
        piece = nullptr;
    }
    const DbError kept = error_;
    endCopy();
    error_ = kept;
}

void PgConnection::cancelStatement() {
    if (PGcancel* cancel = PQgetCancel(conn_)) {
        char reason[256];
        PQcancel(cancel, reason, sizeof reason);
        PQfreeCancel(cancel);
    }
}

int PgConnection::backendPid() const { return PQbackendPID(conn_); }
