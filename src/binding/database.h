#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What went wrong in a database step: SQLite's (extended) result code and message, and the
// statement it happened in. The program decides how to tell the user.
struct DbError {
    int code = 0;
    QString statement;
    QString message;

    // The statement, a line feed and the message; the message alone without a statement.
    QString text() const;
    // Another program held the file locked (SQLITE_BUSY or SQLITE_LOCKED).
    bool isLocked() const;
};

// A value to bind to a statement's parameter. It holds its own text and bytes (QByteArray shares
// them without copying), so nothing it binds can vanish before the statement has run.
struct DbValue {
    enum class Kind { Null, Integer, Real, Text, Utf8, Bytes };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QString text;
    QByteArray bytes;  // UTF-8 text for Utf8, the content for Bytes

    static DbValue null() { return {}; }
    static DbValue fromInteger(qint64 v) { return {Kind::Integer, v, 0, {}, {}}; }
    static DbValue fromReal(double v) { return {Kind::Real, 0, v, {}, {}}; }
    static DbValue fromText(const QString& v) { return {Kind::Text, 0, 0, v, {}}; }
    // Text given as UTF-8 bytes, bound exactly as they are.
    static DbValue fromUtf8(const QByteArray& v) { return {Kind::Utf8, 0, 0, {}, v}; }
    static DbValue fromBytes(const QByteArray& v) { return {Kind::Bytes, 0, 0, {}, v}; }
};

// One open database file. Statements and transactions run on it through the types below.
class Database {
  public:
    explicit Database(sqlite3* handle);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return handle_; }

    // How long a statement waits for another program's lock before it fails.
    void setBusyTimeout(std::chrono::milliseconds timeout) { busyTimeout_ = timeout; }
    std::chrono::milliseconds busyTimeout() const { return busyTimeout_; }

    // SQLite's last error on this connection, for a statement.
    DbError lastError(const QString& statement, int code) const;
    // Records changed by the last statement that ended.
    qint64 changes() const;
    qint64 lastInsertRowid() const;

    // A number that changes whenever another connection has committed a change to the file
    // (none when it cannot be read, for instance under another program's lock).
    std::optional<qint64> othersChangeCount();

    // Ends a wait for a lock the observer was told about; every statement call ends with it.
    void endBusyWait();

  private:
    friend int onBusy(void* database, int attempt);
    friend void dbClose(Database& db);
    friend class ShortLockWait;

    sqlite3* handle_ = nullptr;
    std::chrono::milliseconds busyTimeout_{0};
    // A wait the window does not tell about: the caller tries again later on its own.
    bool quietWait_ = false;
    bool waitingForLock_ = false;
    std::chrono::steady_clock::time_point waitStarted_;
};

// For the statements of its scope a lock held by another program is waited for only briefly and
// without telling the busy observer: they fail with SQLITE_BUSY, and the caller tries again later
// instead of keeping the window waiting (a load's slice, reading a record the user goes into).
class ShortLockWait {
  public:
    ShortLockWait(Database& db, std::chrono::milliseconds wait);
    ~ShortLockWait();
    ShortLockWait(const ShortLockWait&) = delete;
    ShortLockWait& operator=(const ShortLockWait&) = delete;

  private:
    Database& db_;
    std::chrono::milliseconds timeout_;
    bool quiet_;
};

// The storage class of a result column (before any conversion: ask it first).
enum class DbType { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

// A prepared statement that finalizes itself; move-only. Preparing, binding and stepping are
// checked: a bind to a parameter the statement does not have is an error, and so is an error
// while stepping, which never passes for the end of the rows.
class Statement {
  public:
    enum class Step { Row, Done, Error };

    Statement() = default;
    Statement(Database& db, const QString& sql);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_.get(); }
    const QString& sql() const { return sql_; }
    // What failed last: preparing, binding or stepping.
    const DbError& error() const { return error_; }

    // Binds parameter `index` (counted from 0). The statement keeps the value until it is bound
    // anew or the statement goes.
    bool bind(int index, DbValue value);
    bool bindAll(const std::vector<DbValue>& values);
    Step step();
    // Steps to the end of a statement that gives no rows (or whose rows are not wanted).
    bool run();
    // Makes the statement ready to run again; its bound values stay.
    void reset();

    int columnCount() const;
    DbType type(int column) const;
    QString text(int column) const;
    // The column's text as SQLite's UTF-8; valid until the next step or reset.
    std::string_view utf8(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    qint64 size(int column) const;
    QByteArray bytes(int column) const;
    // The table column a result column comes from (a rowid alias gives the column's name); empty
    // for an expression.
    QString origin(int column) const;

  private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    void fail(int code);

    Database* db_ = nullptr;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
    std::vector<DbValue> bound_;
    QString sql_;
    DbError error_;
};

// A write transaction that takes the write lock at once (BEGIN IMMEDIATE): a writer that meets
// another program's lock waits for it in the busy handler instead of failing on the lock's
// upgrade. Rolled back when it goes without a commit. Inside another transaction it is a
// savepoint: its own work is undone without it, and the outer one decides over the rest.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Whether BEGIN succeeded; error() says why not.
    bool begun() const { return begun_; }
    bool commit();
    const DbError& error() const { return error_; }

  private:
    Database& db_;
    bool begun_ = false;
    bool ended_ = false;
    bool nested_ = false;
    DbError error_;
};

// A read transaction (deferred BEGIN) for many reads in a row: one shared lock and one look at the
// file's state for all of them instead of one per statement, and all see the same state of the
// file. Nothing when a transaction is open already. Ends with the object.
class ReadSnapshot {
  public:
    explicit ReadSnapshot(Database& db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    Database& db_;
    bool begun_ = false;
};

// Runs one statement without parameters to its end; the error when it fails.
std::optional<DbError> dbExecute(Database& db, const QString& sql);

// Runs a statement with parameters that changes records; the number of records changed.
struct ExecuteResult {
    qint64 changes = 0;
    std::optional<DbError> error;
};
ExecuteResult dbExecute(Database& db, const QString& sql, const std::vector<DbValue>& values);

struct ColInfo {
    qint64 cid = 0;
    QString ColName;
    QString ColType;
    QString defaultValue;  // the schema's SQL text of the default; text literals keep their quotes
    qint64 notNull = 0;
};

struct TableInfo {
    QString name;
    std::vector<ColInfo> columns;
};

struct DBInfo {
    QString fileName;
    std::unique_ptr<Database> db;
    std::vector<TableInfo> tables;
};

inline constexpr int kDatabaseKindSqlite = 2;
inline constexpr std::chrono::milliseconds kBusyTimeout{20000};

// Told when a statement starts to wait for another program's lock (true, repeated while the wait
// goes on, so that the window can be kept painted) and when the wait has ended (false).
// Gives back the observer it replaces.
using BusyWaitObserver = std::function<void(bool waiting)>;
BusyWaitObserver setBusyWaitObserver(BusyWaitObserver observer);

// Opens an existing file read-write (never creates one); nullptr with SQLite's message on failure.
std::unique_ptr<Database> dbOpen(const QString& fileName, QString* error = nullptr);
// A second connection to a connection's file, only to read, for a thread of its own. It does not
// wait for locks: a statement that meets one fails at once. None for a file without a name.
std::unique_ptr<Database> dbOpenReader(const Database& db);
void dbClose(Database& db);

// Quotes an identifier for SQL: double quotes around it, inner double quotes doubled.
QString quoteIdentifier(const QString& name);

enum class OpenOutcome {
    Opened,          // the file is open and its catalogue read
    WrongKind,       // a database kind other than SQLite: the program cannot go on
    NoFile,          // no database there: an empty file of that name was left
    OpenFailed,      // the file could not be opened (error says why)
    CatalogueFailed  // the file is open, but its catalogue could not be read (error says why)
};
struct OpenResult {
    OpenOutcome outcome = OpenOutcome::Opened;
    DbError error;
};

// Opens the file and reads its catalogue into info; statements wait up to busyTimeout for another
// program's lock.
OpenResult openDB(const QString& fileName, int databaseKind, DBInfo& info,
                  std::chrono::milliseconds busyTimeout = kBusyTimeout);
// Reads the tables and their columns; the error of the first statement that failed.
std::optional<DbError> readDBStructure(DBInfo& info);
