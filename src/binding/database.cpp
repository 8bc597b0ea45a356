/*
 * Wraps an SQLite connection, its prepared statements and its transactions, and reads a file's
 * tables and columns into DBInfo. Failures come back as DbError values, not exceptions. A
 * Statement or Transaction refers to its Database and must not outlive it. When a lock is met,
 * onBusy waits and marks the Database as waiting; Statement calls endBusyWait after preparing and
 * after stepping, which clears the mark and tells the observer. ShortLockWait changes the timeout
 * that onBusy reads, for the length of a scope.
 */
#include "binding/database.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <thread>
#include <utility>

namespace {

// One observer for all connections, created on first use, so the order of static initialisation
// does not matter.
BusyWaitObserver& busyWaitObserver() {
    static BusyWaitObserver observer;
    return observer;
}

// Also sets how often the observer is called, and about how far a wait can run past its timeout.
constexpr std::chrono::milliseconds kBusyPoll{25};

QString sqliteMessage(sqlite3* handle) {
    return QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(handle)));
}

// Text and bytes are bound with SQLITE_STATIC: SQLite keeps only the pointer, so the value must
// stay alive and unchanged until it is bound anew or the statement is finalised.
int bindValue(sqlite3_stmt* statement, int parameter, const DbValue& value) {
    switch (value.kind) {
        case DbValue::Kind::Null:
            return sqlite3_bind_null(statement, parameter);
        case DbValue::Kind::Integer:
            return sqlite3_bind_int64(statement, parameter, value.integer);
        case DbValue::Kind::Real:
            return sqlite3_bind_double(statement, parameter, value.real);
        case DbValue::Kind::Text:
            // The length is in bytes, two for each UTF-16 unit: ABC gives 6.
            return sqlite3_bind_text16(statement, parameter, value.text.utf16(),
                                       static_cast<int>(value.text.size() * 2), SQLITE_STATIC);
        case DbValue::Kind::Utf8:
            return sqlite3_bind_text64(statement, parameter, value.bytes.constData(),
                                       static_cast<sqlite3_uint64>(value.bytes.size()),
                                       SQLITE_STATIC, SQLITE_UTF8);
        case DbValue::Kind::Bytes:
            return sqlite3_bind_blob64(statement, parameter, value.bytes.constData(),
                                       static_cast<sqlite3_uint64>(value.bytes.size()),
                                       SQLITE_STATIC);
    }
    return SQLITE_MISUSE;
}

}  // namespace

bool DbError::isLocked() const {
    // With extended result codes the low byte holds the primary code: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, SQLITE_BUSY.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The old values are saved before the body changes them, and the destructor puts them back, so
// guards can be nested. The minimum means a guard can shorten a wait but not lengthen it: 500 ms
// inside a guard of 0 ms stays 0.
ShortLockWait::ShortLockWait(Database& db, std::chrono::milliseconds wait)
    : db_(db), timeout_(db.busyTimeout_), quiet_(db.quietWait_) {
    db_.busyTimeout_ = std::min(wait, timeout_);
    db_.quietWait_ = true;
}

ShortLockWait::~ShortLockWait() {
    db_.busyTimeout_ = timeout_;
    db_.quietWait_ = quiet_;
}

QString DbError::text() const {
    return statement.isEmpty() ? message : statement + QLatin1Char('\n') + message;
}

// Returns the observer set before, so that a caller can restore it.
BusyWaitObserver setBusyWaitObserver(BusyWaitObserver observer) {
    return std::exchange(busyWaitObserver(), std::move(observer));
}

// SQLite's busy handler: waits in small steps up to the timeout, telling the observer, so that the
// user sees why the window does not answer and the window stays painted. The wait is measured on
// a clock that a change of the system time cannot move.
int onBusy(void* database, int attempt) {
    auto* db = static_cast<Database*>(database);
    const auto now = std::chrono::steady_clock::now();
    // Attempt 0 starts the clock for a new wait. The flag starts it too when endBusyWait has
    // closed the previous wait, so old waiting time is not counted again.
    if (attempt == 0 || !db->waitingForLock_) {
        db->waitingForLock_ = true;
        db->waitStarted_ = now;
    }
    // Returning 0 makes SQLite give up with SQLITE_BUSY; 1 makes it try again. A timeout of 0 ends
    // here on the first attempt, before any sleep.
    if (now - db->waitStarted_ >= db->busyTimeout_) return 0;
    if (busyWaitObserver() && !db->quietWait_) busyWaitObserver()(true);
    std::this_thread::sleep_for(kBusyPoll);
    return 1;
}

Database::Database(sqlite3* handle) : handle_(handle) {}

Database::~Database() {
    if (handle_) sqlite3_close_v2(handle_);
}

void Database::endBusyWait() {
    // Most calls end here, as no lock was met. The flag is cleared before the observer runs, so a
    // nested call does not report the same wait twice.
    if (!waitingForLock_) return;
    waitingForLock_ = false;
    if (busyWaitObserver()) busyWaitObserver()(false);
}

std::optional<qint64> Database::othersChangeCount() {
    // Looked at every second while the program is idle: never waits for a lock.
    const ShortLockWait none(*this, std::chrono::milliseconds(0));
    // The number changes when another connection commits, not through this connection's own
    // commits. It has meaning only compared with an earlier value from this same connection. No
    // value means it could not be read this time, for example because of a lock.
    Statement version(*this, QStringLiteral("PRAGMA data_version"));
    if (!version || version.step() != Statement::Step::Row) return std::nullopt;
    return version.int64(0);
}

// SQLite's message describes the latest call on the handle, so this must be asked before another
// statement runs there.
DbError Database::lastError(const QString& statement, int code) const {
    return {code, statement, handle_ ? sqliteMessage(handle_) : QString()};
}

qint64 Database::changes() const { return handle_ ? sqlite3_changes64(handle_) : 0; }

qint64 Database::lastInsertRowid() const {
    return handle_ ? sqlite3_last_insert_rowid(handle_) : 0;
}

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

Statement::Statement(Database& db, const QString& sql) : db_(&db), sql_(sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db.handle(), utf8.constData(), static_cast<int>(utf8.size()),
                                      &raw, nullptr);
    // Preparing may have to read the schema and so can wait for a lock, just as stepping can.
    db.endBusyWait();
    statement_.reset(raw);
    if (rc != SQLITE_OK) {
        fail(rc);
        statement_.reset();
    } else if (!raw) {
        // Blank text or a mere comment prepares without an error but gives no statement; it is
        // made an error here so that callers need only one check.
        error_ = {SQLITE_MISUSE, sql_, QStringLiteral("keine Anweisung im Text")};
    } else {
        // Sized once for the statement's life: SQLite holds pointers into these values.
        bound_.resize(static_cast<std::size_t>(sqlite3_bind_parameter_count(raw)));
    }
}

void Statement::fail(int code) { error_ = db_->lastError(sql_, code); }

// The index counts from 0, SQLite's parameters from 1, hence the + 1 below. A statement that has
// been stepped needs reset() before it can be bound again.
bool Statement::bind(int index, DbValue value) {
    if (!statement_) return false;
    if (index < 0 || index >= static_cast<int>(bound_.size())) {
        error_ = {SQLITE_RANGE, sql_,
                  QStringLiteral("Parameter %1 gibt es nicht (die Anweisung hat %2)")
                      .arg(index + 1)
                      .arg(bound_.size())};
        return false;
    }
    // The statement binds without copying: the value it binds is kept here.
    DbValue& kept = bound_[static_cast<std::size_t>(index)];
    kept = std::move(value);
    const int rc = bindValue(statement_.get(), index + 1, kept);
    if (rc != SQLITE_OK) {
        fail(rc);
        return false;
    }
    return true;
}

// The count must match exactly, because SQLite runs an unbound parameter as NULL: two values for
// three parameters fail here instead. If preparing failed, that first error is kept and the result
// is false, even for an empty list.
bool Statement::bindAll(const std::vector<DbValue>& values) {
    if (statement_ && values.size() != bound_.size()) {
        error_ = {
            SQLITE_RANGE, sql_,
            QStringLiteral("%1 Werte für %2 Parameter").arg(values.size()).arg(bound_.size())};
        return false;
    }
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (!bind(static_cast<int>(n), values[n])) return false;
    }
    return static_cast<bool>(statement_);
}

// A lock that outlasts the timeout also arrives as Error; error().isLocked() tells it from other
// failures.
Statement::Step Statement::step() {
    if (!statement_) return Step::Error;
    const int rc = sqlite3_step(statement_.get());
    db_->endBusyWait();
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) return Step::Done;
    fail(rc);
    return Step::Error;
}

bool Statement::run() {
    Step result;
    while ((result = step()) == Step::Row) {
    }
    return result == Step::Done;
}

// Bindings survive a reset, so the next run uses the same values unless they are bound anew.
void Statement::reset() {
    if (statement_) sqlite3_reset(statement_.get());
}

int Statement::columnCount() const { return sqlite3_column_count(statement_.get()); }

DbType Statement::type(int column) const {
    // The cast relies on DbType having SQLite's own type codes. Ask for the type before reading
    // the value in another form, as a conversion leaves SQLite's answer undefined.
    return static_cast<DbType>(sqlite3_column_type(statement_.get(), column));
}

QString Statement::text(int column) const {
    const void* text = sqlite3_column_text16(statement_.get(), column);
    if (!text) return {};
    // Asked after the text, so that it measures the UTF-16 form: 6 bytes are 3 units.
    const int bytes = sqlite3_column_bytes16(statement_.get(), column);
    return QString::fromUtf16(static_cast<const char16_t*>(text), bytes / 2);
}

// The view points into SQLite's memory. It ends with the next step, reset or finalise, or when the
// same column is read in another form; copy it to keep it.
std::string_view Statement::utf8(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
    if (!text) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(statement_.get(), column))};
}

qint64 Statement::int64(int column) const { return sqlite3_column_int64(statement_.get(), column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_.get(), column); }

qint64 Statement::size(int column) const { return sqlite3_column_bytes(statement_.get(), column); }

QByteArray Statement::bytes(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_.get(), column));
    // SQLite gives a null pointer for a blob of length zero as well as for NULL; type() tells them
    // apart.
    if (!data) return {};
    return QByteArray(data, sqlite3_column_bytes(statement_.get(), column));
}

// The name of the table column behind a result column, whatever its alias; empty for an
// expression. The function exists only in an SQLite built with column metadata.
QString Statement::origin(int column) const {
    const void* name = sqlite3_column_origin_name16(statement_.get(), column);
    return name ? QString::fromUtf16(static_cast<const char16_t*>(name)) : QString();
}

Transaction::Transaction(Database& db) : db_(db) {
    // Autocommit is off while a transaction is open. SQLite has no nested BEGIN, so an inner
    // Transaction becomes a savepoint. The outermost one takes the write lock at once with
    // IMMEDIATE, so a conflict shows here and not after half the changes.
    nested_ = !sqlite3_get_autocommit(db_.handle());
    if (auto failed = dbExecute(db_, nested_ ? QStringLiteral("SAVEPOINT gridedit")
                                             : QStringLiteral("BEGIN IMMEDIATE"))) {
        error_ = std::move(*failed);
        return;
    }
    begun_ = true;
}

Transaction::~Transaction() {
    // SQLite may have ended the transaction itself (a full disk); then there is none to undo.
    if (!begun_ || ended_ || sqlite3_get_autocommit(db_.handle())) return;
    if (nested_) {
        // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE then
        // removes it.
        dbExecute(db_, QStringLiteral("ROLLBACK TO gridedit"));
        dbExecute(db_, QStringLiteral("RELEASE gridedit"));
    } else {
        dbExecute(db_, QStringLiteral("ROLLBACK"));
    }
}

bool Transaction::commit() {
    if (!begun_ || ended_) return false;
    if (auto failed = dbExecute(
            db_, nested_ ? QStringLiteral("RELEASE gridedit") : QStringLiteral("COMMIT"))) {
        // ended_ stays false, so a failed commit can be tried again, and otherwise the destructor
        // rolls back.
        error_ = std::move(*failed);
        return false;
    }
    ended_ = true;
    return true;
}

ReadSnapshot::ReadSnapshot(Database& db) : db_(db) {
    // Begins only if no transaction is open; inside one it does nothing and leaves the ending to
    // the owner. A plain BEGIN takes no lock yet: the snapshot is fixed by the first read, and
    // later reads see that same state.
    begun_ = sqlite3_get_autocommit(db_.handle()) && !dbExecute(db_, QStringLiteral("BEGIN"));
}

ReadSnapshot::~ReadSnapshot() {
    if (begun_ && !sqlite3_get_autocommit(db_.handle())) dbExecute(db_, QStringLiteral("COMMIT"));
}

std::optional<DbError> dbExecute(Database& db, const QString& sql) {
    Statement statement(db, sql);
    if (!statement || !statement.run()) return statement.error();
    return std::nullopt;
}

ExecuteResult dbExecute(Database& db, const QString& sql, const std::vector<DbValue>& values) {
    Statement statement(db, sql);
    if (!statement.bindAll(values) || !statement.run()) return {0, statement.error()};
    // SQLite counts only INSERT, UPDATE and DELETE; after another kind of statement this is still
    // the count of the last of those.
    return {db.changes(), std::nullopt};
}

// Without the create flag a missing file is an error and no new database. An empty name gives null
// and leaves the error text untouched.
std::unique_ptr<Database> dbOpen(const QString& fileName, QString* error) {
    if (fileName.isEmpty()) return nullptr;
    sqlite3* handle = nullptr;
    // One thread uses the connection, so SQLite need not lock it on every call (a good part of
    // a large load's time).
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = handle ? sqliteMessage(handle) : QString::fromUtf8(sqlite3_errstr(rc));
        // SQLite usually hands out a handle even when opening fails, and it must be closed; a null
        // one does no harm.
        sqlite3_close_v2(handle);
        return nullptr;
    }
    sqlite3_extended_result_codes(handle, 1);
    // Names are quoted as identifiers; a misspelt one must be an error, never a text literal.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    auto db = std::make_unique<Database>(handle);
    db->setBusyTimeout(kBusyTimeout);
    // SQLite keeps this raw pointer, so the Database must stay at its address while the connection
    // is open. Handing on the unique_ptr does not move the object.
    sqlite3_busy_handler(handle, onBusy, db.get());
    return db;
}

// A second, read-only connection to the same file. A database in memory or a temporary one has no
// path and gives null. No busy handler is installed here, so a lock is reported at once instead of
// waited for.
std::unique_ptr<Database> dbOpenReader(const Database& db) {
    const char* path = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
    if (!path || !*path) return nullptr;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path, &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(handle);
        return nullptr;
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return std::make_unique<Database>(handle);
}

void dbClose(Database& db) {
    if (db.handle_ == nullptr) return;
    // With close_v2 the connection lingers until its last statement is finalised, so a Statement
    // still alive can be destroyed later. The null handle keeps the destructor from closing again.
    sqlite3_close_v2(db.handle_);
    db.handle_ = nullptr;
}

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    // A quote in the name is doubled: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

OpenResult openDB(const QString& fileName, int databaseKind, DBInfo& info,
                  std::chrono::milliseconds busyTimeout) {
    if (databaseKind != kDatabaseKindSqlite) return {OpenOutcome::WrongKind, {}};
    const QFileInfo file(fileName);
    if (file.isFile() && file.size() > 0) {
        QString why;
        info.db = dbOpen(fileName, &why);
        if (!info.db) return {OpenOutcome::OpenFailed, {SQLITE_CANTOPEN, fileName, why}};
        // Set before the catalogue is read, so that reading already waits by the caller's timeout
        // and not the default.
        info.db->setBusyTimeout(busyTimeout);
        info.fileName = fileName;
        // On this failure the connection stays open in info, and the table list may be partly
        // filled.
        if (auto failed = readDBStructure(info)) return {OpenOutcome::CatalogueFailed, *failed};
        return {};
    }
    // No database there: leave an empty file of that name, as a new database would start.
    QFile empty(fileName);
    // A file of 0 bytes comes this way too and is reported as NoFile; info is left as it was.
    if (empty.open(QIODevice::WriteOnly | QIODevice::Truncate)) empty.close();
    return {OpenOutcome::NoFile, {}};
}

// Needs an open info.db. The table names are read to the end first, then each table's columns are
// asked for. On an error the tables read so far stay in the list.
std::optional<DbError> readDBStructure(DBInfo& info) {
    info.tables.clear();
    Database& db = *info.db;
    Statement tables(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
    Statement::Step step = tables ? tables.step() : Statement::Step::Error;
    for (; step == Statement::Step::Row; step = tables.step())
        info.tables.push_back(TableInfo{tables.text(0), {}});
    // The loop ends on Done and on Error alike; only this check tells a complete list from one
    // broken off.
    if (step == Statement::Step::Error) return tables.error();
    for (TableInfo& table : info.tables) {
        Statement columns(db, QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table.name) +
                                  QLatin1Char(')'));
        step = columns ? columns.step() : Statement::Step::Error;
        for (; step == Statement::Step::Row; step = columns.step()) {
            ColInfo column;
            column.cid = columns.int64(0);
            column.ColName = columns.text(1);
            column.ColType = columns.text(2);
            column.notNull = columns.int64(3);
            // SQLite gives the default as SQL text, so a string default keeps its quotes; without
            // a default the text is empty.
            column.defaultValue = columns.text(4);
            table.columns.push_back(std::move(column));
        }
        if (step == Statement::Step::Error) return columns.error();
    }
    return std::nullopt;
}
