#include "table/window_queries.h"

#include <QStringList>
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "database/table_schema.h"
#include "formats/date_forms.h"
#include "table/row_filter.h"
#include "table/window_file_functions.h"
#include "text/search_text.h"
#include "text/value_order.h"

namespace {

bool ordersByValue(GridKind kind) {
    return kind == GridKind::Integer || kind == GridKind::Float || kind == GridKind::Date;
}

bool isServer(SqlDialect dialect) { return dialect != SqlDialect::File; }

// The server's type names as its catalogue gives them (information_schema's data_type).
bool isServerText(const QString& type) {
    return type == QLatin1String("text") || type == QLatin1String("character varying") ||
           type == QLatin1String("character") || type == QLatin1String("name");
}
bool isServerNumber(const QString& type) {
    return type == QLatin1String("smallint") || type == QLatin1String("integer") ||
           type == QLatin1String("bigint") || type == QLatin1String("real") ||
           type == QLatin1String("double precision") || type == QLatin1String("numeric");
}
bool isServerTime(const QString& type) {
    return type == QLatin1String("date") || type.startsWith(QLatin1String("timestamp"));
}

QString germanCollation(SqlDialect dialect) {
    switch (dialect) {
        case SqlDialect::File:
            return QStringLiteral(" COLLATE ") + QLatin1String(kGermanCollation);
        case SqlDialect::Server:
            return QStringLiteral(" COLLATE \"de-DE-x-icu\"");
        case SqlDialect::ServerDefaultCollation:
            break;
    }
    return {};
}

// A column's value as a text, as the server shows it to the grid.
QString serverText(const TableSchema& schema, int column) {
    const GridColumn& c = schema.column(column);
    const QString name = schema.quotedColumn(column);
    if (isServerText(c.DBType)) return name;
    // A boolean shows as the file keeps one: 1 or 0.
    if (c.DBType == QLatin1String("boolean")) return name + QStringLiteral("::integer::text");
    return name + QStringLiteral("::text");
}

// One part of an order: the expression, its direction, and whether it can be NULL (NULL comes
// before every value, as in the file).
struct OrderTerm {
    QString sql;
    bool descending = false;
    bool nullable = false;
};

// The date order a column's sort uses: by the time where the column shows one.
DateOrder sortDateOrder(const GridColumn& column) {
    return column.kind == GridKind::Date && column.dateForm.hasTime() ? DateOrder::Times
                                                                      : DateOrder::Days;
}

// The date order of a filter: entries name days.
DateOrder filterDateOrder(const GridColumn& column) {
    return column.kind == GridKind::Date && column.dateForm.hasTime() ? DateOrder::DaysOfTimes
                                                                      : DateOrder::Days;
}

// On a file the program's own functions give the order of numbers and dates, exactly as in
// memory.
QString fileOrderKey(const TableSchema& schema, int column, DateOrder order) {
    return QStringLiteral("%1(%2,'%3')")
        .arg(QLatin1String(kOrderKeyFunction), schema.quotedColumn(column),
             fileColumnDescription(schema.column(column), order));
}

OrderTerm fileSortTerm(const TableSchema& schema, int column) {
    const GridColumn& c = schema.column(column);
    const QString name = schema.quotedColumn(column);
    // A content column shows its label or nothing: those without content first.
    if (c.isBLOB) return {QStringLiteral("(COALESCE(length(%1),0)>0)").arg(name), false, false};
    if (ordersByValue(c.kind))
        return {fileOrderKey(schema, column, sortDateOrder(c)), false, false};
    // The text the cell shows, whatever the value's storage class; NULL shows empty as '' does.
    return {QStringLiteral("CAST(COALESCE(%1,'') AS TEXT)").arg(name) +
                germanCollation(SqlDialect::File),
            false, false};
}

// On a server numbers and dates of the server's own types order by value, texts of a text column
// in German order where the server has ICU's German collation. What the server cannot give as
// the grid orders in memory:
// - a number or date column of a text type (numbers or German dates as texts) orders as texts do;
//   an ISO date text column chronologically as long as its texts are of the one form;
// - the infinities and NaN of a real or numeric column order as the server orders them
//   (-Infinity first, together with the empty cells), where the grid takes them for texts after
//   the numbers;
// - a date column's -infinity and infinity likewise;
// - texts the collation holds equal but that differ in their bytes (a precomposed é and e with a
//   combining accent) order by their bytes, where the grid takes the key.
OrderTerm serverSortTerm(const TableSchema& schema, SqlDialect dialect, int column) {
    const GridColumn& c = schema.column(column);
    const QString name = schema.quotedColumn(column);
    if (c.isBLOB) {
        const bool bytes = c.DBType == QLatin1String("bytea") || isServerText(c.DBType);
        return {QStringLiteral("(COALESCE(octet_length(%1%2),0)>0)")
                    .arg(name, bytes ? QString() : QStringLiteral("::text")),
                false, false};
    }
    if (ordersByValue(c.kind)) {
        // An empty cell orders before every value as a value below all others, not as NULL: a
        // condition with "OR … IS NULL" would keep an index from finding where a window starts.
        // The server's infinities stand for NULL (they tie with it); whole numbers go below
        // their type's range.
        const bool integers = c.DBType == QLatin1String("smallint") ||
                              c.DBType == QLatin1String("integer") ||
                              c.DBType == QLatin1String("bigint");
        // Dates as seconds order by their day, as the grid orders a date without its time: the
        // midnight before them, exactly in whole numbers.
        const QString value = c.kind == GridKind::Date && !c.dateForm.hasTime() && integers
                                  ? QStringLiteral("(%1 - (%1 % 86400 + 86400) % 86400)").arg(name)
                                  : name;
        if (c.notNull != 0 && (isServerNumber(c.DBType) || isServerTime(c.DBType)))
            return {value, false, false};
        if (integers)
            return {QStringLiteral("COALESCE(%1::numeric,-9223372036854775809)").arg(value), false,
                    false};
        if (isServerNumber(c.DBType))
            return {QStringLiteral("COALESCE(%1,'-Infinity')").arg(name), false, false};
        if (isServerTime(c.DBType))
            return {QStringLiteral("COALESCE(%1,'-infinity')").arg(name), false, false};
        if (c.kind == GridKind::Date && c.dateForm.storage == DateForm::Storage::Iso &&
            isServerText(c.DBType))
            return {QStringLiteral("COALESCE(%1,'') COLLATE \"C\"").arg(name), false, false};
    }
    if (c.DBType == QLatin1String("boolean"))
        return {QStringLiteral("COALESCE(%1::integer,-1)").arg(name), false, false};
    return {QStringLiteral("COALESCE(%1,'')").arg(serverText(schema, column)) +
                germanCollation(dialect),
            false, false};
}

OrderTerm sortTerm(const TableSchema& schema, SqlDialect dialect, const WindowOrder& order) {
    OrderTerm term = isServer(dialect) ? serverSortTerm(schema, dialect, order.column)
                                       : fileSortTerm(schema, order.column);
    term.descending = order.descending;
    return term;
}

bool validColumn(const TableSchema& schema, int column) {
    return column >= 0 && column < static_cast<int>(schema.columns.size());
}

// The key's parts in RecordKey order: NULL first, numbers, then texts and blobs byte by byte.
std::vector<OrderTerm> keyTerms(const TableSchema& schema, SqlDialect dialect) {
    if (schema.keyIsRowid()) return {{schema.rowidName, false, false}};
    const std::vector<int> columns = schema.keyColumns();
    std::vector<OrderTerm> terms;
    for (const int k : columns) {
        const GridColumn& c = schema.column(k);
        OrderTerm term{schema.quotedColumn(k), false, false};
        if (isServer(dialect)) {
            // A server's key is never NULL; its texts order by their bytes.
            if (isServerText(c.DBType)) term.sql += QStringLiteral(" COLLATE \"C\"");
        } else {
            // A collation declared with the column (NOCASE) would not order by the bytes. A key
            // of one INTEGER column is the rowid, which is never NULL.
            const bool rowid = columns.size() == 1 &&
                               c.DBType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            if (!rowid) term.sql += QStringLiteral(" COLLATE BINARY");
            term.nullable = !rowid && c.notNull == 0;
        }
        terms.push_back(term);
    }
    return terms;
}

std::vector<OrderTerm> orderTerms(const TableSchema& schema, SqlDialect dialect,
                                  const WindowOrder& order) {
    std::vector<OrderTerm> terms;
    if (validColumn(schema, order.column)) terms.push_back(sortTerm(schema, dialect, order));
    for (const OrderTerm& key : keyTerms(schema, dialect))
        terms.push_back(key);
    return terms;
}

QString orderSql(const OrderTerm& term, SqlDialect dialect, bool reversed) {
    const bool descending = term.descending != reversed;
    QString sql = term.sql + (descending ? QStringLiteral(" DESC") : QString());
    // The server puts NULLs last ascending unless told; the file first, as the grid does.
    if (isServer(dialect) && term.nullable)
        sql += descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    return sql;
}

// The records after the values in the order of the terms from `at` on (descending terms after
// them in their reverse). The first term leads with a bound that an index on it can serve.
void appendAfter(const std::vector<OrderTerm>& terms, const std::vector<DbValue>& values,
                 std::size_t at, bool before, bool rowValues, SqlPart& part) {
    // Terms of one direction without NULLs compare as one row value: an index on them finds the
    // first record after it at once, however many records share the first term's value.
    const auto plain = [&](std::size_t k) {
        return !terms[k].nullable && values[k].kind != DbValue::Kind::Null;
    };
    bool oneRow = rowValues && at + 1 < terms.size();
    for (std::size_t k = at; oneRow && k < terms.size(); ++k)
        oneRow = plain(k) && terms[k].descending == terms[at].descending;
    if (oneRow) {
        QStringList left;
        QStringList right;
        for (std::size_t k = at; k < terms.size(); ++k) {
            left << terms[k].sql;
            right << QStringLiteral("?");
            part.values.push_back(values[k]);
        }
        const bool descending = terms[at].descending != before;
        part.sql += QStringLiteral("((%1) %2 (%3))")
                        .arg(left.join(QLatin1Char(',')),
                             descending ? QStringLiteral("<") : QStringLiteral(">"),
                             right.join(QLatin1Char(',')));
        return;
    }
    const OrderTerm& term = terms[at];
    const DbValue& value = values[at];
    const bool descending = term.descending != before;
    const bool last = at + 1 == terms.size();
    const bool null = value.kind == DbValue::Kind::Null;
    const QString& t = term.sql;
    auto rest = [&] {
        if (last) {
            part.sql += QStringLiteral("1=0");
        } else {
            appendAfter(terms, values, at + 1, before, rowValues, part);
        }
    };
    if (null) {
        // NULL stands before every value: after it come the values and the NULLs after it.
        if (descending) {
            part.sql += QStringLiteral("(%1 IS NULL AND ").arg(t);
            rest();
            part.sql += QLatin1Char(')');
        } else {
            part.sql += QStringLiteral("(%1 IS NOT NULL OR (%1 IS NULL AND ").arg(t);
            rest();
            part.sql += QStringLiteral("))");
        }
        return;
    }
    const QString bound = descending ? QStringLiteral("<=") : QStringLiteral(">=");
    const QString strict = descending ? QStringLiteral("<") : QStringLiteral(">");
    part.sql += QLatin1Char('(');
    if (descending && term.nullable) part.sql += QLatin1Char('(');
    if (last) {
        part.sql += QStringLiteral("%1 %2 ?").arg(t, strict);
        part.values.push_back(value);
    } else {
        part.sql += QStringLiteral("%1 %2 ? AND (%1 %3 ? OR ").arg(t, bound, strict);
        part.values.push_back(value);
        part.values.push_back(value);
        appendAfter(terms, values, at + 1, before, rowValues, part);
        part.sql += QLatin1Char(')');
    }
    if (descending && term.nullable) part.sql += QStringLiteral(") OR %1 IS NULL").arg(t);
    part.sql += QLatin1Char(')');
}

// The bytes gridedit_order_key gives for a key, to compare with.
QByteArray orderKeyBytes(const ValueKey& key) {
    QByteArray bytes(16, '\0');
    for (int k = 0; k < 8; ++k) {
        bytes[k] = static_cast<char>((key.key >> (56 - 8 * k)) & 0xFF);
        bytes[8 + k] = static_cast<char>((key.detail >> (56 - 8 * k)) & 0xFF);
    }
    return bytes;
}

// A file's number or date filter on the cells' keys. Empty cells have the smallest key, cells
// that hold no value keys from kTextKey on: a comparison keeps only the values between them.
SqlPart fileValueFilter(const TableSchema& schema, int column, const FilterEntry& entry) {
    using Test = FilterEntry::Test;
    const QString key = fileOrderKey(schema, column, filterDateOrder(schema.column(column)));
    const DbValue empty = DbValue::fromBytes(orderKeyBytes({kEmptyKey, 0}));
    const DbValue texts = DbValue::fromBytes(QByteArray(8, '\xFF'));
    const DbValue low = DbValue::fromBytes(orderKeyBytes(entry.low));
    const DbValue high = DbValue::fromBytes(orderKeyBytes(entry.high));
    const auto between = [&](const QString& from, const DbValue& a, const QString& to,
                             const DbValue& b) {
        return SqlPart{QStringLiteral("(%1 %2 ? AND %1 %3 ?)").arg(key, from, to), {a, b}};
    };
    switch (entry.test) {
        case Test::Empty:
            return {key + QStringLiteral(" = ?"), {empty}};
        case Test::NotEmpty:
            return {key + QStringLiteral(" <> ?"), {empty}};
        case Test::Equal:
            return {key + QStringLiteral(" = ?"), {low}};
        case Test::Unequal: {
            SqlPart part = between(QStringLiteral(">"), empty, QStringLiteral("<"), texts);
            part.sql.insert(part.sql.size() - 1, QStringLiteral(" AND %1 <> ?").arg(key));
            part.values.push_back(low);
            return part;
        }
        case Test::Less:
            return between(QStringLiteral(">"), empty, QStringLiteral("<"), low);
        case Test::LessEqual:
            return between(QStringLiteral(">"), empty, QStringLiteral("<="), low);
        case Test::Greater:
            return between(QStringLiteral(">"), low, QStringLiteral("<"), texts);
        case Test::GreaterEqual:
            return between(QStringLiteral(">="), low, QStringLiteral("<"), texts);
        case Test::Range:
            return between(entry.openLow ? QStringLiteral(">") : QStringLiteral(">="),
                           entry.openLow ? empty : low,
                           entry.openHigh ? QStringLiteral("<") : QStringLiteral("<="),
                           entry.openHigh ? texts : high);
        default:
            return {QStringLiteral("1=1"), {}};
    }
}

// The value of a number key (value_order.h) to bind: an integer where it is one, else a real.
DbValue numberOfKey(const ValueKey& key) {
    const std::uint64_t bits = (key.key >> 63) ? key.key & ~(std::uint64_t{1} << 63) : ~key.key;
    const double real = std::bit_cast<double>(bits);
    if (key.detail != kExactValue) {
        const auto rest = static_cast<qint64>(key.detail - kExactValue);
        if (real >= 9223372036854775808.0)
            return DbValue::fromInteger(std::numeric_limits<qint64>::max() + (rest + 1));
        return DbValue::fromInteger(static_cast<qint64>(real) + rest);
    }
    if (std::isfinite(real) && std::trunc(real) == real && std::fabs(real) < 9.0e15)
        return DbValue::fromInteger(static_cast<qint64>(real));
    return DbValue::fromReal(real);
}

// The seconds a date key stands for (its day's midnight, or its time).
qint64 secondsOfKey(const ValueKey& key) {
    const DbValue value = numberOfKey(key);
    return value.kind == DbValue::Kind::Integer ? value.integer : static_cast<qint64>(value.real);
}

constexpr qint64 kDay = 86400;

// A server's number or date filter. A date entry names days: a time of day meets its day's entry.
// The comparisons are those the server makes on its own types; a column of a text type compares
// as ISO texts where it holds those and as numbers where its texts read as numbers.
SqlPart serverValueFilter(const TableSchema& schema, int column, const FilterEntry& entry) {
    using Test = FilterEntry::Test;
    const GridColumn& c = schema.column(column);
    const QString name = schema.quotedColumn(column);
    const bool text = isServerText(c.DBType);
    switch (entry.test) {
        case Test::Empty:
            return {text ? QStringLiteral("COALESCE(%1,'') = ''").arg(name)
                         : QStringLiteral("%1 IS NULL").arg(name),
                    {}};
        case Test::NotEmpty:
            return {text ? QStringLiteral("COALESCE(%1,'') <> ''").arg(name)
                         : QStringLiteral("%1 IS NOT NULL").arg(name),
                    {}};
        default:
            break;
    }
    QString value = name;
    // What a bound value stands for and how the column compares with it.
    std::function<DbValue(const ValueKey&, bool)> bound;
    QString parameter = QStringLiteral("?");
    if (!entry.dates) {
        if (text) {
            const QString number =
                c.kind == GridKind::Float ? QStringLiteral("replace(%1,',','.')").arg(name) : name;
            value = QStringLiteral(
                        "(CASE WHEN %1 ~ '^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?$' "
                        "THEN (%1)::numeric END)")
                        .arg(number);
        }
        bound = [](const ValueKey& key, bool) { return numberOfKey(key); };
    } else {
        // Dates as days: the end of a day is the start of the next.
        const auto dayStart = [](const ValueKey& key, bool next) {
            qint64 seconds = secondsOfKey(key);
            if (next) seconds += kDay;
            return seconds;
        };
        if (isServerTime(c.DBType)) {
            if (c.DBType.contains(QLatin1String("with time zone")))
                value = name + QStringLiteral("::timestamp");
            parameter = QStringLiteral("(to_timestamp(?) AT TIME ZONE 'UTC')");
            bound = [dayStart](const ValueKey& key, bool next) {
                return DbValue::fromInteger(dayStart(key, next));
            };
        } else if (text) {
            DateForm day = c.dateForm;
            day.time = DateForm::Time::None;
            day.zone.clear();
            day.fraction = 0;
            if (c.dateForm.storage == DateForm::Storage::German) {
                // As yyyy-MM-dd, from the texts that begin with a German date.
                value = QStringLiteral(
                            "(CASE WHEN %1 ~ '^[0-9]{2}[.][0-9]{2}[.][0-9]{4}' THEN "
                            "substr(%1,7,4)||'-'||substr(%1,4,2)||'-'||substr(%1,1,2) END)")
                            .arg(name);
                day.storage = DateForm::Storage::Iso;
            } else {
                value = name + QStringLiteral(" COLLATE \"C\"");
            }
            bound = [dayStart, day](const ValueKey& key, bool next) {
                return DbValue::fromText(isoOfSeconds(dayStart(key, next), day));
            };
        } else if (c.dateForm.storage == DateForm::Storage::Julian) {
            bound = [dayStart](const ValueKey& key, bool next) {
                return DbValue::fromReal(julianOfSeconds(dayStart(key, next)));
            };
        } else {
            bound = [dayStart](const ValueKey& key, bool next) {
                return DbValue::fromInteger(dayStart(key, next));
            };
        }
    }
    // A number compares with itself; a day from its start to the start of the next.
    const bool days = entry.dates;
    const auto compare = [&](const QString& op, const ValueKey& key, bool next) {
        return SqlPart{QStringLiteral("%1 %2 %3").arg(value, op, parameter), {bound(key, next)}};
    };
    const auto joined = [](SqlPart a, const SqlPart& b, const char* with) {
        a.sql = QStringLiteral("(") + a.sql + QLatin1String(with) + b.sql + QLatin1Char(')');
        a.values.insert(a.values.end(), b.values.begin(), b.values.end());
        return a;
    };
    const auto both = [&](const SqlPart& a, const SqlPart& b) { return joined(a, b, " AND "); };
    const QString ge = QStringLiteral(">=");
    const QString lt = QStringLiteral("<");
    switch (entry.test) {
        case Test::Equal:
            return days ? both(compare(ge, entry.low, false), compare(lt, entry.low, true))
                        : compare(QStringLiteral("="), entry.low, false);
        case Test::Unequal:
            return days
                       ? joined(compare(lt, entry.low, false), compare(ge, entry.low, true), " OR ")
                       : compare(QStringLiteral("<>"), entry.low, false);
        case Test::Less:
            return compare(lt, entry.low, false);
        case Test::LessEqual:
            return days ? compare(lt, entry.low, true)
                        : compare(QStringLiteral("<="), entry.low, false);
        case Test::Greater:
            return days ? compare(ge, entry.low, true)
                        : compare(QStringLiteral(">"), entry.low, false);
        case Test::GreaterEqual:
            return compare(ge, entry.low, false);
        case Test::Range: {
            std::optional<SqlPart> from;
            std::optional<SqlPart> to;
            if (!entry.openLow) from = compare(ge, entry.low, false);
            if (!entry.openHigh)
                to = days ? compare(lt, entry.high, true)
                          : compare(QStringLiteral("<="), entry.high, false);
            if (from && to) return both(*from, *to);
            return from ? *from : *to;
        }
        default:
            return {QStringLiteral("1=1"), {}};
    }
}

// The server's folding of a text as search_text.h folds it, as far as a search for `needle`
// needs it, for the characters of the Latin alphabets: case and accents go, ß is "ss", æ "ae",
// œ "oe", þ "th". Only the characters that fold into a letter of the needle are translated (a
// translation costs every character of the cell a look through the list); the rest cannot be
// part of a match. Other characters are only taken to lowercase by the server's lower(), which
// may differ from the program's case folding. The lists are bound values.
SqlPart serverFolded(const QString& text, const std::string& needle) {
    static const std::vector<std::pair<QString, std::string>> singles = [] {
        std::vector<std::pair<QString, std::string>> pairs;
        for (char32_t code = 0x41; code < 0x250; ++code) {
            if (code >= 0x5B && code < 0xC0) continue;
            const QString character = QString::fromUcs4(&code, 1);
            const std::string fold = folded(character.toStdString());
            if (QString::fromStdString(fold).size() == 1 && fold != character.toStdString())
                pairs.emplace_back(character, fold);
        }
        return pairs;
    }();
    QString from;
    QString to;
    for (const auto& [character, fold] : singles) {
        if (needle.find(fold) == std::string::npos) continue;
        from += character;
        to += QString::fromStdString(fold);
    }
    SqlPart part;
    part.sql = text;
    if (!from.isEmpty()) {
        part.sql = QStringLiteral("translate(%1,?,?)").arg(part.sql);
        part.values = {DbValue::fromText(from), DbValue::fromText(to)};
    }
    for (const char* pair : {"ß:ss", "ẞ:ss", "Æ:ae", "æ:ae", "Œ:oe", "œ:oe", "Þ:th", "þ:th"}) {
        const QStringList parts = QString::fromUtf8(pair).split(QLatin1Char(':'));
        const std::string fold = parts[1].toStdString();
        if (std::none_of(fold.begin(), fold.end(),
                         [&](char c) { return needle.find(c) != std::string::npos; }))
            continue;
        part.sql = QStringLiteral("replace(%1,?,?)").arg(part.sql);
        part.values.push_back(DbValue::fromText(parts[0]));
        part.values.push_back(DbValue::fromText(parts[1]));
    }
    part.sql = QStringLiteral("lower(%1)").arg(part.sql);
    return part;
}

// The text a server's cell shows, as near as the server can write it: reals with a decimal
// comma, dates as dd.MM.yyyy (the seconds of a time where the column shows them). A real the
// server writes with an exponent (1e+20) may be written otherwise in the grid, and a date column
// of another type than the server's date types matches its stored text.
QString serverShown(const TableSchema& schema, int column) {
    const GridColumn& c = schema.column(column);
    const QString name = schema.quotedColumn(column);
    if (c.isBLOB) {
        const bool bytes = c.DBType == QLatin1String("bytea") || isServerText(c.DBType);
        return QStringLiteral("CASE WHEN octet_length(%1%2)>0 THEN '%3' END")
            .arg(name, bytes ? QString() : QStringLiteral("::text"),
                 QLatin1String(contentLabel(c.kind)));
    }
    if (c.kind == GridKind::Date && isServerTime(c.DBType)) {
        const QString form = c.dateForm.time == DateForm::Time::Seconds   ? "DD.MM.YYYY HH24:MI:SS"
                             : c.dateForm.time == DateForm::Time::Minutes ? "DD.MM.YYYY HH24:MI"
                                                                          : "DD.MM.YYYY";
        return QStringLiteral("to_char(%1,'%2')").arg(name, form);
    }
    // A real the grid keeps binary shows German; a numeric arrives as the server's text.
    if (c.kind == GridKind::Float &&
        (c.DBType == QLatin1String("real") || c.DBType == QLatin1String("double precision")))
        return QStringLiteral("replace(%1::text,'.',',')").arg(name);
    return serverText(schema, column);
}

// A LIKE pattern that finds the text anywhere: its wildcards and the escape taken literally.
QByteArray likeAnywhere(const std::string& text) {
    QByteArray pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + '%';
}

SqlPart containsPart(const TableSchema& schema, SqlDialect dialect, int column,
                     const std::string& foldedText) {
    if (!isServer(dialect)) {
        const GridColumn& c = schema.column(column);
        const QString value = c.isBLOB
                                  ? QStringLiteral("length(%1)").arg(schema.quotedColumn(column))
                                  : schema.quotedColumn(column);
        return {QStringLiteral("%1(%2,'%3',?)")
                    .arg(QLatin1String(kContainsFunction), value,
                         fileColumnDescription(c, DateOrder::Days)),
                {DbValue::fromUtf8(QByteArray::fromStdString(foldedText))}};
    }
    // A text of ASCII alone folds as lower() has it; the folding of accents, costly for every
    // cell, only where a character takes more than one byte.
    const QString shown = serverShown(schema, column);
    SqlPart part = serverFolded(shown, foldedText);
    part.sql = QStringLiteral(
                   "(CASE WHEN octet_length(%1) = char_length(%1) THEN lower(%1) ELSE %2 "
                   "END) COLLATE \"C\" LIKE ? ESCAPE '\\'")
                   .arg(shown, part.sql);
    part.values.push_back(DbValue::fromUtf8(likeAnywhere(foldedText)));
    return part;
}

SqlPart choicePart(const TableSchema& schema, SqlDialect dialect, int column,
                   const std::string& choice) {
    const DbValue value = DbValue::fromUtf8(QByteArray::fromStdString(choice));
    if (!isServer(dialect))
        // The column's own collation (NOCASE) would take "ja" for "JA".
        return {
            QStringLiteral("CAST(%1 AS TEXT) COLLATE BINARY = ?").arg(schema.quotedColumn(column)),
            {value}};
    return {serverText(schema, column) + QStringLiteral(" COLLATE \"C\" = ?"), {value}};
}

}  // namespace

QString windowSortValue(const TableSchema& schema, SqlDialect dialect, const WindowOrder& order) {
    if (!validColumn(schema, order.column)) return {};
    return sortTerm(schema, dialect, order).sql;
}

DbValue windowValueOf(const Statement& row, int column) {
    switch (row.type(column)) {
        case DbType::Integer:
            return DbValue::fromInteger(row.int64(column));
        case DbType::Real:
            return DbValue::fromReal(row.real(column));
        case DbType::Text: {
            const std::string_view text = row.utf8(column);
            return DbValue::fromUtf8(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        }
        case DbType::Blob:
            return DbValue::fromBytes(row.bytes(column));
        case DbType::Null:
            break;
    }
    return DbValue::null();
}

QString windowOrderBy(const TableSchema& schema, SqlDialect dialect, const WindowOrder& order,
                      bool reversed) {
    const std::vector<OrderTerm> terms = orderTerms(schema, dialect, order);
    if (terms.empty()) return {};
    QStringList parts;
    for (const OrderTerm& term : terms)
        parts << orderSql(term, dialect, reversed);
    return QStringLiteral(" ORDER BY ") + parts.join(QLatin1Char(','));
}

SqlPart windowAfter(const TableSchema& schema, SqlDialect dialect, const WindowOrder& order,
                    const DbValue& sortValue, const std::vector<DbValue>& keyValues, bool before) {
    const std::vector<OrderTerm> terms = orderTerms(schema, dialect, order);
    std::vector<DbValue> values;
    if (validColumn(schema, order.column)) values.push_back(sortValue);
    values.insert(values.end(), keyValues.begin(), keyValues.end());
    // A record given by another key than the table's has no place in the order: nothing after it.
    if (terms.empty() || values.size() != terms.size()) return {QStringLiteral("1=0"), {}};
    SqlPart part;
    appendAfter(terms, values, 0, before, isServer(dialect), part);
    return part;
}

std::vector<SqlPart> windowAfterParts(const TableSchema& schema, SqlDialect dialect,
                                      const WindowOrder& order, const DbValue& sortValue,
                                      const std::vector<DbValue>& keyValues, bool before) {
    const std::vector<OrderTerm> terms = orderTerms(schema, dialect, order);
    const bool mixed = validColumn(schema, order.column) && order.descending &&
                       terms.size() == keyValues.size() + 1;
    if (!isServer(dialect) || !mixed || sortValue.kind == DbValue::Kind::Null || terms[0].nullable)
        return {windowAfter(schema, dialect, order, sortValue, keyValues, before)};
    // The records of the same value after the record, then those of the values after it: each
    // part one range of an index on the value and the key descending, in the order's direction.
    const std::vector<OrderTerm> keys(terms.begin() + 1, terms.end());
    SqlPart same{terms[0].sql + QStringLiteral(" = ? AND "), {sortValue}};
    appendAfter(keys, keyValues, 0, before, true, same);
    SqlPart others{terms[0].sql + (before ? QStringLiteral(" > ?") : QStringLiteral(" < ?")),
                   {sortValue}};
    return {same, others};
}

SqlPart windowFilter(const TableSchema& schema, SqlDialect dialect,
                     const std::vector<std::pair<int, FilterEntry>>& entries) {
    using Test = FilterEntry::Test;
    SqlPart filter;
    for (const auto& [column, entry] : entries) {
        if (!entry.active() || !validColumn(schema, column)) continue;
        SqlPart part;
        switch (entry.test) {
            case Test::Contains:
                part = containsPart(schema, dialect, column,
                                    entry.text ? entry.text->foldedText() : std::string());
                break;
            case Test::Choice:
                part = choicePart(schema, dialect, column, entry.choice);
                break;
            default:
                part = isServer(dialect) ? serverValueFilter(schema, column, entry)
                                         : fileValueFilter(schema, column, entry);
                break;
        }
        if (!filter.sql.isEmpty()) filter.sql += QStringLiteral(" AND ");
        filter.sql += QLatin1Char('(') + part.sql + QLatin1Char(')');
        filter.values.insert(filter.values.end(), part.values.begin(), part.values.end());
    }
    return filter;
}

SqlPart windowContains(const TableSchema& schema, SqlDialect dialect, int column,
                       const QString& text) {
    const std::string needle = folded(text.toStdString());
    std::vector<int> columns;
    if (column < 0) {
        for (int k = 0; k < static_cast<int>(schema.columns.size()); ++k)
            columns.push_back(k);
    } else if (validColumn(schema, column)) {
        columns.push_back(column);
    }
    if (columns.empty()) return {QStringLiteral("1=0"), {}};
    SqlPart found;
    for (const int k : columns) {
        const SqlPart part = containsPart(schema, dialect, k, needle);
        if (!found.sql.isEmpty()) found.sql += QStringLiteral(" OR ");
        found.sql += QLatin1Char('(') + part.sql + QLatin1Char(')');
        found.values.insert(found.values.end(), part.values.begin(), part.values.end());
    }
    found.sql = QLatin1Char('(') + found.sql + QLatin1Char(')');
    return found;
}

SqlDialect windowDialectOf(Database& db) {
    if (fileHandleOf(db)) return SqlDialect::File;
    Statement collation(db, QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = ?"));
    if (collation && collation.bind(0, DbValue::fromText(QStringLiteral("de-DE-x-icu"))) &&
        collation.step() == Statement::Step::Row)
        return SqlDialect::Server;
    return SqlDialect::ServerDefaultCollation;
}

bool prepareWindowQueries(Database& db) {
    sqlite3* file = fileHandleOf(db);
    if (!file) return true;
    return registerWindowFunctions(file);
}
