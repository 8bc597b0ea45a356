#pragma once

#include <QString>

// Adds to a generated inventory the same records as another table: "Bestellungen", keyed by a
// text and a number (its state, a CHECK list, and its number), its dates ISO texts. Gives the
// table's name; empty when the statements failed.
QString writeOrdersTable(const QString& path);
