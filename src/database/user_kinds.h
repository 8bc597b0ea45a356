#pragma once

#include <QString>
#include <optional>
#include <vector>

struct TableSchema;

// What a user may say a text column of another table holds, where the catalogue does not tell:
// each is written as the text the column holds, so that no choice changes a value's form.
enum class UserKind { Text, Lines, WebAddress, Date, DateTime };

// The kinds a column may be given: none for a column whose kind follows from the database
// (numbers, lists, dates in a stored form, contents, the key) and for the configured inventory.
std::vector<UserKind> userKindsFor(const TableSchema& schema, int k);
// What the column holds now, among those kinds.
std::optional<UserKind> userKindOf(const TableSchema& schema, int k);
// "Datum TT.MM.JJJJ", as the choice names it.
QString userKindName(UserKind kind);
// How the user's settings keep it, and back.
QString userKindWord(UserKind kind);
std::optional<UserKind> userKindOfWord(const QString& word);
// Gives the column the kind (the schema is not bound yet).
void applyUserKind(TableSchema& schema, int k, UserKind kind);
