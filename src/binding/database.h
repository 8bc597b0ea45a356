#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement that finalizes itself; move-only.
class Statement {
  public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    sqlite3_stmt* get() const { return statement_.get(); }
    explicit operator bool() const { return statement_ != nullptr; }
    void finalize() { statement_.reset(); }

  private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// A value waiting to be bound to the next prepared statement. It holds its own text and bytes
// (QByteArray shares them without copying), so nothing it binds can vanish before the statement
// has run.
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

// One open database with its current query statement and the parameters for the next statement.
class Database {
  public:
    explicit Database(sqlite3* handle) : handle_(handle) {}
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return handle_; }
    sqlite3_stmt* current() const { return current_.get(); }

    // How long a statement waits for another program's lock before it fails.
    void setBusyTimeout(int milliseconds) { busyTimeoutMs_ = milliseconds; }
    int busyTimeout() const { return busyTimeoutMs_; }

  private:
    friend int onBusy(void* database, int attempt);
    // Ends a wait for a lock the observer was told about.
    void endBusyWait();
    Statement prepareBound(const QString& sql);
    friend Statement dbPrepareOwned(Database&, const QString&);

    friend bool dbPrepare(Database&, const QString&);
    friend void dbFinish(Database&);
    friend bool dbExecute(Database&, const QString&);
    friend void dbBind(Database&, int, DbValue);
    friend QString dbErrorText(const Database&);
    friend void dbClose(Database&);
    friend bool dbStep(Database&);
    friend QString dbStepError(const Database&);
    friend qint64 dbChanges(const Database&);
    friend int dbErrorCode(const Database&);

    sqlite3* handle_ = nullptr;
    Statement current_;
    std::map<int, DbValue> pending_;
    std::map<int, DbValue> bound_;  // the values the current statement is bound to
    QString lastError_;
    int lastCode_ = 0;
    qint64 changes_ = 0;
    int busyTimeoutMs_ = 0;
    bool waitingForLock_ = false;
    qint64 waitStartedMs_ = 0;
    QString stepError_;
};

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
inline constexpr int kBusyTimeoutMs = 20000;

// Told when a statement starts to wait for another program's lock (true, repeated while the wait
// goes on, so that the window can be kept painted) and when the wait has ended (false).
// Gives back the observer it replaces.
using BusyWaitObserver = std::function<void(bool waiting)>;
BusyWaitObserver setBusyWaitObserver(BusyWaitObserver observer);

// Opens an existing file read-write (never creates one); nullptr on failure.
std::unique_ptr<Database> dbOpen(const QString& fileName);
bool dbPrepare(Database& db, const QString& sql);
// A statement of its own, beside the current query (a table that loads while the user works with
// the rows already there); without parameters. Empty on failure, with the error kept as for
// dbPrepare.
Statement dbPrepareOwned(Database& db, const QString& sql);
bool dbStep(Database& db);
// SQLite's message when the last dbStep ended in an error rather than at the last row; else empty.
QString dbStepError(const Database& db);
QString dbText(Database& db, int column);
// The column's text as SQLite's UTF-8; valid until the next step, finish or prepare.
std::string_view dbTextUtf8(Database& db, int column);
// The storage class of a result column (before any conversion: ask it first).
enum class DbType { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };
DbType dbType(Database& db, int column);
int dbInt(Database& db, int column);
qint64 dbInt64(Database& db, int column);
qint64 dbSize(Database& db, int column);
bool dbBytes(Database& db, int column, void* destination, qint64 length);
void dbFinish(Database& db);
bool dbExecute(Database& db, const QString& sql);
void dbBind(Database& db, int index, DbValue value);
QString dbErrorText(const Database& db);
// The table column a result column of the current statement comes from (a rowid alias gives the
// column's name); empty for an expression.
QString dbColumnOrigin(Database& db, int column);
// SQLite's (extended) result code of the last failed dbPrepare or dbExecute; 0 after a success.
int dbErrorCode(const Database& db);
// Records changed by the last successful dbExecute.
qint64 dbChanges(const Database& db);
void dbClose(Database& db);

// Quotes an identifier for SQL: double quotes around it, inner double quotes doubled.
QString quoteIdentifier(const QString& name);

// Opens the file and reads its catalogue into info (a file that cannot be opened leaves info
// without a database and an empty catalogue). False only for a database kind other than SQLite:
// the program cannot go on then.
bool openDB(const QString& fileName, int databaseKind, DBInfo& info);
void readDBStructure(DBInfo& info);
