#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "database/database.h"

struct pg_conn;
struct pg_result;

// A result of a statement on the server; cleared with the object. Move-only.
class PgResult {
  public:
    PgResult() = default;
    explicit PgResult(pg_result* result) : result_(result) {}

    explicit operator bool() const { return result_ != nullptr; }
    pg_result* get() const { return result_.get(); }
    // The statement ran: it changed records or gave rows.
    bool ok() const;
    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    // A value's bytes as the server sent them (text, or binary for a binary result); valid as long
    // as the result.
    std::string_view value(int row, int column) const;
    // Records changed by an INSERT, UPDATE or DELETE; 0 for other statements.
    qint64 changes() const;
    // The server's five-character error code (SQLSTATE), empty without an error.
    QString errorCode() const;

  private:
    struct Clear {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Clear> result_;
};

// One connection to a PostgreSQL server, opened from a libpq connection URI. What the URI leaves
// out comes from libpq's environment and password file, the password above all, so that it never
// passes through this program's messages or files. Values always travel as bound parameters.
//
// A connection the server closed is opened again on its next use; a statement that loses the
// connection while it runs fails with a message that says so.
class PgConnection {
  public:
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // The connection, or none with a message (German, without the password) in error.
    static std::unique_ptr<PgConnection> open(const QString& uri, QString* error = nullptr);

    pg_conn* handle() const { return conn_; }
    // How messages name the server: user@host:port/dbname.
    const QString& displayName() const { return displayName_; }
    bool connected() const;
    // Opens the connection anew (a transaction that was open is gone); false with lastError().
    bool reconnect();
    // Statements that set up each session: run now and after every reconnect. False with
    // lastError() when they failed now.
    bool setSessionSetup(const QString& sql);

    // Runs one statement with its values bound to $1, $2, …; binaryResult asks for the values in
    // the server's binary form. A failure leaves an empty or failed result and lastError().
    // While the server has not answered, the wait handler is called every few milliseconds.
    PgResult exec(const QString& sql, const std::vector<DbValue>& values = {},
                  bool binaryResult = false);
    // Runs statements without parameters (several, separated by semicolons); the error if one
    // failed.
    std::optional<DbError> execute(const QString& sql);
    const DbError& lastError() const { return error_; }

    // Sends a statement without parameters and without waiting for its result, which receive()
    // then takes; the connection runs nothing else in between. False with lastError().
    bool send(const QString& sql, bool binaryResult = false);
    PgResult receive();

    // Runs a `COPY ... TO STDOUT`; its data then come from readCopy() until it ends. Nothing else
    // runs on the connection meanwhile. False with lastError().
    bool startCopyOut(const QString& sql);
    // The next piece of the data in *data (valid until the next call) and its length; 0 when none
    // has arrived yet (waitForInput() waits for it); -1 at the end, -2 when the COPY failed
    // (lastError() says why).
    int readCopy(const char** data);
    // Waits up to `wait` for data from the server; false when none came.
    bool waitForInput(std::chrono::milliseconds wait);
    // Stops a COPY still sending and drops what it sent.
    void cancelCopy();
    // Asks the server to end the statement it runs for this connection; from any thread.
    void cancelStatement();
    bool copying() const { return copying_; }

    // Called while a statement waits for the server's answer (a locked row, a slow network), to
    // say so.
    void setWaitHandler(std::function<void()> handler) { waitHandler_ = std::move(handler); }
    // Given the rest of a wait for an answer, makes it outside the window's thread (see
    // setOutsideWaitLoop) and gives true, or gives false, and the wait is made where it stands.
    using OutsideWait = std::function<bool(const std::function<void()>& wait)>;
    void setOutsideWait(OutsideWait wait) { outsideWait_ = std::move(wait); }

    // The server's process serving this connection.
    int backendPid() const;

  private:
    PgConnection(pg_conn* conn, QString displayName, QByteArray password);
    // Reads what the server sent meanwhile, and opens the connection anew when the server has
    // closed it. False when no connection could be had.
    bool ensureConnected();
    QString scrubbed(QString message) const;
    void setError(const QString& statement, pg_result* result);
    void freeCopyPiece();
    // Waits for the answer to the statement sent, telling the wait handler meanwhile.
    PgResult awaitResult(const QString& sql);
    // Takes the COPY's closing result; false when it failed.
    bool endCopy();

    pg_conn* conn_ = nullptr;
    QString displayName_;
    QByteArray password_;  // only to keep it out of messages
    QString pending_;      // the statement sent and not yet received
    QString sessionSetup_;
    std::function<void()> waitHandler_;
    OutsideWait outsideWait_;
    char* copyPiece_ = nullptr;
    bool copying_ = false;
    DbError error_;
};
