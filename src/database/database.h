#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What went wrong in a database step: the result code and message, and the statement it happened
// in. The program decides how to tell the user.
struct DbError {
    int code = 0;
    QString statement;
    QString message;

    // The statement, a line feed and the message; the message alone without a statement.
    QString text() const;
    // Another program held the file or the record locked.
    bool isLocked() const;
    // The server could not be reached; the next statement tries to connect again.
    bool isConnectionLost() const;
};

// Result codes are numbered as SQLite numbers its own (extended codes keep the primary code in
// their low byte), whatever kind of database gave them.
inline constexpr int kDbFailed = 1;
inline constexpr int kDbBusy = 5;
inline constexpr int kDbLocked = 6;
inline constexpr int kDbIoError = 10;
inline constexpr int kDbCorrupt = 11;
inline constexpr int kDbNotFound = 12;
inline constexpr int kDbCantOpen = 14;
inline constexpr int kDbConstraint = 19;
inline constexpr int kDbMisuse = 21;
// An I/O error of a code of its own: the connection to the server is gone.
inline constexpr int kDbConnectionLost = kDbIoError | (200 << 8);
// Codes of their own: no database is open (or the grid has no key to find records by), and a
// server that sent what no answer may hold. 0 is success and never an error's code.
inline constexpr int kDbNoDatabase = kDbMisuse | (200 << 8);
inline constexpr int kDbMalformedAnswer = kDbCorrupt | (200 << 8);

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

struct LoadTarget;
struct TableSchema;
class TableLoad;
struct TableInfo;

// What a statement step gave.
enum class DbStep { Row, Done, Error };

// The storage class of a result column (before any conversion: ask it first).
enum class DbType { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

// One prepared statement of a database kind. Statement owns it; nothing else calls it.
class StatementEngine {
  public:
    virtual ~StatementEngine() = default;

    virtual int parameterCount() const = 0;
    // Binds parameter `index` (from 0). The value stays with the Statement until it is bound anew.
    virtual bool bind(int index, const DbValue& value, DbError& error) = 0;
    virtual DbStep step(DbError& error) = 0;
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual DbType type(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual std::string_view utf8(int column) const = 0;
    virtual qint64 int64(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual qint64 size(int column) const = 0;
    virtual QByteArray bytes(int column) const = 0;
    virtual QString name(int column) const = 0;
    virtual QString origin(int column) const = 0;
    // The file's own statement, for the loads that read it value by value; none on a server.
    virtual sqlite3_stmt* fileStatement() const { return nullptr; }
};

// How a transaction begins. A write holds its write lock from the start, so that two writers that
// both read first cannot lock each other out; a read snapshot sees one state of the table for all
// its statements and writes nothing.
enum class TransactionBehaviour { Write, ReadSnapshot };

// One open database: a file, or a table's database on a server. Statements and transactions run
// on it through the types below; what differs between the kinds sits behind this interface.
class Database {
  public:
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // How messages name the database: the file name, or user@host:port/dbname.
    virtual QString displayName() const = 0;
    virtual std::unique_ptr<StatementEngine> prepare(const QString& sql, DbError& error) = 0;
    // Records changed by the last statement that ended.
    virtual qint64 changes() const = 0;
    virtual bool inTransaction() const = 0;
    // The statement that begins a transaction of the given behaviour.
    virtual QString beginStatement(TransactionBehaviour behaviour) const = 0;
    // A query that makes a snapshot begun just now take its snapshot at once: both engines take
    // it at the first read, not at BEGIN.
    virtual QString snapshotStartQuery() const = 0;
    // Reads the tables and their columns.
    virtual std::optional<DbError> readStructure(std::vector<TableInfo>& tables) = 0;
    // A full load of the grid's table in slices.
    virtual std::unique_ptr<TableLoad> newLoad(LoadTarget target) = 0;
    // A number that changes whenever another connection has committed a change (none when it
    // cannot be told now, for instance under another program's lock). Never waits.
    virtual std::optional<qint64> othersChangeCount() = 0;
    // The keys of the records others changed since the last call, as their notices named them
    // (the texts of the key); none when that cannot be told (a notice without a key, too many,
    // a connection opened anew, a file): then any record may have changed.
    virtual std::optional<std::vector<QString>> takeChangedKeys() { return std::nullopt; }
    // A socket that turns readable when another connection's change may have been told (a
    // server's notice), so that the window can look at once; -1 where changes are only found by
    // asking (a file).
    virtual int othersChangeSocket() const { return -1; }
    // How many records the table holds as the database guesses them without reading them all;
    // -1 when it cannot tell.
    virtual qint64 estimateRecords(const TableSchema& schema) = 0;
    // A second connection to the same database, only to read, for a thread of its own; none
    // where there is none to open.
    virtual std::unique_ptr<Database> openReader() const { return nullptr; }
    // Ends the statement that runs on this connection now, from any thread: it fails.
    virtual void interrupt() {}
    // Whether records are found by a rowid (a file); a server's table has none.
    virtual bool hasRowids() const = 0;
    // Why New cannot give a record a key it can be found by again; empty when it can.
    virtual QString newRecordObstacle(const TableSchema& schema) = 0;
    // Closes the connection; every later statement fails.
    virtual void close() = 0;

    // How long a statement waits for another program's lock before it fails.
    void setBusyTimeout(std::chrono::milliseconds timeout) { busyTimeout_ = timeout; }
    std::chrono::milliseconds busyTimeout() const { return busyTimeout_; }
    // Ends a wait for a lock the observer was told about; every statement call ends with it.
    void endBusyWait();
    // While a statement waits outside (see setOutsideWaitLoop), the connection is the waiting
    // thread's: a statement begun on the window's thread meanwhile fails as locked.
    bool waitingOutside() const { return waitingOutside_; }
    // An error where nobody could be told at once (a rollback as a transaction goes): kept until
    // the window takes it to show it.
    void noteUnseenError(DbError error) { unseenError_ = std::move(error); }
    [[nodiscard]] std::optional<DbError> takeUnseenError() {
        return std::exchange(unseenError_, {});
    }

  protected:
    Database() = default;
    // The busy handler: waits for a lock up to the busy timeout (false once it passed). On the
    // window's thread, for a step that can be made again (whatWaitsCanBeMadeAgain), it does not
    // wait but notes that the wait is to be made outside: false at once.
    bool waitForLock(int attempt);
    // Tells the observer that a statement still waits, unless the wait is a quiet one.
    void tellWaiting();
    // Whether the wait of the next step on the window's thread may be made outside it: the step
    // can be made again once the lock is gone.
    void setStepCanBeMadeAgain(bool again) { stepCanBeMadeAgain_ = again; }
    // Whether the last step gave up a wait to have it made outside; clears the note.
    bool takeWaitForOutside() { return std::exchange(waitForOutside_, false); }
    // Whether a wait of the window's thread would be made outside (not a quiet one, a loop set).
    bool waitsOutsideOnWindowThread() const;
    static bool onWindowThread();
    // Runs the work (the step made again, now waiting as long as it must) on a thread of its own
    // while the window's thread waits in the outside loop; the observer hears of the wait's start
    // and, with the statement's end, of its end.
    void waitOutside(const std::function<void()>& work);

  private:
    friend class ShortLockWait;

    std::chrono::milliseconds busyTimeout_{0};
    // A wait the window does not tell about: the caller tries again later on its own.
    bool quietWait_ = false;
    bool waitingForLock_ = false;
    bool stepCanBeMadeAgain_ = false;
    bool waitForOutside_ = false;
    std::atomic<bool> waitingOutside_{false};
    std::chrono::steady_clock::time_point waitStarted_;
    std::optional<DbError> unseenError_;
};

// For the statements of its scope a lock held by another program is waited for only briefly and
// without telling the busy observer: they fail as locked, and the caller tries again later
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

// A prepared statement that finalizes itself; move-only. Preparing, binding and stepping are
// checked: a bind to a parameter the statement does not have is an error, and so is an error
// while stepping, which never passes for the end of the rows.
class Statement {
  public:
    using Step = DbStep;

    Statement() = default;
    Statement(Database& db, const QString& sql);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    explicit operator bool() const { return engine_ != nullptr; }
    // The file's own statement for the loads that read a file; nullptr on a server.
    sqlite3_stmt* get() const { return engine_ ? engine_->fileStatement() : nullptr; }
    const QString& sql() const { return sql_; }
    // What failed last: preparing, binding or stepping.
    const DbError& error() const { return error_; }

    // Binds parameter `index` (counted from 0). The statement keeps the value until it is bound
    // anew or the statement goes.
    [[nodiscard]] bool bind(int index, DbValue value);
    [[nodiscard]] bool bindAll(const std::vector<DbValue>& values);
    [[nodiscard]] Step step();
    // Steps to the end of a statement that gives no rows (or whose rows are not wanted).
    [[nodiscard]] bool run();
    // Makes the statement ready to run again; its bound values stay.
    void reset();

    int columnCount() const { return engine_->columnCount(); }
    DbType type(int column) const { return engine_->type(column); }
    QString text(int column) const { return engine_->text(column); }
    // The column's text as UTF-8; valid until the next step or reset.
    std::string_view utf8(int column) const { return engine_->utf8(column); }
    qint64 int64(int column) const { return engine_->int64(column); }
    double real(int column) const { return engine_->real(column); }
    // The value's length in bytes (of its text, or of its content).
    qint64 size(int column) const { return engine_->size(column); }
    QByteArray bytes(int column) const { return engine_->bytes(column); }
    // The result column's name.
    QString name(int column) const { return engine_->name(column); }
    // The table column a result column comes from (a rowid alias gives the column's name); empty
    // for an expression.
    QString origin(int column) const { return engine_->origin(column); }

  private:
    Database* db_ = nullptr;
    std::unique_ptr<StatementEngine> engine_;
    std::vector<DbValue> bound_;
    QString sql_;
    DbError error_;
};

// A transaction of the given behaviour; a write one takes the write lock at once (in a file BEGIN
// IMMEDIATE): a writer that meets another program's lock waits for it instead of failing on the
// lock's upgrade. Rolled back when it goes without a commit (a rollback that fails is noted as
// the database's unseen error). Never inside another transaction: begun() is false there.
class Transaction {
  public:
    explicit Transaction(Database& db,
                         TransactionBehaviour behaviour = TransactionBehaviour::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Whether BEGIN succeeded; error() says why not.
    bool begun() const { return begun_; }
    [[nodiscard]] bool commit();
    const DbError& error() const { return error_; }

  private:
    Database& db_;
    bool begun_ = false;
    bool ended_ = false;
    DbError error_;
};

// A savepoint inside the transaction open: its own work is undone without a release, and the
// transaction decides over the rest. Named savepoints nest.
class Savepoint {
  public:
    Savepoint(Database& db, QString name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    bool begun() const { return begun_; }
    [[nodiscard]] bool release();
    const DbError& error() const { return error_; }

  private:
    Database& db_;
    QString name_;
    bool begun_ = false;
    bool ended_ = false;
    DbError error_;
};

// A write that lands whole or not at all: a transaction of its own, or a savepoint in the
// transaction already open (a write of many records, each of which may fail alone).
class AtomicWrite {
  public:
    explicit AtomicWrite(Database& db);
    bool begun() const;
    [[nodiscard]] bool commit();
    const DbError& error() const;

  private:
    std::optional<Transaction> transaction_;
    std::optional<Savepoint> savepoint_;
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
[[nodiscard]] std::optional<DbError> dbExecute(Database& db, const QString& sql);

// Runs a statement with parameters that changes records; the number of records changed.
struct ExecuteResult {
    qint64 changes = 0;
    std::optional<DbError> error;
};
[[nodiscard]] ExecuteResult dbExecute(Database& db, const QString& sql,
                                      const std::vector<DbValue>& values);

struct ColInfo {
    qint64 cid = 0;
    QString ColName;
    QString ColType;
    QString defaultValue;  // the schema's SQL text of the default; text literals keep their quotes
    qint64 notNull = 0;
    int keyPart = 0;  // its place in the primary key, from 1; 0 when it is no part of it
    // The values its type allows, in their order, where the type is a server's enum type.
    QStringList enumValues = {};
};

struct TableInfo {
    QString name;
    std::vector<ColInfo> columns;
    QString createSql;  // the statement that made it, where the database keeps one
    bool view = false;
    // Why its columns could not be read (a view of a table that is gone); empty when they were.
    QString unreadable;
    // How a statement names it where its name alone does not: a server's table of another schema
    // than the current one ("archiv"."kunden", shown as archiv.kunden).
    QString sqlName = {};
};

struct DBInfo {
    QString fileName;
    std::unique_ptr<Database> db;
    std::vector<TableInfo> tables;
};

inline constexpr std::chrono::milliseconds kBusyTimeout{20000};

// Told when a statement starts to wait for another program's lock or a slow server (true, maybe
// repeated while the wait goes on) and when the wait has ended (false). Told on the window's
// thread only. Gives back the observer it replaces.
using BusyWaitObserver = std::function<void(bool waiting)>;
BusyWaitObserver setBusyWaitObserver(BusyWaitObserver observer);

// Nothing handles the window's events inside a statement. A statement on the window's thread that
// would have to wait gives the wait to a thread of its own, where it is made again, and the
// window's thread waits outside the statement in this loop (painted, taking input that is answered
// afterwards) until `done` holds. Without a loop the statement waits where it stands, handling no
// events. Gives back the loop it replaces.
using OutsideWaitLoop = std::function<void(const std::function<bool()>& done)>;
OutsideWaitLoop setOutsideWaitLoop(OutsideWaitLoop loop);
// Whether the calling thread is inside a statement's step (for tests: no event may be handled
// there).
bool insideStatementStep();
// Counts the calling thread into a statement's step while it lives.
class StatementStepScope {
  public:
    StatementStepScope();
    ~StatementStepScope();
    StatementStepScope(const StatementStepScope&) = delete;
    StatementStepScope& operator=(const StatementStepScope&) = delete;
};

// Opens an existing file read-write (never creates one); nullptr with SQLite's message on failure.
std::unique_ptr<Database> dbOpen(const QString& fileName, QString* error = nullptr);
void dbClose(Database& db);

// Whether a name given for the database is a server's connection URI (postgresql://…) rather
// than a file.
bool isServerAddress(const QString& name);

// Quotes an identifier for SQL: double quotes around it, inner double quotes doubled.
QString quoteIdentifier(const QString& name);

enum class OpenOutcome {
    Opened,          // the file is open and its catalogue read
    NoFile,          // no database there: an empty file of that name was left
    OpenFailed,      // the file could not be opened (error says why)
    CatalogueFailed  // the file is open, but its catalogue could not be read (error says why)
};
struct OpenResult {
    OpenOutcome outcome = OpenOutcome::Opened;
    DbError error;
};

// Opens the file (or the server's database, for a connection URI) and reads its catalogue into
// info; statements wait up to busyTimeout for another program's lock.
[[nodiscard]] OpenResult openDB(const QString& fileName, DBInfo& info,
                                std::chrono::milliseconds busyTimeout = kBusyTimeout);
// A second, read-only connection to the same file, which another thread may use while this one
// works on (none for a server). Made on the thread that uses `db`.
std::unique_ptr<Database> openReaderBeside(const Database& db);
// A file's own connection, for what only SQLite offers (the program's own collations and
// functions on it); nullptr for a server.
sqlite3* fileHandleOf(Database& db);
// The number of records of a table; -1 when it cannot be counted now (locked, gone).
qint64 countRecords(Database& db, const QString& table);
// Reads the tables and their columns; the error of the first statement that failed.
[[nodiscard]] std::optional<DbError> readDBStructure(DBInfo& info);
