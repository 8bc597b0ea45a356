/*
 * Opens a server database through a separately loaded library: the entry point is resolved by name
 * once, then called for each URI, and the database it returns passes into the caller's ownership.
 */
#include "database/server_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "database/database.h"

std::unique_ptr<Database> openServerDatabase(const QString& uri, QString* error) {
    // Loaded once and kept for the program's run.
    static QLibrary library(QDir(QCoreApplication::applicationDirPath())
                                .filePath(QString::fromLatin1(kServerDatabaseLibrary)));
    static auto open =
        reinterpret_cast<ServerDatabaseOpener>(library.resolve(kServerDatabaseEntry));
    // A failed lookup is kept as well, so later calls end here too.
    if (!open) {
        if (error)
            *error = QStringLiteral("Die PostgreSQL-Anbindung konnte nicht geladen werden: ") +
                     library.errorString();
        return nullptr;
    }
    return std::unique_ptr<Database>(open(uri, error));
}
