/*
 * Runs SQL on a SQLite file behind the program's general database interface. dbOpen makes the
 * read-write connection, dbOpenReader a second one that only reads, and prepare wraps a compiled
 * statement in an engine that binds, steps and reads columns. Preparing and stepping both pass
 * through stepWaitingOutside, which can repeat a call that met a lock. Statements refer back to
 * their database for lock state and error texts, so it must outlive their use.
 */
#include "database/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <QFile>

#include "database/sqlite/sqlite_table_load.h"
#include "database/table_schema.h"

namespace {

// The text is copied at once, because SQLite may overwrite its buffer with the next call on the
// connection.
QString sqliteMessage(sqlite3* handle) {
    return QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(handle)));
}

// Text and bytes are bound without a copy (SQLITE_STATIC): the value's buffer must stay alive and
// unchanged until the parameter is bound again or the statement is finalized. A reset does not
// release it.
int bindValue(sqlite3_stmt* statement, int parameter, const DbValue& value) {
    switch (value.kind) {
        case DbValue::Kind::Null:
            return sqlite3_bind_null(statement, parameter);
        case DbValue::Kind::Integer:
            return sqlite3_bind_int64(statement, parameter, value.integer);
        case DbValue::Kind::Real:
            return sqlite3_bind_double(statement, parameter, value.real);
        case DbValue::Kind::Text:
            // The length counts bytes, two for each UTF-16 unit: "abc" is passed as 6.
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

// Owns the compiled statement and finalizes it. Columns count from 0, as in SQLite.
class SqliteStatement final : public StatementEngine {
  public:
    SqliteStatement(SqliteDatabase& db, sqlite3_stmt* statement, QString sql)
        : db_(db), statement_(statement), sql_(std::move(sql)) {}
    ~SqliteStatement() override { sqlite3_finalize(statement_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int parameterCount() const override { return sqlite3_bind_parameter_count(statement_); }

    bool bind(int index, const DbValue& value, DbError& error) override {
        // Parameters count from 0 here but from 1 in SQLite, so index 0 binds parameter 1.
        const int rc = bindValue(statement_, index + 1, value);
        if (rc == SQLITE_OK) return true;
        error = db_.lastError(sql_, rc);
        return false;
    }

    DbStep step(DbError& error) override {
        // While another thread repeats a call that met a lock, the window's thread must not enter
        // the same connection, which is opened without SQLite's mutexes. It gets a busy error
        // instead.
        if (db_.waitingOutside() && db_.onItsWindowThread()) {
            error = {SQLITE_BUSY, sql_,
                     QStringLiteral("Die Datenbank wartet noch auf eine Sperre")};
            return DbStep::Error;
        }
        // A step that reads, or that writes outside a transaction or ends one, can be made again
        // after SQLite gave up on a lock: its wait can then be made outside the window's thread.
        const bool again =
            sqlite3_stmt_readonly(statement_) || db_.autocommit() || endsTransaction();
        int rc = db_.stepWaitingOutside(again, [this] { return sqlite3_step(statement_); });
        if (rc == SQLITE_ROW) return DbStep::Row;
        if (rc == SQLITE_DONE) return DbStep::Done;
        error = db_.lastError(sql_, rc);
        return DbStep::Error;
    }

    void reset() override { sqlite3_reset(statement_); }

    int columnCount() const override { return sqlite3_column_count(statement_); }

    // The cast needs DbType to use the same numbers as SQLite's type codes. Ask for the type
    // before reading the value: after a conversion SQLite's answer is undefined.
    DbType type(int column) const override {
        return static_cast<DbType>(sqlite3_column_type(statement_, column));
    }

    QString text(int column) const override {
        const void* text = sqlite3_column_text16(statement_, column);
        if (!text) return {};
        // The byte count must be asked for after the UTF-16 text, which may convert the value
        // first. 6 bytes make 3 units.
        const int bytes = sqlite3_column_bytes16(statement_, column);
        return QString::fromUtf16(static_cast<const char16_t*>(text), bytes / 2);
    }

    // The view points into SQLite's memory. It ends with the next step or reset, or when the same
    // column is read in a form that needs a conversion, such as text().
    std::string_view utf8(int column) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        if (!text) return {};
        return {text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
    }

    qint64 int64(int column) const override { return sqlite3_column_int64(statement_, column); }
    double real(int column) const override { return sqlite3_column_double(statement_, column); }
    qint64 size(int column) const override { return sqlite3_column_bytes(statement_, column); }

    QByteArray bytes(int column) const override {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        // SQLite gives a null pointer for NULL and for a blob of length zero, so both come back as
        // an empty array; type() tells them apart.
        if (!data) return {};
        return QByteArray(data, sqlite3_column_bytes(statement_, column));
    }

    QString name(int column) const override {
        return QString::fromUtf8(sqlite3_column_name(statement_, column));
    }

    // An expression has no origin column and gives an empty string. idIsRowid compares this name
    // with the ID column's to see whether that column is the rowid's alias.
    QString origin(int column) const override {
        const void* name = sqlite3_column_origin_name16(statement_, column);
        return name ? QString::fromUtf16(static_cast<const char16_t*>(name)) : QString();
    }

    sqlite3_stmt* fileStatement() const override { return statement_; }

  private:
    // Goes by the first word of the SQL text. A COMMIT that meets a lock leaves the transaction
    // open, so it can be made again.
    bool endsTransaction() const {
        return sql_.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive) ||
               sql_.startsWith(QLatin1String("END"), Qt::CaseInsensitive);
    }

    SqliteDatabase& db_;
    sqlite3_stmt* statement_;
    QString sql_;
};

void configure(sqlite3* handle) {
    // Result codes then carry their detail in the higher bits, which is why stepWaitingOutside
    // compares only the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    sqlite3_extended_result_codes(handle, 1);
    // Names are quoted as identifiers; a misspelt one must be an error, never a text literal.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

}  // namespace

// SQLite's busy handler: the database's wait for the lock.
int onBusy(void* database, int attempt) {
    // 1 makes SQLite try the lock again; 0 makes the running call give up with SQLITE_BUSY.
    return static_cast<SqliteDatabase*>(database)->waitForLock(attempt) ? 1 : 0;
}

SqliteDatabase::SqliteDatabase(sqlite3* handle) : handle_(handle) {}

// The first call runs on the caller's thread. If it ends busy and a wait outside was asked for,
// the repeated call writes the same rc, so the caller sees only the final result.
int SqliteDatabase::stepWaitingOutside(bool again, const std::function<int()>& step) {
    setStepCanBeMadeAgain(again);
    int rc = SQLITE_OK;
    {
        const StatementStepScope inside;
        rc = step();
    }
    setStepCanBeMadeAgain(false);
    if ((rc & 0xff) == SQLITE_BUSY && takeWaitForOutside()) waitOutside([&] { rc = step(); });
    return rc;
}

SqliteDatabase::~SqliteDatabase() {
    // With statements still open, sqlite3_close_v2 keeps the connection alive until the last of
    // them is finalized, so they may be destroyed after this object.
    if (handle_) sqlite3_close_v2(handle_);
}

QString SqliteDatabase::displayName() const {
    const char* path = handle_ ? sqlite3_db_filename(handle_, "main") : nullptr;
    return path ? QFile::decodeName(path) : QString();
}

std::unique_ptr<StatementEngine> SqliteDatabase::prepare(const QString& sql, DbError& error) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (waitingOutside() && onItsWindowThread()) {
        error = {SQLITE_BUSY, sql, QStringLiteral("Die Datenbank wartet noch auf eine Sperre")};
        return nullptr;
    }
    // Preparing reads the schema, which may wait for a lock; it can always be made again.
    const int rc = stepWaitingOutside(true, [&] {
        // This may run twice, so a statement left by the first attempt is dropped first;
        // finalizing a null pointer does nothing.
        sqlite3_finalize(raw);
        raw = nullptr;
        return sqlite3_prepare_v2(handle_, utf8.constData(), static_cast<int>(utf8.size()), &raw,
                                  nullptr);
    });
    if (rc != SQLITE_OK) {
        sqlite3_finalize(raw);
        error = lastError(sql, rc);
        return nullptr;
    }
    // Text that is empty or only a comment compiles without an error and yields no statement.
    if (!raw) {
        error = {SQLITE_MISUSE, sql, QStringLiteral("keine Anweisung im Text")};
        return nullptr;
    }
    return std::make_unique<SqliteStatement>(*this, raw, sql);
}

// The message belongs to the latest call on the connection, so this must be called before any
// other SQLite call there.
DbError SqliteDatabase::lastError(const QString& statement, int code) const {
    return {code, statement, handle_ ? sqliteMessage(handle_) : QString()};
}

qint64 SqliteDatabase::changes() const { return handle_ ? sqlite3_changes64(handle_) : 0; }

bool SqliteDatabase::inTransaction() const { return handle_ && !sqlite3_get_autocommit(handle_); }

std::optional<qint64> SqliteDatabase::othersChangeCount() {
    // Looked at every second while the program is idle: never waits for a lock.
    const ShortLockWait none(*this, std::chrono::milliseconds(0));
    Statement version(*this, QStringLiteral("PRAGMA data_version"));
    // No value means the counter could not be read now, not that nothing changed. Values compare
    // only with earlier ones from this same connection.
    if (!version || version.step() != Statement::Step::Row) return std::nullopt;
    return version.int64(0);
}

std::unique_ptr<TableLoad> SqliteDatabase::newLoad(LoadTarget target) {
    return std::make_unique<SqliteTableLoad>(this, std::move(target));
}

// An empty result means new records are possible. A table without an ID column passes, as does one
// whose ID is the rowid's alias, since SQLite then assigns the key itself.
QString SqliteDatabase::newRecordObstacle(const TableSchema& schema) {
    if (!schema.readOnly.isEmpty()) return schema.readOnly;
    if (!schema.compositeKey.empty()) return compositeKeyObstacle(schema);
    if (!schema.hasIdColumn() || idIsRowid(this, schema)) return {};
    const GridColumn& id = schema.column(schema.idColumn());
    // Only the preparation counts, the query is never stepped: in a WITHOUT ROWID table the name
    // rowid does not resolve and compiling fails.
    const bool withoutRowid =
        !Statement(*this, QStringLiteral("SELECT rowid FROM ") + schema.quotedTable() +
                              QStringLiteral(" LIMIT 0"));
    const QString why =
        withoutRowid ? QStringLiteral("Die Tabelle '%1' hat keine Zeilennummer (WITHOUT ROWID).")
                           .arg(schema.table)
                     : QStringLiteral(
                           "Die Spalte '%1' ist nicht der ganzzahlige Schlüssel "
                           "(INTEGER PRIMARY KEY) der Tabelle '%2'.")
                           .arg(id.ColName, schema.table);
    return why + QStringLiteral(
                     " Ein neuer Datensatz bekäme keinen Schlüssel, über den er im Grid "
                     "wiederzufinden wäre; neue Datensätze sind hier nicht möglich.");
}

void SqliteDatabase::close() {
    if (handle_ == nullptr) return;
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
}

// Collects all names first, then asks for each table's columns. An unreadable view is marked and
// skipped, while an unreadable table ends the reading with its error, leaving the entries gathered
// so far in the list.
std::optional<DbError> SqliteDatabase::readStructure(std::vector<TableInfo>& tables) {
    // Tables and views; SQLite's own tables (sqlite_sequence, sqlite_stat1) are not the user's.
    Statement names(*this, QStringLiteral("SELECT name, sql, type = 'view' FROM sqlite_master "
                                          "WHERE type IN ('table', 'view') "
                                          "AND substr(name, 1, 7) <> 'sqlite_'"));
    Statement::Step step = names ? names.step() : Statement::Step::Error;
    for (; step == Statement::Step::Row; step = names.step())
        tables.push_back(TableInfo{names.text(0), {}, names.text(1), names.int64(2) != 0, {}});
    if (step == Statement::Step::Error) return names.error();
    for (TableInfo& table : tables) {
        Statement columns(*this, QStringLiteral("PRAGMA table_info(") +
                                     quoteIdentifier(table.name) + QLatin1Char(')'));
        // A view of a table that is gone cannot tell its columns; the other tables open still.
        if (table.view && !columns) {
            table.unreadable = columns.error().message;
            continue;
        }
        step = columns ? columns.step() : Statement::Step::Error;
        for (; step == Statement::Step::Row; step = columns.step()) {
            ColInfo column;
            column.cid = columns.int64(0);
            column.ColName = columns.text(1);
            column.ColType = columns.text(2);
            column.notNull = columns.int64(3);
            column.defaultValue = columns.text(4);
            // 0 for a column outside the primary key, otherwise its place in it from 1: PRIMARY
            // KEY (b, a) gives b 1 and a 2.
            column.keyPart = static_cast<int>(columns.int64(5));
            table.columns.push_back(std::move(column));
        }
        // A view can also fail while its columns are being stepped through; those already read are
        // dropped, so that an unreadable view has none.
        if (step == Statement::Step::Error && table.view) {
            table.columns.clear();
            table.unreadable = columns.error().message;
            continue;
        }
        if (step == Statement::Step::Error) return columns.error();
    }
    return std::nullopt;
}

std::unique_ptr<Database> dbOpen(const QString& fileName, QString* error) {
    // SQLite would open a temporary database for an empty name. The error text is left untouched
    // here.
    if (fileName.isEmpty()) return nullptr;
    sqlite3* handle = nullptr;
    // One thread uses the connection, so SQLite need not lock it on every call (a good part of
    // a large load's time).
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = handle ? sqliteMessage(handle) : QString::fromUtf8(sqlite3_errstr(rc));
        // A failed open usually still leaves a handle, which holds the message and must be closed
        // after that was read.
        sqlite3_close_v2(handle);
        return nullptr;
    }
    configure(handle);
    auto db = std::make_unique<SqliteDatabase>(handle);
    db->setBusyTimeout(kBusyTimeout);
    // SQLite keeps the bare pointer. It stays valid when the unique_ptr is moved to the caller,
    // since the object itself does not move.
    sqlite3_busy_handler(handle, onBusy, db.get());
    return db;
}

std::unique_ptr<Database> dbOpenReader(const Database& db) {
    const auto* file = dynamic_cast<const SqliteDatabase*>(&db);
    const char* path =
        file && file->handle() ? sqlite3_db_filename(file->handle(), "main") : nullptr;
    // A database in memory or a temporary one has an empty path, and a second connection could not
    // reach its contents.
    if (!path || !*path) return nullptr;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path, &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(handle);
        return nullptr;
    }
    configure(handle);
    // No busy handler is installed on this connection, so a lock comes back as an error without a
    // wait.
    return std::make_unique<SqliteDatabase>(handle);
}

// Gives the width of the rowid range, which counts gaps as records: rowids 5 and 9 alone give 9 -
// 5 + 1 = 5. An empty table has a NULL minimum and gives 0; -1 means that no estimate is possible.
qint64 SqliteDatabase::estimateRecords(const TableSchema& schema) {
    // Each of min and max on its own is one look into the b-tree; together in one query they
    // would scan the table.
    const QString rowid = schema.rowidName.isEmpty() ? QStringLiteral("rowid") : schema.rowidName;
    Statement range(*this,
                    QStringLiteral("SELECT (SELECT min(%2) FROM %1), (SELECT max(%2) FROM %1)")
                        .arg(schema.quotedTable(), rowid));
    if (!range || range.step() != Statement::Step::Row) return -1;
    if (range.type(0) == DbType::Null) return 0;
    if (range.type(0) != DbType::Integer) return -1;
    return range.int64(1) - range.int64(0) + 1;
}

std::unique_ptr<Database> SqliteDatabase::openReader() const { return dbOpenReader(*this); }

// May be called from another thread while a statement runs, which then fails with
// SQLITE_INTERRUPT. The connection must not be closed during the call.
void SqliteDatabase::interrupt() {
    if (handle_) sqlite3_interrupt(handle_);
}
