#include "binding/database.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/desktop/user_dialogs.h"

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

namespace {

BusyWaitObserver& busyWaitObserver() {
    static BusyWaitObserver observer;
    return observer;
}

constexpr int kBusyPollMs = 25;

}  // namespace

BusyWaitObserver setBusyWaitObserver(BusyWaitObserver observer) {
    return std::exchange(busyWaitObserver(), std::move(observer));
}

// SQLite's busy handler: waits in small steps up to the timeout, telling the observer, so that the
// user sees why the window does not answer and the window stays painted.
int onBusy(void* database, int attempt) {
    auto* db = static_cast<Database*>(database);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (attempt == 0 || !db->waitingForLock_) {
        db->waitingForLock_ = true;
        db->waitStartedMs_ = now;
    }
    if (now - db->waitStartedMs_ >= db->busyTimeoutMs_) return 0;
    if (busyWaitObserver()) busyWaitObserver()(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPollMs));
    return 1;
}

void Database::endBusyWait() {
    if (!waitingForLock_) return;
    waitingForLock_ = false;
    if (busyWaitObserver()) busyWaitObserver()(false);
}

Database::~Database() {
    current_.finalize();
    if (handle_) sqlite3_close_v2(handle_);
}

namespace {

QString sqliteMessage(sqlite3* handle) {
    return QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(handle)));
}

// Binds every pending value; false with SQLite's code when a bind fails (out of memory, a value
// beyond SQLite's length limit). Values whose index lies beyond the statement's parameters are
// ignored.
int bindPending(sqlite3_stmt* statement, const std::map<int, DbValue>& pending) {
    const int parameterCount = sqlite3_bind_parameter_count(statement);
    for (const auto& [index, value] : pending) {
        const int parameter = index + 1;
        if (index < 0 || parameter > parameterCount) continue;
        int rc = SQLITE_OK;
        switch (value.kind) {
            case DbValue::Kind::Null:
                rc = sqlite3_bind_null(statement, parameter);
                break;
            case DbValue::Kind::Integer:
                rc = sqlite3_bind_int64(statement, parameter, value.integer);
                break;
            case DbValue::Kind::Real:
                rc = sqlite3_bind_double(statement, parameter, value.real);
                break;
            case DbValue::Kind::Text:
                rc = sqlite3_bind_text16(statement, parameter, value.text.utf16(),
                                         static_cast<int>(value.text.size() * 2), SQLITE_STATIC);
                break;
            case DbValue::Kind::Utf8:
                rc = sqlite3_bind_text64(statement, parameter, value.bytes.constData(),
                                         static_cast<sqlite3_uint64>(value.bytes.size()),
                                         SQLITE_STATIC, SQLITE_UTF8);
                break;
            case DbValue::Kind::Bytes:
                rc = sqlite3_bind_blob64(statement, parameter, value.bytes.constData(),
                                         static_cast<sqlite3_uint64>(value.bytes.size()),
                                         SQLITE_STATIC);
                break;
        }
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace

std::unique_ptr<Database> dbOpen(const QString& fileName) {
    if (fileName.isEmpty()) return nullptr;
    sqlite3* handle = nullptr;
    // One thread uses the connection, so SQLite need not lock it on every call (a good part of
    // a large load's time).
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(handle);
        return nullptr;
    }
    sqlite3_extended_result_codes(handle, 1);
    auto db = std::make_unique<Database>(handle);
    db->setBusyTimeout(kBusyTimeoutMs);
    sqlite3_busy_handler(handle, onBusy, db.get());
    return db;
}

// Prepares sql on the connection and binds the pending parameters, which then belong to the new
// statement (bound without copying, so they must live as long as it does). On failure the error
// text and code are kept and no statement is given.
Statement Database::prepareBound(const QString& sql) {
    lastError_.clear();
    lastCode_ = SQLITE_OK;
    bound_ = std::move(pending_);
    pending_.clear();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    int rc =
        sqlite3_prepare_v2(handle_, utf8.constData(), static_cast<int>(utf8.size()), &raw, nullptr);
    Statement statement(raw);
    if (rc == SQLITE_OK && raw) rc = bindPending(raw, bound_);
    if (rc != SQLITE_OK || !raw) {
        lastCode_ = rc != SQLITE_OK ? rc : SQLITE_MISUSE;  // no statement in the text
        lastError_ = sqliteMessage(handle_);
        bound_.clear();
        return {};
    }
    return statement;
}

Statement dbPrepareOwned(Database& db, const QString& sql) {
    db.lastError_.clear();
    db.lastCode_ = SQLITE_OK;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db.handle_, utf8.constData(), static_cast<int>(utf8.size()),
                                      &raw, nullptr);
    db.endBusyWait();
    Statement statement(raw);
    if (rc != SQLITE_OK || !raw) {
        db.lastCode_ = rc != SQLITE_OK ? rc : SQLITE_MISUSE;
        db.lastError_ = sqliteMessage(db.handle_);
        return {};
    }
    return statement;
}

bool dbPrepare(Database& db, const QString& sql) {
    db.current_.finalize();
    db.current_ = db.prepareBound(sql);
    return static_cast<bool>(db.current_);
}

bool dbStep(Database& db) {
    db.stepError_.clear();
    if (!db.current()) return false;
    const int rc = sqlite3_step(db.current());
    db.endBusyWait();
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) db.stepError_ = sqliteMessage(db.handle_);
    return false;
}

QString dbStepError(const Database& db) { return db.stepError_; }

QString dbText(Database& db, int column) {
    const void* text = sqlite3_column_text16(db.current(), column);
    if (!text) return {};
    const int bytes = sqlite3_column_bytes16(db.current(), column);
    return QString::fromUtf16(static_cast<const char16_t*>(text), bytes / 2);
}

std::string_view dbTextUtf8(Database& db, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(db.current(), column));
    if (!text) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(db.current(), column))};
}

DbType dbType(Database& db, int column) {
    return static_cast<DbType>(sqlite3_column_type(db.current(), column));
}

int dbInt(Database& db, int column) { return sqlite3_column_int(db.current(), column); }

qint64 dbInt64(Database& db, int column) { return sqlite3_column_int64(db.current(), column); }

qint64 dbSize(Database& db, int column) { return sqlite3_column_bytes(db.current(), column); }

bool dbBytes(Database& db, int column, void* destination, qint64 length) {
    const void* bytes = sqlite3_column_blob(db.current(), column);
    if (!bytes) return false;
    const qint64 available = sqlite3_column_bytes(db.current(), column);
    std::memcpy(destination, bytes, static_cast<size_t>(std::min(length, available)));
    return true;
}

void dbFinish(Database& db) {
    db.current_.finalize();
    db.bound_.clear();
}

bool dbExecute(Database& db, const QString& sql) {
    // The current query keeps its statement and its own bound values.
    std::map<int, DbValue> queryValues = std::move(db.bound_);
    db.changes_ = 0;
    bool done = false;
    {
        const Statement statement = db.prepareBound(sql);
        if (statement) {
            int rc;
            while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            }
            db.endBusyWait();
            if (rc == SQLITE_DONE) {
                db.changes_ = sqlite3_changes64(db.handle_);
                done = true;
            } else {
                db.lastCode_ = rc;
                db.lastError_ = sqliteMessage(db.handle_);
            }
        }
    }
    db.bound_ = std::move(queryValues);
    return done;
}

qint64 dbChanges(const Database& db) { return db.changes_; }

int dbErrorCode(const Database& db) { return db.lastCode_; }

void dbBind(Database& db, int index, DbValue value) { db.pending_[index] = std::move(value); }

QString dbErrorText(const Database& db) { return db.lastError_; }

void dbClose(Database& db) {
    db.current_.finalize();
    db.bound_.clear();
    if (db.handle_) sqlite3_close_v2(db.handle_);
    db.handle_ = nullptr;
}

QString dbColumnOrigin(Database& db, int column) {
    const void* name = sqlite3_column_origin_name16(db.current(), column);
    return name ? QString::fromUtf16(static_cast<const char16_t*>(name)) : QString();
}

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool openDB(const QString& fileName, int databaseKind, DBInfo& info) {
    if (databaseKind != kDatabaseKindSqlite) {
        showMessage(QStringLiteral("Falscher Datenbanktyp"),
                    QStringLiteral("Zugriff momentan nur für SQLite DBs"));
        return false;
    }
    const QFileInfo file(fileName);
    if (file.isFile() && file.size() > 0) {
        info.db = dbOpen(fileName);
        if (info.db) {
            readDBStructure(info);
            info.fileName = fileName;
        } else {
            showMessage(QStringLiteral("Open DB: Error"), fileName + QLatin1Char('\n'));
        }
        return true;
    }
    // No database there: leave an empty file of that name, as a new database would start.
    QFile empty(fileName);
    if (empty.open(QIODevice::WriteOnly | QIODevice::Truncate)) empty.close();
    return true;
}

void readDBStructure(DBInfo& info) {
    info.tables.clear();
    Database& db = *info.db;
    const QString tablesQuery = QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'");
    if (dbPrepare(db, tablesQuery)) {
        while (dbStep(db))
            info.tables.push_back(TableInfo{dbText(db, 0), {}});
    } else {
        showMessage(QStringLiteral("Tables SQLITE: Error"),
                    tablesQuery + QLatin1Char('\n') + dbErrorText(db));
    }
    dbFinish(db);
    for (TableInfo& table : info.tables) {
        const QString pragma =
            QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table.name) + QLatin1Char(')');
        table.columns.clear();
        if (!dbPrepare(db, pragma)) {
            showMessage(QStringLiteral("table_info:ERROR"),
                        pragma + QLatin1Char('\n') + dbErrorText(db));
            continue;
        }
        while (dbStep(db)) {
            ColInfo column;
            column.cid = dbInt(db, 0);
            column.ColName = dbText(db, 1);
            column.ColType = dbText(db, 2);
            column.notNull = dbInt(db, 3);
            column.defaultValue = dbText(db, 4);
            table.columns.push_back(std::move(column));
        }
    }
    dbFinish(db);
}
