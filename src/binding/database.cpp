#include "binding/database.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "app/shutdown.h"
#include "platform/user_dialogs.h"

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

Database::~Database() {
    current_.finalize();
    if (handle_) sqlite3_close_v2(handle_);
}

namespace {

QString sqliteMessage(sqlite3* handle) {
    return QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(handle)));
}

void bindPending(sqlite3_stmt* statement, const std::map<int, DbValue>& pending) {
    const int parameterCount = sqlite3_bind_parameter_count(statement);
    for (const auto& [index, value] : pending) {
        const int parameter = index + 1;
        if (index < 0 || parameter > parameterCount) continue;
        switch (value.kind) {
            case DbValue::Kind::Null:
                sqlite3_bind_null(statement, parameter);
                break;
            case DbValue::Kind::Integer:
                sqlite3_bind_int64(statement, parameter, value.integer);
                break;
            case DbValue::Kind::Real:
                sqlite3_bind_double(statement, parameter, value.real);
                break;
            case DbValue::Kind::Text:
                sqlite3_bind_text16(statement, parameter, value.text.utf16(),
                                    static_cast<int>(value.text.size() * 2), SQLITE_TRANSIENT);
                break;
            case DbValue::Kind::Bytes:
                sqlite3_bind_blob64(statement, parameter, value.bytes ? value.bytes : "",
                                    static_cast<sqlite3_uint64>(value.size), SQLITE_STATIC);
                break;
        }
    }
}

sqlite3_stmt* prepare(sqlite3* handle, const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, utf8.constData(), static_cast<int>(utf8.size()), &statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

}  // namespace

std::unique_ptr<Database> dbOpen(const QString& fileName) {
    if (fileName.isEmpty()) return nullptr;
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &handle,
                                   SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    sqlite3_extended_result_codes(handle, 1);
    return std::make_unique<Database>(handle);
}

bool dbPrepare(Database& db, const QString& sql) {
    db.current_.finalize();
    db.lastError_.clear();
    sqlite3_stmt* statement = prepare(db.handle_, sql);
    if (!statement) {
        db.lastError_ = sqliteMessage(db.handle_);
        db.pending_.clear();
        return false;
    }
    bindPending(statement, db.pending_);
    db.pending_.clear();
    db.current_ = Statement(statement);
    return true;
}

bool dbStep(Database& db) {
    db.stepError_.clear();
    if (!db.current()) return false;
    const int rc = sqlite3_step(db.current());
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

void dbFinish(Database& db) { db.current_.finalize(); }

bool dbExecute(Database& db, const QString& sql) {
    db.lastError_.clear();
    sqlite3_stmt* raw = prepare(db.handle_, sql);
    if (!raw) {
        db.lastError_ = sqliteMessage(db.handle_);
        db.pending_.clear();
        return false;
    }
    const Statement statement(raw);
    bindPending(raw, db.pending_);
    db.pending_.clear();
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        db.lastError_ = sqliteMessage(db.handle_);
        return false;
    }
    return true;
}

void dbBind(Database& db, int index, DbValue value) { db.pending_[index] = std::move(value); }

QString dbErrorText(const Database& db) { return db.lastError_; }

void dbClose(Database& db) {
    db.current_.finalize();
    if (db.handle_) sqlite3_close_v2(db.handle_);
    db.handle_ = nullptr;
}

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void openDB(const QString& fileName, int databaseKind, DBInfo& info) {
    if (databaseKind != kDatabaseKindSqlite) {
        showMessage(QStringLiteral("Falscher Datenbanktyp"),
                    QStringLiteral("Zugriff momentan nur für SQLite DBs"));
        shutdownProgram();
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
        return;
    }
    // No database there: leave an empty file of that name, as a new database would start.
    QFile empty(fileName);
    if (empty.open(QIODevice::WriteOnly | QIODevice::Truncate)) empty.close();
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
