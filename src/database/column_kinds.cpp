/*
 * Derives a column's kind from its declared type and the values a CHECK allows. checkListsOf
 * splits the CREATE TABLE text into tokens and looks for two fixed patterns, the one SQLite keeps
 * as written and the one a server gives back. A list found there can be passed to catalogueKind,
 * where it outranks most of the type's own rules. All functions work on their arguments alone and
 * share no state.
 */
#include "database/column_kinds.h"

#include <algorithm>
#include <vector>

namespace {

bool has(const QString& type, const char* part) {
    return type.contains(QLatin1String(part), Qt::CaseInsensitive);
}

// Sorting makes the order in the CHECK irrelevant: (1, 0) counts as well as (0, 1), while (0, 1,
// 2) does not.
bool isZeroOne(const QStringList& choices) {
    QStringList sorted = choices;
    sorted.sort();
    return sorted == QStringList{QStringLiteral("0"), QStringLiteral("1")};
}

CatalogueColumn listed(const QStringList& choices) {
    return {CatalogueKind::Choices, choices, QStringLiteral("CHECK-Liste")};
}

// One token of SQL: a name (quotes taken off), a text literal (its value), a number, or one
// character of punctuation.
struct Token {
    enum class Type { Name, Text, Number, Punctuation } type;
    QString value;
};

// Splits a statement into tokens, leaving out spaces and comments. A quote that is never closed
// ends the statement.
std::vector<Token> tokensOf(const QString& sql) {
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Entered with i on the opening quote and left with i behind the closing one. 'it''s' gives
    // it's; a square bracket has no doubled form, so the first ] closes the name.
    const auto quoted = [&](QChar close) {
        QString value;
        for (++i; i < n; ++i) {
            if (sql[i] != close) {
                value += sql[i];
            } else if (i + 1 < n && sql[i + 1] == close && close != QLatin1Char(']')) {
                value += close;  // a doubled quote stands for itself
                ++i;
            } else {
                ++i;
                break;
            }
        }
        return value;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // Stops on the line break itself, which the next round skips as a space.
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            tokens.push_back({Token::Type::Text, quoted(QLatin1Char('\''))});
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            tokens.push_back({Token::Type::Name, quoted(c)});
        } else if (c == QLatin1Char('[')) {
            // A server's ARRAY[...] comes through here as well: everything between the brackets
            // becomes one name, which checkListsOf splits again.
            tokens.push_back({Token::Type::Name, quoted(QLatin1Char(']'))});
        } else if (c.isDigit() ||
                   ((c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) &&
                    i + 1 < n && sql[i + 1].isDigit())) {
            // A sign belongs to the number when a digit follows it directly, so -1 is one token.
            // Letters are taken along, which keeps 1e5 together.
            const qsizetype start = i++;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('.')))
                ++i;
            QString number = sql.mid(start, i - start);
            // Without its plus sign, +1 is listed as the same value as 1.
            if (number.startsWith(QLatin1Char('+'))) number.remove(0, 1);
            tokens.push_back({Token::Type::Number, number});
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('_') ||
                             sql[i] == QLatin1Char('$')))
                ++i;
            tokens.push_back({Token::Type::Name, sql.mid(start, i - start)});
        } else {
            // Operators are not joined: the cast mark :: arrives as two tokens, and the server
            // pattern below counts on that.
            tokens.push_back({Token::Type::Punctuation, QString(c)});
            ++i;
        }
    }
    return tokens;
}

// A text literal does not match even with the same letters, because its token type differs.
bool isWord(const Token& token, const char* word) {
    return token.type == Token::Type::Name &&
           token.value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isMark(const Token& token, char mark) {
    return token.type == Token::Type::Punctuation && token.value == QLatin1Char(mark);
}

}  // namespace

// The order of the tests decides, since a type name can contain several of the parts. An INTEGER
// with CHECK (0, 1) is yes/no, with CHECK (1, 2, 3) a choice, and without one a whole number; a
// DATE with a list is a choice too.
CatalogueColumn catalogueKind(const QString& declaredType,
                              const std::optional<QStringList>& check) {
    const QString& type = declaredType;
    // Any list is handed on here, whatever its values; without a CHECK the choices stay empty.
    if (has(type, "BOOL"))
        return {CatalogueKind::YesNo, check.value_or(QStringList{}), QStringLiteral("BOOLEAN")};
    // A server's interval or point names INT without being a number.
    const bool whole = has(type, "INT") && !has(type, "INTERVAL") && !has(type, "POINT");
    if (whole && check && isZeroOne(*check))
        return {CatalogueKind::YesNo, *check, QStringLiteral("CHECK-Liste (0, 1)")};
    if (check && !check->isEmpty()) return listed(*check);
    if (whole) return {CatalogueKind::WholeNumber, {}, QStringLiteral("ganze Zahl")};
    if (has(type, "DATE") || has(type, "TIME"))
        return {CatalogueKind::Date, {}, QStringLiteral("Datum")};
    if (has(type, "CHAR") || has(type, "CLOB") || has(type, "TEXT"))
        return {CatalogueKind::Text, {}, QStringLiteral("Text")};
    if (has(type, "BLOB") || has(type, "BYTEA"))
        return {CatalogueKind::Content, {}, QStringLiteral("Binärinhalt")};
    if (has(type, "REAL") || has(type, "FLOA") || has(type, "DOUB") || has(type, "NUMERIC") ||
        has(type, "DECIMAL"))
        return {CatalogueKind::Decimal, {}, QStringLiteral("Dezimalzahl")};
    // Both cases are text; only the reason tells a missing type from one that no rule places.
    return {CatalogueKind::Text,
            {},
            type.trimmed().isEmpty() ? QStringLiteral("ohne Typ") : QStringLiteral("Text")};
}

std::map<QString, QStringList> checkListsOf(const QString& createTable) {
    std::map<QString, QStringList> lists;
    const std::vector<Token> tokens = tokensOf(createTable);
    const std::size_t n = tokens.size();
    // Six tokens are the least needed to reach the first literal. Adding on the left keeps the
    // unsigned comparison right for a statement with fewer tokens.
    for (std::size_t i = 0; i + 5 < n; ++i) {
        // CHECK ( name IN ( literal , … ) )
        if (!isWord(tokens[i], "CHECK") || !isMark(tokens[i + 1], '(') ||
            tokens[i + 2].type != Token::Type::Name || !isWord(tokens[i + 3], "IN") ||
            !isMark(tokens[i + 4], '('))
            continue;
        QStringList choices;
        std::size_t k = i + 5;
        bool whole = false;
        // Each round starts on a literal. Behind it a comma leads to the next one, and anything
        // else ends the list. In CHECK (a IN (1, 2)) the tokens 1 and 2 are taken, and the two
        // closing brackets make the list whole.
        for (; k < n; ++k) {
            const Token& token = tokens[k];
            if (token.type != Token::Type::Text && token.type != Token::Type::Number) break;
            choices << token.value;
            ++k;
            if (k < n && isMark(tokens[k], ',')) continue;
            // The second bracket must close the CHECK itself: in CHECK (a IN (1) OR b > 2) an OR
            // stands there, so the list is dropped, as other values are allowed too.
            whole = k + 1 < n && isMark(tokens[k], ')') && isMark(tokens[k + 1], ')');
            break;
        }
        // A later CHECK list for the same column replaces the earlier one.
        if (whole && !choices.isEmpty()) lists[tokens[i + 2].value] = choices;
    }
    // A server gives the same CHECK back as CHECK ((name = ANY (ARRAY['a'::text, …]))).
    for (std::size_t i = 0; i + 11 < n; ++i) {
        // Twelve tokens in a row, the bracketed list counting as one, and the last three must
        // close ANY, the inner bracket and the CHECK.
        if (!isWord(tokens[i], "CHECK") || !isMark(tokens[i + 1], '(') ||
            !isMark(tokens[i + 2], '(') || tokens[i + 3].type != Token::Type::Name ||
            !isMark(tokens[i + 4], '=') || !isWord(tokens[i + 5], "ANY") ||
            !isMark(tokens[i + 6], '(') || !isWord(tokens[i + 7], "ARRAY") ||
            tokens[i + 8].type != Token::Type::Name || !isMark(tokens[i + 9], ')') ||
            !isMark(tokens[i + 10], ')') || !isMark(tokens[i + 11], ')'))
            continue;
        // The brackets' inside came as one quoted name: its own literals, each with its cast.
        const std::vector<Token> inside = tokensOf(tokens[i + 8].value);
        QStringList choices;
        bool whole = !inside.empty();
        for (std::size_t k = 0; k < inside.size() && whole;) {
            const Token& literal = inside[k++];
            if (literal.type != Token::Type::Text && literal.type != Token::Type::Number) {
                whole = false;
                break;
            }
            choices << literal.value;
            if (k + 1 < inside.size() && isMark(inside[k], ':') && isMark(inside[k + 1], ':')) {
                // Skips the cast up to the next comma, so a type name of several words is passed
                // over: 'a'::character varying, 'b' goes on at the comma.
                k += 2;
                while (k < inside.size() && !isMark(inside[k], ','))
                    ++k;
            }
            // Between literals a comma is required, and another token must follow it. At the end
            // of the list the loop simply stops with whole still true.
            if (k < inside.size()) whole = isMark(inside[k++], ',') && k < inside.size();
        }
        if (whole && !choices.isEmpty()) lists[tokens[i + 3].value] = choices;
    }
    return lists;
}
