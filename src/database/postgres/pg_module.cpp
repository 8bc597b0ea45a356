// The entry point of the server library, which the program loads when it opens a database on a
// server.

#include <QtGlobal>

#include "database/postgres/pg_database.h"
#include "database/server_database.h"

extern "C" Q_DECL_EXPORT Database* gridedit_openServerDatabase(const QString& uri, QString* error) {
    return PgDatabase::open(uri, error).release();
}
