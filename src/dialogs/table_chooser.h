#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Database;

// Asks which table of the database to open: its tables by name with their record counts, which
// are counted on another connection while the list already shows (a file's; a server's show
// none). The current table is chosen at first. None when the user cancels.
std::optional<QString> chooseTable(const Database* db, const QStringList& tables,
                                   const QString& current);

// Tests answer the question themselves: the handler gets the tables and the current one.
using TableChoiceHandler =
    std::function<std::optional<QString>(const QStringList& tables, const QString& current)>;
void setTableChoiceHandler(TableChoiceHandler handler);
