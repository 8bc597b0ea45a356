#pragma once

#include <sqlite3.h>

#include <functional>

#include <memory>

#include "database/database.h"

// A database file, through SQLite.
class SqliteDatabase final : public Database {
  public:
    explicit SqliteDatabase(sqlite3* handle);
    ~SqliteDatabase() override;

    sqlite3* handle() const { return handle_; }

    QString displayName() const override;
    std::unique_ptr<StatementEngine> prepare(const QString& sql, DbError& error) override;
    qint64 changes() const override;
    bool inTransaction() const override;
    QString beginStatement(TransactionBehaviour behaviour) const override {
        return behaviour == TransactionBehaviour::Write ? QStringLiteral("BEGIN IMMEDIATE")
                                                        : QStringLiteral("BEGIN DEFERRED");
    }
    // Reading the schema takes the file's read lock (and a WAL file's snapshot).
    QString snapshotStartQuery() const override {
        return QStringLiteral("SELECT count(*) FROM sqlite_schema");
    }
    std::optional<DbError> readStructure(std::vector<TableInfo>& tables) override;
    std::unique_ptr<TableLoad> newLoad(LoadTarget target) override;
    // PRAGMA data_version: it changes with every commit of another connection to the file.
    std::optional<qint64> othersChangeCount() override;
    // The range of the rowids, where the table has them.
    qint64 estimateRecords(const TableSchema& schema) override;
    std::unique_ptr<Database> openReader() const override;
    void interrupt() override;
    bool hasRowids() const override { return true; }
    QString newRecordObstacle(const TableSchema& schema) override;
    void close() override;

    // SQLite's last error on this connection, for a statement.
    DbError lastError(const QString& statement, int code) const;
    bool autocommit() const { return !handle_ || sqlite3_get_autocommit(handle_); }
    bool onItsWindowThread() const { return onWindowThread(); }
    // Makes a step (or a preparation) of SQLite's; should it give up on a lock that the window's
    // thread is not to wait for, the step is made again on a thread of its own, waiting, while
    // the window's thread waits outside it. `again`: whether the step can be made again.
    int stepWaitingOutside(bool again, const std::function<int()>& step);

  private:
    friend int onBusy(void* database, int attempt);

    sqlite3* handle_ = nullptr;
};

// A second connection to a connection's file, only to read, for a thread of its own. It does not
// wait for locks: a statement that meets one fails at once. None for a file without a name, or a
// database that is no file.
std::unique_ptr<Database> dbOpenReader(const Database& db);
