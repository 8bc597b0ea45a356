#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "database/postgres/pg_connection.h"

// The server of the postgres tests: the cluster pg_virtualenv made for the run, reached through
// the libpq environment it sets.

// A URI that names nothing, so that libpq takes everything from the environment.
QString testServerUri();
// A new connection to it; a failure to connect fails the test that asked.
std::unique_ptr<PgConnection> openTestServer();

// Stops or starts the test server (action "stop" or "start"); false when it could not.
bool controlTestServer(const QString& action);
// One value the server holds now, as text (empty for NULL or no record).
QString serverValue(const QString& sql);

// Runs the demo tool with the arguments; its exit code (-1 when it did not run).
int runDemoTool(const QStringList& arguments);
// The same records, as the demo tool's options choose them, into a new file and into the server's
// table; false when the tool failed on either.
bool writeDemoToFileAndServer(const QString& file, const QStringList& options);

// The twelve columns of the inventory table in their order, quoted as both databases take them.
QString lagerColumns();

class GridModel;
struct DBInfo;
struct DbError;
struct TableSchema;
struct TableSession;

// A schema read from the server's catalogue bound to an empty grid and its rows loaded; why the
// load failed, if it did.
std::optional<DbError> bindAndLoad(DBInfo& info, TableSchema schema, GridModel& model,
                                   TableSession& grid);

// The inventory grid's twelve columns bound to the table on the server, as the file's grid binds
// them (nothing is loaded yet).
void bindServerGrid(GridModel& model, TableSession& grid);
