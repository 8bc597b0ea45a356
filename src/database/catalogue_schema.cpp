#include "database/catalogue_schema.h"

#include <algorithm>

#include "database/column_definitions.h"
#include "database/column_kinds.h"
#include "database/database.h"
#include "formats/date_forms.h"
#include "formats/value_shapes.h"

namespace {

constexpr int kNumberWidth = 60;
constexpr int kTextWidth = 120;

// Wide enough for the kind's values and for the title (about 7 pixels a letter in the grid's font).
int widthFor(const QString& title, int kindWidth) {
    return std::max(kindWidth, 7 * static_cast<int>(title.size()) + 16);
}

struct GridChoice {
    QString gridType;
    QString typeParam;
    int width;
};

// The grid type that shows and writes the kind in the column's own form. Choices become a list
// where none of them holds the list's separator; yes/no without a list shows and takes what the
// column holds (0 and 1 in a file, t and f on a server) as text, and dates stay text until their
// storage form is read from the values.
GridChoice gridChoiceOf(const CatalogueColumn& kind) {
    const auto choices = [&kind] {
        return std::none_of(kind.choices.begin(), kind.choices.end(),
                            [](const QString& choice) {
                                return choice.isEmpty() || choice.contains(QLatin1Char(','));
                            })
                   ? std::optional<QString>(kind.choices.join(QLatin1Char(',')))
                   : std::nullopt;
    };
    switch (kind.kind) {
        case CatalogueKind::WholeNumber:
            return {QStringLiteral("INTEGER"), {}, kNumberWidth};
        case CatalogueKind::Decimal:
            return {QStringLiteral("FLOAT"), {}, kNumberWidth};
        case CatalogueKind::YesNo:
        case CatalogueKind::Choices:
            if (kind.choices.isEmpty()) return {QStringLiteral("STRING"), {}, kNumberWidth};
            if (const auto list = choices()) return {QStringLiteral("ENUM"), *list, kTextWidth};
            return {QStringLiteral("STRING"), {}, kTextWidth};
        case CatalogueKind::Content:
            return {QStringLiteral("BLOB"), {}, kTextWidth};
        case CatalogueKind::Date:
        case CatalogueKind::Text:
            break;
    }
    return {QStringLiteral("STRING"), {}, kTextWidth};
}

// The name the table's rowid is read by where no column takes it; none for a view, a table
// WITHOUT ROWID and a server's table.
QString rowidNameOf(const DBInfo& database, const TableInfo& table) {
    if (!database.db || !database.db->hasRowids()) return {};
    Statement kind(*database.db,
                   QStringLiteral("SELECT type FROM sqlite_schema WHERE name=? COLLATE NOCASE"));
    if (!kind || !kind.bind(0, DbValue::fromText(table.name)) ||
        kind.step() != Statement::Step::Row || kind.text(0) != QLatin1String("table"))
        return {};
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        const QString candidate = QString::fromLatin1(name);
        const bool taken =
            std::any_of(table.columns.begin(), table.columns.end(), [&](const ColInfo& c) {
                return c.ColName.compare(candidate, Qt::CaseInsensitive) == 0;
            });
        if (taken) continue;
        const Statement probe(*database.db,
                              QStringLiteral("SELECT ") + candidate + QStringLiteral(" FROM ") +
                                  quoteIdentifier(table.name) + QStringLiteral(" LIMIT 0"));
        if (!probe) return {};
        // An INTEGER PRIMARY KEY is the rowid itself, kept with the record's columns.
        const QString origin = probe.origin(0);
        const bool aliased =
            std::any_of(table.columns.begin(), table.columns.end(),
                        [&](const ColInfo& c) { return c.keyPart > 0 && c.ColName == origin; });
        return aliased ? QString() : candidate;
    }
    return {};
}

// A stored value of a date column as the sample reads it.
struct Sample {
    DbType type = DbType::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray text;
};

// Up to this many values from each end of the table, in key order, and no more records than
// kLookedAt from each end for them: a large table costs no more than a small one.
constexpr int kSampled = 100;
constexpr int kLookedAt = 2000;

bool readSamples(Database& db, const QString& sql, std::vector<Sample>& samples) {
    Statement values(db, sql);
    if (!values) return false;
    for (;;) {
        switch (values.step()) {
            case Statement::Step::Row: {
                Sample sample{values.type(0), 0, 0, {}};
                if (sample.type == DbType::Integer) sample.integer = values.int64(0);
                if (sample.type == DbType::Real) sample.real = values.real(0);
                if (sample.type == DbType::Text) {
                    const std::string_view text = values.utf8(0);
                    sample.text = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
                }
                samples.push_back(std::move(sample));
                break;
            }
            case Statement::Step::Done:
                return true;
            case Statement::Step::Error:
                return false;
        }
    }
}

// The values from the first and the last records. A column with no value there is looked through
// whole for some: the form of a column that holds values is never guessed from its type.
// `key`: the columns of the order (quoted, in the key's order); none for a table without one,
// whose first records are all there is to look at.
std::optional<std::vector<Sample>> sampledValues(Database& db, const QString& table,
                                                 const QString& column, const QStringList& key) {
    const auto end = [&](const char* direction, const char* inner, const char* outer) {
        QStringList order;
        for (const QString& part : key)
            order << part + QLatin1Char(' ') + QLatin1String(direction);
        return QStringLiteral(
                   "SELECT v FROM (SELECT v FROM (SELECT %1 AS v FROM %2%3 LIMIT %4) AS %5 "
                   "WHERE v IS NOT NULL LIMIT %6) AS %7")
            .arg(column, table,
                 order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order.join(u','))
            .arg(kLookedAt)
            .arg(QLatin1String(inner))
            .arg(kSampled)
            .arg(QLatin1String(outer));
    };
    std::vector<Sample> samples;
    if (!readSamples(db,
                     key.isEmpty() ? end("", "a", "b")
                                   : end("ASC", "a", "b") + QStringLiteral(" UNION ALL ") +
                                         end("DESC", "c", "d"),
                     samples))
        return std::nullopt;
    if (samples.empty() &&
        !readSamples(db,
                     QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL LIMIT %3")
                         .arg(column, table)
                         .arg(2 * kSampled),
                     samples))
        return std::nullopt;
    return samples;
}

// On a server an empty column's values will be the text the server gives for its type (a zone
// as the connection's time zone names it): a value of the type stands in for them. None where
// the type is none the server would read back.
std::optional<std::vector<Sample>> serverTypeSample(Database& db, const QString& type) {
    if (type.isEmpty() || std::any_of(type.begin(), type.end(), [](QChar c) {
            return !c.isLetter() && c != QLatin1Char(' ');
        }))
        return std::nullopt;
    std::vector<Sample> samples;
    if (!readSamples(db,
                     QStringLiteral("SELECT CAST(TIMESTAMP '2000-01-01 00:00:00' AS %1)").arg(type),
                     samples))
        return std::nullopt;
    return samples;
}

// The values of a column a date form is read from; none when they cannot be read. `table` as a
// statement names it, quoted.
std::optional<std::vector<Sample>> columnSamples(const DBInfo& database, const QString& table,
                                                 const QString& column, const QStringList& key,
                                                 const QString& type) {
    if (!database.db) return std::nullopt;
    std::optional<std::vector<Sample>> samples =
        sampledValues(*database.db, table, quoteIdentifier(column), key);
    if (samples && samples->empty() && !database.db->hasRowids()) {
        if (auto typed = serverTypeSample(*database.db, type)) return typed;
    }
    return samples;
}

// The first `length` bytes of up to 200 values of a column among its first 2000 records: what
// its values look like, at the same small cost for a table of any size. `table` quoted.
std::vector<QByteArray> valueHeads(const DBInfo& database, const QString& table,
                                   const QString& column, int length) {
    std::vector<QByteArray> heads;
    if (!database.db) return heads;
    Statement values(*database.db,
                     QStringLiteral("SELECT substr(v, 1, %1) FROM (SELECT %2 AS v FROM %3 LIMIT "
                                    "2000) AS t WHERE v IS NOT NULL LIMIT 200")
                         .arg(length)
                         .arg(quoteIdentifier(column), table));
    while (values && values.step() == Statement::Step::Row) {
        if (values.type(0) == DbType::Text) {
            const std::string_view text = values.utf8(0);
            heads.emplace_back(text.data(), static_cast<qsizetype>(text.size()));
        } else {
            heads.push_back(values.bytes(0));
        }
    }
    return heads;
}

// A binary column of pictures is shown and edited as pictures; a text column of web addresses
// with the web address window, one of texts with line breaks as texts of several lines. Only
// what every value sampled shows: nothing is written in another form than before.
void placeByValues(const DBInfo& database, const QString& table, const QString& column,
                   CatalogueKind kind, GridChoice& grid, QString& reason) {
    if (kind == CatalogueKind::Content) {
        const std::vector<QByteArray> heads = valueHeads(database, table, column, 16);
        std::vector<std::string_view> views;
        for (const QByteArray& head : heads)
            views.emplace_back(head.constData(), static_cast<std::size_t>(head.size()));
        if (allPictures(views)) {
            grid.gridType = QStringLiteral("PIC");
            reason = QStringLiteral("Bilder");
        }
        return;
    }
    if (kind != CatalogueKind::Text || grid.gridType != QLatin1String("STRING")) return;
    std::vector<QString> texts;
    for (const QByteArray& text : valueHeads(database, table, column, 4096))
        texts.push_back(QString::fromUtf8(text));
    if (allWebAddresses(texts)) {
        grid.gridType = QStringLiteral("URL");
        reason = QStringLiteral("Webadressen");
    } else if (anyLineBreak(texts)) {
        grid.gridType = QStringLiteral("EDIT");
        reason = QStringLiteral("Text mit Zeilen");
    }
}

// A date column's form, or why it stays text.
struct FormChoice {
    std::optional<DateForm> form;
    QString reason;
};

FormChoice staysText(const char* why) {
    return {std::nullopt, QStringLiteral("Datum (%1)").arg(QLatin1String(why))};
}

// An empty column is written as its declared type names it.
FormChoice formOfType(const QString& declaredType) {
    DateForm form;
    form.storage = DateForm::Storage::Iso;
    form.fromCatalogue = true;
    if (declaredType.contains(QLatin1String("DATETIME"), Qt::CaseInsensitive) ||
        declaredType.contains(QLatin1String("TIMESTAMP"), Qt::CaseInsensitive)) {
        form.time = DateForm::Time::Seconds;
        return {form, {}};
    }
    if (declaredType.contains(QLatin1String("DATE"), Qt::CaseInsensitive)) return {form, {}};
    // A time of day alone is no date the grid can show.
    return {std::nullopt, QStringLiteral("Datum")};
}

FormChoice formOfNumbers(const std::vector<Sample>& samples) {
    const auto number = [](const Sample& s) {
        return s.type == DbType::Integer ? static_cast<double>(s.integer) : s.real;
    };
    const bool julian = std::all_of(samples.begin(), samples.end(), [&](const Sample& s) {
        return inJulianRange(number(s)) && secondsOfJulian(number(s));
    });
    const bool integers = std::all_of(samples.begin(), samples.end(),
                                      [](const Sample& s) { return s.type == DbType::Integer; });
    DateForm form;
    form.fromCatalogue = true;
    if (julian) {
        form.storage = DateForm::Storage::Julian;
        const bool midnights = std::all_of(samples.begin(), samples.end(), [&](const Sample& s) {
            return *secondsOfJulian(number(s)) % 86400 == 0;
        });
        form.time = midnights ? DateForm::Time::None : DateForm::Time::Seconds;
        return {form, {}};
    }
    if (!integers) return staysText("Zahlen weder Sekunden noch Julianische Tage");
    const bool midnights = std::all_of(samples.begin(), samples.end(),
                                       [](const Sample& s) { return s.integer % 86400 == 0; });
    form.time = midnights ? DateForm::Time::None : DateForm::Time::Seconds;
    return {form, {}};
}

FormChoice formOfTexts(const std::vector<Sample>& samples) {
    std::optional<DateForm> form;
    for (const Sample& sample : samples) {
        const std::optional<DateForm> one = isoFormOf(std::string_view(
            sample.text.constData(), static_cast<std::size_t>(sample.text.size())));
        if (!one) return staysText("Texte in keiner ISO-Form");
        if (form && *form != *one) return staysText("Werte in verschiedenen Formen");
        form = one;
    }
    form->fromCatalogue = true;
    return {form, {}};
}

// The form the stored values share; a column whose values do not all have one stays text.
FormChoice formOfValues(const std::optional<std::vector<Sample>>& samples,
                        const QString& declaredType) {
    if (!samples) return staysText("Werte nicht lesbar");
    if (samples->empty()) return formOfType(declaredType);
    const auto all = [&samples](auto test) {
        return std::all_of(samples->begin(), samples->end(), test);
    };
    if (all([](const Sample& s) { return s.type == DbType::Text; })) return formOfTexts(*samples);
    if (all([](const Sample& s) { return s.type == DbType::Integer || s.type == DbType::Real; }))
        return formOfNumbers(*samples);
    return staysText("Werte in verschiedenen Formen");
}

}  // namespace

CatalogueSchemaRead readCatalogueSchema(const DBInfo& database, const QString& table) {
    CatalogueSchemaRead result;
    TableSchema& schema = result.read.schema;
    schema.table = table;
    const auto info = std::find_if(database.tables.begin(), database.tables.end(),
                                   [&](const TableInfo& t) { return t.name == table; });
    if (info == database.tables.end()) {
        result.read.tableMissing = true;
        return result;
    }
    if (!info->unreadable.isEmpty() || info->columns.empty()) {
        result.refusal = QStringLiteral("Die Spalten von '%1' lassen sich nicht lesen: %2")
                             .arg(table, info->unreadable);
        return result;
    }
    const int keyParts =
        static_cast<int>(std::count_if(info->columns.begin(), info->columns.end(),
                                       [](const ColInfo& c) { return c.keyPart > 0; }));
    schema.sqlName = info->sqlName;
    // The table as the samples' statements name it.
    const QString tableSql = schema.quotedTable();
    // Without a primary key the rowid finds a record; with neither the table is only shown.
    schema.rowidName = rowidNameOf(database, *info);
    if (keyParts == 0 && schema.rowidName.isEmpty())
        schema.readOnly = QStringLiteral("Nur lesen: Tabelle ohne Schlüssel");
    std::vector<std::pair<int, int>> keyColumns;  // place in the key, grid column
    // The order a sample of values takes its ends in: the key's, the rowid's, or none.
    const QStringList sampleOrder = [&] {
        std::vector<std::pair<int, QString>> parts;
        for (const ColInfo& column : info->columns) {
            if (column.keyPart > 0)
                parts.emplace_back(column.keyPart, quoteIdentifier(column.ColName));
        }
        std::sort(parts.begin(), parts.end());
        QStringList names;
        for (const auto& part : parts)
            names << part.second;
        if (names.isEmpty() && !schema.rowidName.isEmpty()) names << schema.rowidName;
        return names;
    }();
    const std::map<QString, QStringList> checks = checkListsOf(info->createSql);
    for (const ColInfo& column : info->columns) {
        const auto listed = std::find_if(checks.begin(), checks.end(), [&](const auto& check) {
            return check.first.compare(column.ColName, Qt::CaseInsensitive) == 0;
        });
        CatalogueColumn kind = catalogueKind(
            column.ColType, !column.enumValues.isEmpty()
                                ? std::optional<QStringList>(column.enumValues)
                            : listed == checks.end() ? std::nullopt
                                                     : std::optional<QStringList>(listed->second));
        if (!column.enumValues.isEmpty()) kind.reason = QStringLiteral("Aufzählungstyp");
        GridChoice grid = gridChoiceOf(kind);
        const bool key = column.keyPart > 0;
        QString reason = kind.reason;
        std::optional<DateForm> dateForm;
        if (kind.kind == CatalogueKind::Date && !key) {
            const FormChoice choice = formOfValues(
                columnSamples(database, tableSql, column.ColName, sampleOrder, column.ColType),
                column.ColType);
            dateForm = choice.form;
            reason = dateForm ? dateFormName(*dateForm) : choice.reason;
            if (dateForm) grid.gridType = QStringLiteral("DATE");
        }
        if (!key) placeByValues(database, tableSql, column.ColName, kind.kind, grid, reason);
        // The key is what finds the record again: it is not changed in the grid.
        const bool changeable = !key && schema.readOnly.isEmpty();
        const ColumnDefinition defined =
            defineGridColumn(schema, database, column.ColName, grid.gridType, grid.typeParam,
                             changeable ? 1 : 0, widthFor(column.ColName, grid.width));
        if (defined != ColumnDefinition::Defined) {
            result.refusal =
                QStringLiteral("Spalte '%1' lässt sich nicht binden.").arg(column.ColName);
            return result;
        }
        schema.columns.back().kindReason = reason;
        if (dateForm) schema.columns.back().dateForm = *dateForm;
        if (key) keyColumns.emplace_back(column.keyPart, schema.colCount - 1);
    }
    std::sort(keyColumns.begin(), keyColumns.end());
    if (keyColumns.size() == 1) schema.idCol = keyColumns.front().second + 1;
    if (keyColumns.size() > 1) {
        for (const auto& [place, k] : keyColumns)
            schema.compositeKey.push_back(k);
    }
    return result;
}
