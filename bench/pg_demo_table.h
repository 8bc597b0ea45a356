#pragma once

#include <QString>

class PgConnection;

// The table "Lager" on a server for the server benchmarks, made by the demo tool.

// Its record count, 0 when there is no such table.
long long inventoryRows(PgConnection& connection);

// Makes and fills the table with `rows` generated records; false when the demo tool failed.
bool fillInventory(const QString& uri, long long rows);
