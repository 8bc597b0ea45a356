#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

// The kind of values a column holds, as far as the catalogue tells it: the declared type and a
// CHECK that lists the values allowed. What the stored values show (a date's storage form, a
// picture's bytes, web addresses) is for the caller to add.
enum class CatalogueKind { WholeNumber, Decimal, Text, YesNo, Choices, Date, Content };

struct CatalogueColumn {
    CatalogueKind kind = CatalogueKind::Text;
    QStringList choices;  // of Choices and YesNo, as the CHECK lists them
    QString reason;       // as the properties window names it
};

// The kind of a column from its declared type and its CHECK list, if it has one. Type names are
// matched as SQLite gives them affinity (INT anywhere: a whole number; CHAR, CLOB, TEXT: text;
// REAL, FLOA, DOUB: a decimal), with BOOL, DATE, TIME and NUMERIC/DECIMAL named before those
// rules; a type none of them places is text.
CatalogueColumn catalogueKind(const QString& declaredType, const std::optional<QStringList>& check);

// The CHECK constraints of a CREATE TABLE statement that are exactly `column IN (literal, …)`,
// by the column's name as written (unquoted). Any other CHECK is left out: it does not list the
// values.
std::map<QString, QStringList> checkListsOf(const QString& createTable);
