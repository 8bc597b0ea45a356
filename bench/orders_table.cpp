/*
 * Copies the records of Lager into a new table of the same SQLite file, over a connection opened
 * and closed within the call.
 */
#include "orders_table.h"

#include <sqlite3.h>

#include <QFile>

QString writeOrdersTable(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so it has to be closed here
        // too.
        sqlite3_close(db);
        return {};
    }
    // Execution stops at the first error, so a file that already has the table fails at CREATE
    // TABLE and gives an empty name. A Kaufdatum of 86400 seconds becomes '1970-01-02'.
    const int rc = sqlite3_exec(db, R"sql(
        CREATE TABLE Bestellungen (
            Nr INTEGER, Abbildung BLOB, ausgemustert TEXT, Artikel TEXT,
            Bemerkung BLOB, ArtikelNr INTEGER, Kaufdatum DATE,
            Zustand TEXT CHECK (Zustand IN ('neu', 'gebraucht', 'wertlos')), Bestand INTEGER,
            Einzelpreis REAL, Abverkauf TEXT, WWW_Infos TEXT, PRIMARY KEY (Zustand, Nr));
        INSERT INTO Bestellungen
            SELECT ID, Abbildung, ausgemustert, Artikel, Bemerkung, ArtikelNr,
                   date(Kaufdatum, 'unixepoch'), Zustand, Bestand, Einzelpreis, Abverkauf,
                   WWW_Infos
            FROM Lager;)sql",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? QStringLiteral("Bestellungen") : QString();
}
