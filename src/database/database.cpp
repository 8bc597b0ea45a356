/*
 * Carries the parts of database access that file and server engines share: statements,
 * transactions, waiting for locks, and opening. A Statement prepares through the Database, keeps
 * the bound values and ends any lock wait after preparing and after each step. Transaction,
 * Savepoint and ReadSnapshot run their SQL through dbExecute and finish in their destructors what
 * was left open. The wait observer and the outside loop are shared by the whole program, while the
 * step depth belongs to each thread.
 */
#include "database/database.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <thread>
#include <utility>

#include "database/server_database.h"
#include "database/sqlite/sqlite_database.h"

namespace {

// Created at the first call, so it can be set before other static objects of the program are
// ready.
BusyWaitObserver& busyWaitObserver() {
    static BusyWaitObserver observer;
    return observer;
}

OutsideWaitLoop& outsideWaitLoop() {
    static OutsideWaitLoop loop;
    return loop;
}

// Counted per thread: a step on a worker thread does not make the window's thread appear to be
// inside one.
thread_local int stepDepth = 0;

bool windowThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// The observer hears only on the window's thread: it shows the wait there.
void tellObserver(bool waiting) {
    // Calling an empty std::function throws, so the observer is tested first.
    if (busyWaitObserver() && windowThread()) busyWaitObserver()(waiting);
}

constexpr std::chrono::milliseconds kBusyPoll{25};

constexpr int kRange = 25;

}  // namespace

bool DbError::isLocked() const {
    // SQLite's extended codes keep the primary code in the low byte: 261 & 0xff gives 5, so the
    // finer variants of a lock are recognised too.
    const int primary = code & 0xff;
    return primary == kDbBusy || primary == kDbLocked;
}

bool DbError::isConnectionLost() const { return code == kDbConnectionLost; }

QString DbError::text() const {
    return statement.isEmpty() ? message : statement + QLatin1Char('\n') + message;
}

// Hands back the previous observer, so that a caller can put it back later.
BusyWaitObserver setBusyWaitObserver(BusyWaitObserver observer) {
    return std::exchange(busyWaitObserver(), std::move(observer));
}

OutsideWaitLoop setOutsideWaitLoop(OutsideWaitLoop loop) {
    return std::exchange(outsideWaitLoop(), std::move(loop));
}

bool insideStatementStep() { return stepDepth > 0; }

StatementStepScope::StatementStepScope() { ++stepDepth; }

StatementStepScope::~StatementStepScope() { --stepDepth; }

Database::~Database() = default;

// Waits in small steps up to the timeout, telling the observer, so that the user sees why the
// window does not answer. The wait is measured on a clock that a change of the system time cannot
// move.
bool Database::waitForLock(int attempt) {
    const auto now = std::chrono::steady_clock::now();
    // The first attempt starts the clock; later attempts measure from there. With a timeout of 100
    // ms and steps of 25 ms, about four calls return true before one returns false. A timeout of 0
    // gives up at once.
    if (attempt == 0 || !waitingForLock_) {
        waitingForLock_ = true;
        waitStarted_ = now;
    }
    if (now - waitStarted_ >= busyTimeout_) return false;
    // False here does not mean that the time is up: waitForOutside_ marks that the wait is to go
    // on outside the step.
    if (stepCanBeMadeAgain_ && waitsOutsideOnWindowThread()) {
        waitForOutside_ = true;
        return false;
    }
    if (!quietWait_) tellObserver(true);
    std::this_thread::sleep_for(kBusyPoll);
    return true;
}

void Database::tellWaiting() {
    waitingForLock_ = true;
    if (!quietWait_) tellObserver(true);
}

void Database::endBusyWait() {
    // Called after each prepare and step, so it returns early unless there was a wait; the
    // observer hears of an end only after one.
    if (!waitingForLock_) return;
    waitingForLock_ = false;
    tellObserver(false);
}

bool Database::onWindowThread() { return windowThread(); }

bool Database::waitsOutsideOnWindowThread() const {
    // While one outside wait runs, its loop may handle events that start another statement.
    // waitingOutside_ keeps that one from opening a second loop inside the first.
    return !quietWait_ && outsideWaitLoop() && windowThread() && !waitingOutside_;
}

// Runs the work on a second thread while the window's thread stays in the outside loop until done
// is set. The work and the flag are captured by reference, so the thread must be joined before
// this method returns.
void Database::waitOutside(const std::function<void()>& work) {
    waitingForLock_ = true;
    tellObserver(true);
    waitingOutside_ = true;
    std::atomic<bool> done{false};
    std::thread waiting([&] {
        work();
        done = true;
        // Wakes the window's thread, which may sleep until an event comes.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [] {}, Qt::QueuedConnection);
    });
    {
        // The loop runs outside the statement: what it handles is no part of the step.
        const int depth = std::exchange(stepDepth, 0);
        outsideWaitLoop()([&done] { return done.load(); });
        // Put back so that the StatementStepScope still open around this call counts down from the
        // right depth.
        stepDepth = depth;
    }
    // done is set before the wake-up event is queued, so the thread can still be running when the
    // loop ends.
    waiting.join();
    waitingOutside_ = false;
}

ShortLockWait::ShortLockWait(Database& db, std::chrono::milliseconds wait)
    : db_(db), timeout_(db.busyTimeout_), quiet_(db.quietWait_) {
    // The wait can only be shortened: with a timeout of 5000 ms, 200 gives 200; with one of 100 ms
    // it stays 100.
    db_.busyTimeout_ = std::min(wait, timeout_);
    db_.quietWait_ = true;
}

// Restores what the constructor found, so nested scopes have to end in the reverse order, as local
// objects do.
ShortLockWait::~ShortLockWait() {
    db_.busyTimeout_ = timeout_;
    db_.quietWait_ = quiet_;
}

// If preparing fails, engine_ stays null and error_ holds the reason; the other methods test for
// that. bound_ gets its size here, one place per parameter, so binding later does not move the
// values the engine may point to.
Statement::Statement(Database& db, const QString& sql) : db_(&db), sql_(sql) {
    engine_ = db.prepare(sql, error_);
    db.endBusyWait();
    if (engine_) bound_.resize(static_cast<std::size_t>(engine_->parameterCount()));
}

bool Statement::bind(int index, DbValue value) {
    if (!engine_) return false;
    // Parameters count from 0 here and from 1 in the message: index 2 of a statement with two
    // parameters is reported as parameter 3.
    if (index < 0 || index >= static_cast<int>(bound_.size())) {
        error_ = {kRange, sql_,
                  QStringLiteral("Parameter %1 gibt es nicht (die Anweisung hat %2)")
                      .arg(index + 1)
                      .arg(bound_.size())};
        return false;
    }
    // The engine may bind without copying: the value it binds is kept here.
    DbValue& kept = bound_[static_cast<std::size_t>(index)];
    kept = std::move(value);
    return engine_->bind(index, kept, error_);
}

bool Statement::bindAll(const std::vector<DbValue>& values) {
    // The count is compared only for a prepared statement; otherwise the error from preparing
    // would be overwritten.
    if (engine_ && values.size() != bound_.size()) {
        error_ = {
            kRange, sql_,
            QStringLiteral("%1 Werte für %2 Parameter").arg(values.size()).arg(bound_.size())};
        return false;
    }
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (!bind(static_cast<int>(n), values[n])) return false;
    }
    // With no values the loop does nothing, so a statement that failed to prepare must still give
    // false here.
    return static_cast<bool>(engine_);
}

Statement::Step Statement::step() {
    if (!engine_) return Step::Error;
    const Step result = engine_->step(error_);
    // Whatever the step returned, its wait is over, so the notice is taken back before the caller
    // goes on.
    db_->endBusyWait();
    return result;
}

// Rows are stepped over unread; only reaching the end counts as success.
bool Statement::run() {
    Step result;
    while ((result = step()) == Step::Row) {
    }
    return result == Step::Done;
}

void Statement::reset() {
    if (engine_) engine_->reset();
}

Transaction::Transaction(Database& db, TransactionBehaviour behaviour) : db_(db) {
    // BEGIN cannot be nested. begun_ stays false, so the destructor leaves the transaction that
    // was already open alone.
    if (db_.inTransaction()) {
        error_ = {kDbMisuse, {}, QStringLiteral("Eine Transaktion ist schon offen")};
        return;
    }
    if (auto failed = dbExecute(db_, db_.beginStatement(behaviour))) {
        error_ = std::move(*failed);
        return;
    }
    begun_ = true;
}

Transaction::~Transaction() {
    // The database may have ended the transaction itself (a full disk); then there is none to
    // undo.
    if (!begun_ || ended_ || !db_.inTransaction()) return;
    // A destructor has no result to return, so the failure is left with the database.
    if (auto failed = dbExecute(db_, QStringLiteral("ROLLBACK"))) db_.noteUnseenError(*failed);
}

bool Transaction::commit() {
    if (!begun_ || ended_) return false;
    // After a failed COMMIT ended_ stays false: the caller may try again, or the destructor rolls
    // back.
    if (auto failed = dbExecute(db_, QStringLiteral("COMMIT"))) {
        error_ = std::move(*failed);
        return false;
    }
    ended_ = true;
    return true;
}

Savepoint::Savepoint(Database& db, QString name) : db_(db), name_(std::move(name)) {
    if (auto failed = dbExecute(db_, QStringLiteral("SAVEPOINT ") + quoteIdentifier(name_))) {
        error_ = std::move(*failed);
        return;
    }
    begun_ = true;
}

Savepoint::~Savepoint() {
    if (!begun_ || ended_ || !db_.inTransaction()) return;
    const QString name = quoteIdentifier(name_);
    // ROLLBACK TO undoes the changes but leaves the savepoint standing; the RELEASE after it takes
    // it away.
    if (auto failed = dbExecute(db_, QStringLiteral("ROLLBACK TO ") + name)) {
        db_.noteUnseenError(*failed);
        return;
    }
    if (auto failed = dbExecute(db_, QStringLiteral("RELEASE ") + name))
        db_.noteUnseenError(*failed);
}

bool Savepoint::release() {
    if (!begun_ || ended_) return false;
    if (auto failed = dbExecute(db_, QStringLiteral("RELEASE ") + quoteIdentifier(name_))) {
        error_ = std::move(*failed);
        return false;
    }
    ended_ = true;
    return true;
}

// Exactly one of the two is made, and the other methods choose by whether transaction_ is set.
// Within an open transaction a savepoint serves, so a failed write undoes only its own changes.
AtomicWrite::AtomicWrite(Database& db) {
    if (db.inTransaction()) {
        savepoint_.emplace(db, QStringLiteral("gridedit"));
    } else {
        transaction_.emplace(db);
    }
}

bool AtomicWrite::begun() const {
    return transaction_ ? transaction_->begun() : savepoint_->begun();
}

// In the savepoint case the changes become lasting only when the outer transaction commits.
bool AtomicWrite::commit() { return transaction_ ? transaction_->commit() : savepoint_->release(); }

const DbError& AtomicWrite::error() const {
    return transaction_ ? transaction_->error() : savepoint_->error();
}

ReadSnapshot::ReadSnapshot(Database& db) : db_(db) {
    // With a transaction already open nothing is begun, and the destructor will not end it either.
    begun_ = !db_.inTransaction() &&
             !dbExecute(db_, db_.beginStatement(TransactionBehaviour::ReadSnapshot));
    // The snapshot is taken at the transaction's first read, not at BEGIN: one now, or what
    // others commit before the first read would still be seen.
    if (begun_) {
        if (auto failed = dbExecute(db_, db_.snapshotStartQuery())) db_.noteUnseenError(*failed);
    }
}

ReadSnapshot::~ReadSnapshot() {
    if (!begun_ || !db_.inTransaction()) return;
    if (auto failed = dbExecute(db_, QStringLiteral("COMMIT"))) db_.noteUnseenError(*failed);
}

// No value means success. A statement that did not prepare is not run, and its error is returned.
std::optional<DbError> dbExecute(Database& db, const QString& sql) {
    Statement statement(db, sql);
    if (!statement || !statement.run()) return statement.error();
    return std::nullopt;
}

ExecuteResult dbExecute(Database& db, const QString& sql, const std::vector<DbValue>& values) {
    Statement statement(db, sql);
    if (!statement.bindAll(values) || !statement.run()) return {0, statement.error()};
    // The count is read only after the statement has run to its end; a failure reports 0 with the
    // error.
    return {db.changes(), std::nullopt};
}

void dbClose(Database& db) { db.close(); }

// Doubles the quotes inside a name: a"b becomes "a""b".
QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isServerAddress(const QString& name) {
    return name.startsWith(QLatin1String("postgresql://")) ||
           name.startsWith(QLatin1String("postgres://"));
}

// Tells three cases apart: a server address, a file with content, and no database yet. When only
// the catalogue fails to load, info.db stays set, so the connection remains with the caller.
OpenResult openDB(const QString& fileName, DBInfo& info, std::chrono::milliseconds busyTimeout) {
    if (isServerAddress(fileName)) {
        QString why;
        info.db = openServerDatabase(fileName, &why);
        if (!info.db) return {OpenOutcome::OpenFailed, {kDbCantOpen, {}, why}};
        info.db->setBusyTimeout(busyTimeout);
        info.fileName = info.db->displayName();
        if (auto failed = readDBStructure(info)) return {OpenOutcome::CatalogueFailed, *failed};
        return {};
    }
    const QFileInfo file(fileName);
    // A file of 0 bytes counts as no database, so the empty file left below gives NoFile again
    // next time.
    if (file.isFile() && file.size() > 0) {
        QString why;
        info.db = dbOpen(fileName, &why);
        if (!info.db) return {OpenOutcome::OpenFailed, {kDbCantOpen, fileName, why}};
        info.db->setBusyTimeout(busyTimeout);
        info.fileName = fileName;
        if (auto failed = readDBStructure(info)) return {OpenOutcome::CatalogueFailed, *failed};
        return {};
    }
    // No database there: leave an empty file of that name, as a new database would start.
    QFile empty(fileName);
    // A regular file that gets here has no content, so truncating it loses nothing.
    if (empty.open(QIODevice::WriteOnly | QIODevice::Truncate)) empty.close();
    return {OpenOutcome::NoFile, {}};
}

std::optional<DbError> readDBStructure(DBInfo& info) {
    // Emptied first, so that reading again does not list the tables twice. info.db must be set
    // before this call.
    info.tables.clear();
    return info.db->readStructure(info.tables);
}

std::unique_ptr<Database> openReaderBeside(const Database& db) { return dbOpenReader(db); }

sqlite3* fileHandleOf(Database& db) {
    auto* file = dynamic_cast<SqliteDatabase*>(&db);
    // The cast gives null for a database of another engine, which has no SQLite handle.
    return file ? file->handle() : nullptr;
}

qint64 countRecords(Database& db, const QString& table) {
    Statement count(db, QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(table));
    // -1 stands for a failed count, so that it differs from the 0 of an empty table.
    return count && count.step() == Statement::Step::Row ? count.int64(0) : -1;
}
