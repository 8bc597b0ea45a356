/*
 * Creates and inspects SQLite test files through short-lived connections. exec and rows each open
 * their own and close it on return, so program and test share only the file, and failures to open,
 * to prepare a query or to run exec's SQL surface as std::runtime_error. scalar reduces the result
 * of rows to its first value, and lagerRecords produces SQL text that the constructor or exec can
 * run.
 */
#include "support/temp_database.h"

#include <sqlite3.h>

#include <QDir>
#include <stdexcept>

namespace {

struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open test database");
        }
        // Waits up to five seconds for a lock held by another connection, such as the program's
        // own, instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection() { sqlite3_close_v2(db); }
};

QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qint64>(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_TEXT:
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                sqlite3_column_bytes(statement, column));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                              sqlite3_column_bytes(statement, column));
        default:
            return {};
    }
}

}  // namespace

TempDatabase::TempDatabase(const QString& sql, const QString& fileName) : fileName_(fileName) {
    // A null string opens no connection at all; an empty one still goes through exec.
    if (!sql.isNull()) exec(sql);
}

void TempDatabase::exec(const QString& sql) const {
    Connection connection(path());
    char* error = nullptr;
    if (sqlite3_exec(connection.db, sql.toUtf8().constData(), nullptr, nullptr, &error) !=
        SQLITE_OK) {
        // Copied first, because sqlite3_free releases the buffer that error points to.
        const std::string message = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error("test SQL failed: " + message);
    }
}

std::vector<std::vector<QVariant>> TempDatabase::rows(const QString& sql) const {
    Connection connection(path());
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(connection.db, utf8.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("test query failed: ") +
                                 sqlite3_errmsg(connection.db));
    }
    std::vector<std::vector<QVariant>> result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<QVariant> row;
        for (int k = 0; k < sqlite3_column_count(statement); ++k)
            row.push_back(columnValue(statement, k));
        result.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return result;
}

QVariant TempDatabase::scalar(const QString& sql) const {
    const auto result = rows(sql);
    return result.empty() || result.front().empty() ? QVariant() : result.front().front();
}

QString lagerRecords(int count, int bestandModulus) {
    // One transaction around the inserts spares SQLite a commit per row.
    QString sql = QString::fromLatin1(kLagerSchema) + QStringLiteral("BEGIN;");
    for (int id = 1; id <= count; ++id) {
        // The first arg fills both %1 markers, the second %2: id 3 with modulus 11 gives 'Artikel
        // 3' and 111 % 11 = 1. The modulus must not be zero.
        sql += QStringLiteral(
                   "INSERT INTO Lager (ID, Artikel, Bestand) VALUES (%1, 'Artikel %1', %2);")
                   .arg(id)
                   .arg((id * 37) % bestandModulus);
    }
    return sql + QStringLiteral("COMMIT;");
}

// The old folder is saved before setCurrent changes it for the whole process; nested objects must
// end in reverse order.
ScopedWorkingDirectory::ScopedWorkingDirectory(const QString& path)
    : previous_(QDir::currentPath()) {
    QDir::setCurrent(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() { QDir::setCurrent(previous_); }
