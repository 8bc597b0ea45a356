#pragma once

#include <QStringList>
#include <functional>
#include <optional>

// "Neuer Datensatz": asks for the key of a new record where the database gives it none, a field
// for each of the key's columns. The texts as typed, or none when the user cancels.
std::optional<QStringList> askNewRecordKey(const QString& table, const QStringList& keyColumns);

// Tests answer the question themselves: the handler gets the key's columns.
using NewKeyHandler = std::function<std::optional<QStringList>(const QStringList& keyColumns)>;
void setNewKeyHandler(NewKeyHandler handler);
