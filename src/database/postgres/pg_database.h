#pragma once

#include <memory>

#include "database/database.h"

class PgConnection;

// A table's database on a PostgreSQL server. Statements run on one connection; a full load reads
// through a second one, since a COPY holds its connection until the last row. The server tells
// about others' changes on the channel `lager_changed` (the table's trigger sends them).
class PgDatabase final : public Database {
  public:
    ~PgDatabase() override;

    // The database, or none with a message (German, without the password) in error.
    static std::unique_ptr<PgDatabase> open(const QString& uri, QString* error = nullptr);

    PgConnection& connection() { return *connection_; }
    // Records changed by the statement that ended last; the statements tell it.
    void setChanges(qint64 changes) { changes_ = changes; }

    QString displayName() const override;
    std::unique_ptr<StatementEngine> prepare(const QString& sql, DbError& error) override;
    qint64 changes() const override { return changes_; }
    bool inTransaction() const override;
    // A server's plain BEGIN reads each statement's own committed state; a snapshot must see one.
    QString beginStatement(TransactionBehaviour behaviour) const override {
        return behaviour == TransactionBehaviour::Write
                   ? QStringLiteral("BEGIN")
                   : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    QString snapshotStartQuery() const override { return QStringLiteral("SELECT 1"); }
    std::optional<DbError> readStructure(std::vector<TableInfo>& tables) override;
    std::unique_ptr<TableLoad> newLoad(LoadTarget target) override;
    // The notifications of other connections received so far. After the connection was opened
    // anew, what may have been missed meanwhile counts as a change too.
    std::optional<qint64> othersChangeCount() override;
    std::optional<std::vector<QString>> takeChangedKeys() override;
    // The socket of the connection that listens; it changes when the connection is opened anew.
    int othersChangeSocket() const override;
    // The planner's count, kept by ANALYZE and VACUUM; -1 for a table never analysed.
    qint64 estimateRecords(const TableSchema& schema) override;
    std::unique_ptr<Database> openReader() const override;
    void interrupt() override;
    bool hasRowids() const override { return false; }
    QString newRecordObstacle(const TableSchema& schema) override;
    void close() override;

  private:
    PgDatabase(QString uri, std::unique_ptr<PgConnection> connection);
    // Sets up the session, now and after every reconnect: lock waits, and listening for others'
    // changes.
    void setUpSession();

    QString uri_;
    std::unique_ptr<PgConnection> connection_;
    std::unique_ptr<PgConnection> loadConnection_;
    qint64 changes_ = 0;
    qint64 notifications_ = 0;
    int listeningPid_ = 0;
    // The keys the notices since the last take named; unknown once one named none.
    std::vector<QString> changedKeys_;
    bool keysUnknown_ = false;
};

// The SQL of the program's statements with `?` parameters as the server numbers them ($1, $2, …),
// texts and quoted names left alone; count receives how many there are.
QString numberedParameters(const QString& sql, int* count);
