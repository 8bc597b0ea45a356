#pragma once

#include <QString>
#include <memory>

class Database;

// Opens the database a server's connection URI names (postgresql://…). The server's client code
// is a library of its own beside the program, loaded here on first use: the client library and
// the dozen libraries it needs would cost every start of the program on a file.
std::unique_ptr<Database> openServerDatabase(const QString& uri, QString* error);

// The library and its entry point, which hands over a new database (nullptr with *error set).
inline constexpr const char* kServerDatabaseLibrary = "gridedit_postgres.so";
inline constexpr const char* kServerDatabaseEntry = "gridedit_openServerDatabase";
using ServerDatabaseOpener = Database* (*)(const QString& uri, QString* error);
