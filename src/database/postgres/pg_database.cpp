/*
 * Runs the program's SQL on a PostgreSQL server through libpq. prepare() only rewrites the
 * placeholders; the first step() sends the statement over connection_ and keeps the whole result,
 * from which the column getters read. Table loads have a second connection, so a running COPY does
 * not block other statements. othersChangeCount() gathers the notifications of other sessions, and
 * takeChangedKeys() hands over the keys they named. While a wait runs outside the window's thread,
 * connection_ is in use there, and prepare() and othersChangeCount() keep off it.
 */
#include "database/postgres/pg_database.h"

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "database/postgres/pg_connection.h"
#include "database/postgres/pg_table_load.h"
#include "database/table_schema.h"

namespace {

qint64 clampedToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// The server's fixed type numbers, as PQftype() reports them; libpq-fe.h has the type Oid but no
// names for these.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;

// Goes into LISTEN without quotes, where the server folds it to lower case; whoever sends the
// notifications must use the same name.
const char* const kChangeChannel = "lager_changed";

// The server's error codes (SQLSTATE) as the program's result codes.
int resultCode(const QString& sqlState, bool connected) {
    // A lost connection often leaves no result and so no SQLSTATE; that is why the connection's
    // state is asked as well as class 08.
    if (!connected || sqlState.startsWith(QLatin1String("08"))) return kDbConnectionLost;
    // The first two characters are the error's class, so one test covers 23505 (duplicate key),
    // 23503 (foreign key) and the others of class 23.
    if (sqlState.startsWith(QLatin1String("23"))) return kDbConstraint;
    // A lock not had in time, a deadlock, a serialization failure: another session holds it.
    if (sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01") ||
        sqlState == QLatin1String("40001"))
        return kDbBusy;
    return kDbFailed;
}

// A statement's result is fetched whole when it first steps: the program's statements read one
// record, or a few columns of the records it exports.
class PgStatement final : public StatementEngine {
  public:
    PgStatement(PgDatabase& db, QString sql, int parameters)
        : db_(db), sql_(std::move(sql)), values_(static_cast<std::size_t>(parameters)) {}

    int parameterCount() const override { return static_cast<int>(values_.size()); }

    // The index counts from 0 and must be below parameterCount(). Nothing is sent yet: a value
    // bound after the first step() takes effect only after reset().
    bool bind(int index, const DbValue& value, DbError&) override {
        values_[static_cast<std::size_t>(index)] = value;
        return true;
    }

    // With two rows, row_ goes from -1 to 0 and 1 (Row each time), then to 2 (Done), and further
    // calls stay at Done. A statement without rows is Done at once.
    DbStep step(DbError& error) override {
        if (!executed_) {
            executed_ = true;
            PgConnection& connection = db_.connection();
            result_ = connection.exec(sql_, values_);
            if (!result_.ok()) {
                error = connection.lastError();
                // The SQLSTATE lies in the result, so it has to be read before the result is
                // cleared below.
                error.code = resultCode(result_.errorCode(), connection.connected());
                result_ = {};
                failed_ = true;
                return DbStep::Error;
            }
            db_.setChanges(result_.changes());
            row_ = -1;
        }
        // A failure stays until reset(): stepping again does not send the statement a second time.
        if (failed_) return DbStep::Error;
        if (row_ + 1 < result_.rows()) {
            ++row_;
            return DbStep::Row;
        }
        row_ = result_.rows();
        return DbStep::Done;
    }

    // The bound values stay, so the next step() runs the statement again with them unless bind()
    // replaces some.
    void reset() override {
        executed_ = false;
        failed_ = false;
        result_ = {};
        row_ = -1;
    }

    // The columns are known only from the result: 0 before the first step() and after a failure.
    int columnCount() const override { return result_ ? result_.columns() : 0; }

    DbType type(int column) const override {
        if (!onRow() || result_.isNull(row_, column)) return DbType::Null;
        switch (PQftype(result_.get(), column)) {
            case kInt2Oid:
            case kInt4Oid:
            case kInt8Oid:
            case kOidOid:
                return DbType::Integer;
            case kFloat4Oid:
            case kFloat8Oid:
                return DbType::Real;
            case kByteaOid:
                return DbType::Blob;
            // Types not listed above are read as text, numeric and boolean among them; int64() and
            // real() still get a number out of them.
            default:
                return DbType::Text;
        }
    }

    QString text(int column) const override {
        const std::string_view value = utf8(column);
        return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    }

    // The other getters build on this one. The view points into result_ and ends with reset(); off
    // a row and for NULL it is empty. A boolean comes from the server as "t" or "f" and is given
    // as "1" or "0", so that it also reads as a number.
    std::string_view utf8(int column) const override {
        if (!onRow() || result_.isNull(row_, column)) return {};
        if (PQftype(result_.get(), column) == kBoolOid)
            return result_.value(row_, column) == "t" ? std::string_view("1") : "0";
        return result_.value(row_, column);
    }

    // As SQLite reads a number from a text: the leading number, 0 when there is none. A value
    // beyond 64 bits (a numeric column) or with a fraction goes through its double, clamped.
    qint64 int64(int column) const override {
        const std::string_view value = utf8(column);
        qint64 number = 0;
        // A float may come with an exponent: the integer parse below would stop at the "e" of
        // "1e+20" and give 1.
        if (type(column) == DbType::Real) return clampedToInt64(real(column));
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        // "42" and "42 kg" give 42 here. "12.7" stops at the point and goes through its double to
        // 12; "99999999999999999999" is out of range and ends at the largest qint64. Comparing
        // `end` first keeps *end from being read past the value.
        if (error == std::errc() && (end == value.data() + value.size() || *end != '.'))
            return number;
        return clampedToInt64(real(column));
    }

    double real(int column) const override {
        const std::string_view value = utf8(column);
        double number = 0;
        // The server writes infinities and NaN in words.
        if (value == "Infinity") return std::numeric_limits<double>::infinity();
        if (value == "-Infinity") return -std::numeric_limits<double>::infinity();
        if (value == "NaN") return std::numeric_limits<double>::quiet_NaN();
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        // Beyond a double's range: its infinity, or 0 for a tiny one, as the C library reads it;
        // no number at all: 0.
        if (error == std::errc::result_out_of_range)
            return std::strtod(std::string(value).c_str(), nullptr);
        // An empty value ends here too, so NULL reads as 0.
        if (error != std::errc()) return 0;
        return number;
    }

    // Counts bytes without decoding them: the text \x0aff has 6 characters and stands for (6 - 2)
    // / 2 = 2 bytes. For text it is the length in UTF-8, not in characters.
    qint64 size(int column) const override {
        const std::string_view value = utf8(column);
        // bytea comes as hex: \x and two digits a byte.
        if (type(column) == DbType::Blob && value.starts_with("\\x"))
            return static_cast<qint64>(value.size() - 2) / 2;
        return static_cast<qint64>(value.size());
    }

    QByteArray bytes(int column) const override {
        const std::string_view value = utf8(column);
        if (type(column) != DbType::Blob)
            return QByteArray(value.data(), static_cast<qsizetype>(value.size()));
        if (value.starts_with("\\x"))
            return QByteArray::fromHex(QByteArray::fromRawData(
                value.data() + 2, static_cast<qsizetype>(value.size() - 2)));
        // Without the \x prefix the value is in the server's older escape form, which libpq
        // decodes. The function needs a string that ends with a zero byte, as libpq's result
        // values do.
        std::size_t length = 0;
        unsigned char* raw =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(value.data()), &length);
        // The array takes a copy, because the buffer is libpq's and is freed on the next line.
        QByteArray bytes(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(length));
        PQfreemem(raw);
        return bytes;
    }

    QString name(int column) const override {
        return QString::fromUtf8(PQfname(result_.get(), column));
    }

    // A column taken straight from a table carries that table's oid in the result; a computed one
    // carries none and gives an empty text.
    QString origin(int column) const override {
        return PQftable(result_.get(), column) == InvalidOid ? QString() : name(column);
    }

  private:
    // False before the first row, after the last one and after a failure, so the getters give
    // NULL, 0 or empty values there instead of asking libpq for a row that does not exist.
    bool onRow() const { return result_ && row_ >= 0 && row_ < result_.rows(); }

    // A reference: the database must outlive its statements.
    PgDatabase& db_;
    QString sql_;
    std::vector<DbValue> values_;
    PgResult result_;
    int row_ = -1;
    bool executed_ = false;
    bool failed_ = false;
};

}  // namespace

// Turns each ? outside quotes into $1, $2 and so on: "a = ? AND b = '?' AND c = ?" becomes "a = $1
// AND b = '?' AND c = $2" with a count of 2. A doubled quote inside a text closes it and opens it
// again at once, so the rest of the text still counts as quoted.
QString numberedParameters(const QString& sql, int* count) {
    QString numbered;
    numbered.reserve(sql.size() + 16);
    int parameters = 0;
    QChar quote;  // inside '…' or "…"
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            numbered += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            numbered += c;
        } else if (c == QLatin1Char('?')) {
            numbered += QLatin1Char('$') + QString::number(++parameters);
        } else {
            numbered += c;
        }
    }
    if (count) *count = parameters;
    return numbered;
}

PgDatabase::PgDatabase(QString uri, std::unique_ptr<PgConnection> connection)
    : uri_(std::move(uri)), connection_(std::move(connection)) {}

PgDatabase::~PgDatabase() = default;

std::unique_ptr<PgDatabase> PgDatabase::open(const QString& uri, QString* error) {
    std::unique_ptr<PgConnection> connection = PgConnection::open(uri, error);
    if (!connection) return nullptr;
    std::unique_ptr<PgDatabase> db(new PgDatabase(uri, std::move(connection)));
    // Has to come before setUpSession(), which writes this timeout into the session's
    // lock_timeout.
    db->setBusyTimeout(kBusyTimeout);
    // A statement the server is slow to answer is waited for as a file's lock is.
    db->connection_->setWaitHandler([raw = db.get()] { raw->tellWaiting(); });
    // Giving false makes the connection wait on the calling thread, where it tells the wait
    // handler. The plain pointer is enough, since the database owns the connection that holds
    // these handlers.
    db->connection_->setOutsideWait([raw = db.get()](const std::function<void()>& wait) {
        if (!raw->waitsOutsideOnWindowThread()) return false;
        raw->waitOutside(wait);
        return true;
    });
    db->setUpSession();
    return db;
}

// Takes the planner's figure from pg_class instead of counting, which would read the table. The
// figure dates from the last time the server gathered statistics and may be off; -1 means that
// there is none.
qint64 PgDatabase::estimateRecords(const TableSchema& schema) {
    if (!connection_) return -1;
    const PgResult estimate = connection_->exec(
        QStringLiteral("SELECT reltuples::bigint FROM pg_class WHERE oid = $1::regclass"),
        {DbValue::fromText(schema.quotedTable())});
    if (!estimate.ok() || estimate.rows() != 1 || estimate.isNull(0, 0)) return -1;
    const std::string_view count = estimate.value(0, 0);
    const qint64 records =
        QByteArray(count.data(), static_cast<qsizetype>(count.size())).toLongLong();
    // The server itself may hold a negative figure for a table it has not looked at yet.
    return records >= 0 ? records : -1;
}

// A connection and a session of its own, since one libpq connection must not be used by two
// threads at once. Null when it cannot be opened; the message is dropped.
std::unique_ptr<Database> PgDatabase::openReader() const { return open(uri_); }

// Reaches the statement on connection_ only, not a load on the second connection. The statement
// then ends with SQLSTATE 57014, which resultCode() turns into kDbFailed.
void PgDatabase::interrupt() {
    if (connection_) connection_->cancelStatement();
}

QString PgDatabase::displayName() const {
    return connection_ ? connection_->displayName() : QString();
}

// The server sees nothing of the statement here, so an error in the SQL shows only at the first
// step().
std::unique_ptr<StatementEngine> PgDatabase::prepare(const QString& sql, DbError& error) {
    if (!connection_) {
        error = {kDbConnectionLost, sql, QStringLiteral("keine Verbindung zur Datenbank")};
        return nullptr;
    }
    // The connection is another thread's while a statement waits outside.
    if (waitingOutside()) {
        error = {kDbBusy, sql, QStringLiteral("Die Datenbank wartet noch auf eine Antwort")};
        return nullptr;
    }
    int parameters = 0;
    QString numbered = numberedParameters(sql, &parameters);
    return std::make_unique<PgStatement>(*this, std::move(numbered), parameters);
}

// A transaction in which a statement failed still counts, since it needs its ROLLBACK before
// anything else can run. A broken connection has the status unknown and counts as no transaction.
bool PgDatabase::inTransaction() const {
    if (!connection_ || !connection_->handle()) return false;
    const PGTransactionStatusType status = PQtransactionStatus(connection_->handle());
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

// The server process is noted once both statements have succeeded; othersChangeCount() compares it
// to notice that the connection has been opened anew.
void PgDatabase::setUpSession() {
    // A row another session holds locked is waited for as long as a file's lock, then the write
    // fails as locked; others' changes are told on the channel. Both again after a reconnect.
    if (connection_->setSessionSetup(QStringLiteral("SET lock_timeout = %1; LISTEN %2")
                                         .arg(busyTimeout().count())
                                         .arg(QString::fromLatin1(kChangeChannel))))
        listeningPid_ = connection_->backendPid();
}

// Looks without waiting at what has arrived. The caller compares the count with the one it got
// before; no value means that nothing can be said now, not that nothing changed.
std::optional<qint64> PgDatabase::othersChangeCount() {
    if (!connection_ || !connection_->connected() || waitingOutside()) return std::nullopt;
    PGconn* conn = connection_->handle();
    // Opened anew since the last look: the notifications of the time between are lost.
    if (connection_->backendPid() != listeningPid_) {
        listeningPid_ = connection_->backendPid();
        // Counted as a change even though none was seen: the caller then asks takeChangedKeys(),
        // which gives no keys and so calls for a full read.
        ++notifications_;
        keysUnknown_ = true;
    }
    // PQnotifies() does not read the socket itself; without this call, notifications still waiting
    // there would go unseen.
    if (!PQconsumeInput(conn)) return std::nullopt;
    const int ownPid = connection_->backendPid();
    // More changed records than this are read again as a whole table.
    constexpr std::size_t kKeysKept = 1000;
    while (PGnotify* notice = PQnotifies(conn)) {
        // The server also sends a notification to the session that caused it, if that session
        // listens; the program's own changes are left out by the process number.
        if (notice->be_pid != ownPid) {
            ++notifications_;
            const QString key = QString::fromUtf8(notice->extra ? notice->extra : "");
            // Without a key in the notification, or with 1000 already kept, the changed records
            // can no longer be listed in full, and a partial list would pass for a complete one.
            if (key.isEmpty() || changedKeys_.size() >= kKeysKept)
                keysUnknown_ = true;
            else
                changedKeys_.push_back(key);
        }
        // Each notification belongs to the caller, the skipped ones too.
        PQfreemem(notice);
    }
    return notifications_;
}

// For watching the socket for input. Opening the connection anew may change the number, so it has
// to be asked for again after that; -1 means no socket.
int PgDatabase::othersChangeSocket() const {
    return connection_ && connection_->handle() ? PQsocket(connection_->handle()) : -1;
}

// No value means that some changes are not known by key; an empty list means that no change has
// come since the last call. Both members start afresh, while the running count stays. A key may
// occur more than once.
std::optional<std::vector<QString>> PgDatabase::takeChangedKeys() {
    std::vector<QString> keys = std::move(changedKeys_);
    changedKeys_.clear();
    const bool unknown = keysUnknown_;
    keysUnknown_ = false;
    if (unknown) return std::nullopt;
    return keys;
}

std::optional<DbError> PgDatabase::readStructure(std::vector<TableInfo>& tables) {
    // The tables of every schema of the user's: those of the current schema by their name, the
    // others as schema.table.
    const QString sql = QStringLiteral(
        "SELECT CASE WHEN c.table_schema = current_schema() THEN c.table_name "
        "ELSE c.table_schema || '.' || c.table_name END, c.column_name, c.data_type, "
        "c.is_nullable, c.column_default, "
        "c.is_identity, c.ordinal_position, (t.table_type = 'VIEW')::integer, "
        "(SELECT string_agg(e.enumlabel, chr(1) ORDER BY e.enumsortorder) FROM pg_enum e "
        "JOIN pg_type y ON y.oid = e.enumtypid JOIN pg_namespace n ON n.oid = y.typnamespace "
        "WHERE y.typname = c.udt_name AND n.nspname = c.udt_schema), "
        "c.table_schema, c.table_name, (c.table_schema = current_schema())::integer "
        "FROM information_schema.columns c JOIN information_schema.tables t "
        "ON t.table_schema = c.table_schema AND t.table_name = c.table_name "
        "WHERE c.table_schema NOT IN ('pg_catalog', 'information_schema') "
        "AND left(c.table_schema, 3) <> 'pg_' AND t.table_type IN ('BASE TABLE', 'VIEW') "
        "ORDER BY c.table_schema <> current_schema(), c.table_schema, c.table_name, "
        "c.ordinal_position");
    Statement columns(*this, sql);
    Statement::Step step = columns ? columns.step() : Statement::Step::Error;
    for (; step == Statement::Step::Row; step = columns.step()) {
        const QString table = columns.text(0);
        // The query's order keeps the columns of a table together, so a new name means a new
        // table. Without that order a table would be entered several times.
        if (tables.empty() || tables.back().name != table) {
            tables.push_back(TableInfo{table, {}, {}, columns.int64(7) != 0, {}});
            // A table outside the current schema needs its two names quoted apart: "sales.orders"
            // quoted as one would name a single table with a dot in its name.
            if (columns.int64(11) == 0)
                tables.back().sqlName = quoteIdentifier(columns.text(9)) + QLatin1Char('.') +
                                        quoteIdentifier(columns.text(10));
        }
        ColInfo column;
        // The server counts columns from 1, cid counts from 0.
        column.cid = columns.int64(6) - 1;
        column.ColName = columns.text(1);
        column.ColType = columns.text(2);
        column.notNull = columns.text(3) == QLatin1String("NO") ? 1 : 0;
        // The server reports no column_default for an identity column; this text marks it as one
        // that gets its value from the server.
        column.defaultValue = columns.text(5) == QLatin1String("YES")
                                  ? QStringLiteral("GENERATED AS IDENTITY")
                                  : columns.text(4);
        // The labels of an enum type, apart by a character no label holds in practice.
        if (columns.type(8) != DbType::Null) column.enumValues = columns.text(8).split(QChar(1));
        tables.back().columns.push_back(std::move(column));
    }
    if (step == Statement::Step::Error) return columns.error();
    // Each table's primary key, column by column.
    Statement keys(*this, QStringLiteral("SELECT CASE WHEN k.table_schema = current_schema() "
                                         "THEN k.table_name "
                                         "ELSE k.table_schema || '.' || k.table_name END, "
                                         "k.column_name, k.ordinal_position "
                                         "FROM information_schema.table_constraints c "
                                         "JOIN information_schema.key_column_usage k "
                                         "ON k.constraint_schema = c.constraint_schema "
                                         "AND k.constraint_name = c.constraint_name "
                                         "WHERE c.constraint_type = 'PRIMARY KEY'"));
    step = keys ? keys.step() : Statement::Step::Error;
    for (; step == Statement::Step::Row; step = keys.step()) {
        const QString table = keys.text(0);
        const QString column = keys.text(1);
        // The query also gives keys of tables that are not in the list; they find no match here. A
        // key over two columns numbers them 1 and 2 in keyPart, in the order of the key and not of
        // the table.
        for (TableInfo& info : tables) {
            if (info.name != table) continue;
            for (ColInfo& col : info.columns)
                if (col.ColName == column) col.keyPart = static_cast<int>(keys.int64(2));
        }
    }
    if (step == Statement::Step::Error) return keys.error();
    // Each table's CHECK constraints, as the server writes them back, for the lists they allow.
    Statement checks(*this,
                     QStringLiteral("SELECT CASE WHEN n.nspname = current_schema() THEN r.relname "
                                    "ELSE n.nspname || '.' || r.relname END, "
                                    "pg_get_constraintdef(c.oid) "
                                    "FROM pg_constraint c JOIN pg_class r ON r.oid = c.conrelid "
                                    "JOIN pg_namespace n ON n.oid = r.relnamespace "
                                    "WHERE c.contype = 'c'"));
    step = checks ? checks.step() : Statement::Step::Error;
    for (; step == Statement::Step::Row; step = checks.step()) {
        // A table may have several constraints; each is appended on a line of its own, in a form
        // such as CHECK ((amount > 0)).
        for (TableInfo& info : tables) {
            if (info.name == checks.text(0)) info.createSql += checks.text(1) + QLatin1Char('\n');
        }
    }
    if (step == Statement::Step::Error) return checks.error();
    return std::nullopt;
}

// The second connection is opened with the first load and kept for later ones. When that fails,
// the caller still gets a load, one that carries the error, and the next call tries to connect
// again.
std::unique_ptr<TableLoad> PgDatabase::newLoad(LoadTarget target) {
    // A load still reading on the second connection has been dropped by now; what it left unread
    // goes with the COPY's cancel.
    if (!loadConnection_) {
        QString why;
        loadConnection_ = PgConnection::open(uri_, &why);
        if (!loadConnection_)
            return std::make_unique<FailedLoad>(DbError{kDbConnectionLost, {}, why});
    }
    // The load works on the connection without owning it, so it must be gone before close() ends
    // the connection.
    return std::make_unique<PgTableLoad>(*loadConnection_, std::move(target));
}

// Gives the reason why no record can be added, or an empty text when nothing stands against it.
// The order matters: a read-only table or a composite key is reported before the ID column is
// looked at.
QString PgDatabase::newRecordObstacle(const TableSchema& schema) {
    if (!schema.readOnly.isEmpty()) return schema.readOnly;
    if (!schema.compositeKey.empty()) return compositeKeyObstacle(schema);
    if (!schema.hasIdColumn()) return {};
    const GridColumn& id = schema.column(schema.idColumn());
    // Any default will do, an identity column's text from readStructure() included.
    if (!id.Default.isEmpty()) return {};
    return QStringLiteral(
               "Die Spalte '%1' der Tabelle '%2' bekommt vom Server keinen Wert (keine "
               "IDENTITY-Spalte und keine Vorgabe). Ein neuer Datensatz bekäme keinen Schlüssel, "
               "über den er im Grid wiederzufinden wäre; neue Datensätze sind hier nicht "
               "möglich.")
        .arg(id.ColName, schema.table);
}

// Ends both sessions at the server. Afterwards prepare() reports a lost connection, and the
// methods that test connection_ give their empty answers.
void PgDatabase::close() {
    loadConnection_.reset();
    connection_.reset();
}
