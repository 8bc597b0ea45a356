#include "database/catalogue_schema.h"

#include <algorithm>

#include "database/column_definitions.h"
#include "database/column_kinds.h"
#include "database/database.h"
#include "formats/date_forms.h"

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
std::optional<std::vector<Sample>> sampledValues(Database& db, const QString& table,
                                                 const QString& column, const QString& key) {
    const auto end = [&](const char* order, const char* inner, const char* outer) {
        return QStringLiteral(
                   "SELECT v FROM (SELECT v FROM (SELECT %1 AS v FROM %2 ORDER BY %3 "
                   "%4 LIMIT %5) AS %6 WHERE v IS NOT NULL LIMIT %7) AS %8")
            .arg(column, table, key, QLatin1String(order))
            .arg(kLookedAt)
            .arg(QLatin1String(inner))
            .arg(kSampled)
            .arg(QLatin1String(outer));
    };
    std::vector<Sample> samples;
    if (!readSamples(db,
                     end("ASC", "a", "b") + QStringLiteral(" UNION ALL ") + end("DESC", "c", "d"),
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

// The values of a column a date form is read from; none when they cannot be read.
std::optional<std::vector<Sample>> columnSamples(const DBInfo& database, const QString& table,
                                                 const QString& column, const QString& key,
                                                 const QString& type) {
    if (!database.db) return std::nullopt;
    std::optional<std::vector<Sample>> samples = sampledValues(
        *database.db, quoteIdentifier(table), quoteIdentifier(column), quoteIdentifier(key));
    if (samples && samples->empty() && !database.db->hasRowids()) {
        if (auto typed = serverTypeSample(*database.db, type)) return typed;
    }
    return samples;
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
    const int keyParts =
        static_cast<int>(std::count_if(info->columns.begin(), info->columns.end(),
                                       [](const ColInfo& c) { return c.keyPart > 0; }));
    if (keyParts != 1) {
        result.refusal =
            keyParts == 0
                ? QStringLiteral("Die Tabelle '%1' hat keinen Primärschlüssel.").arg(table)
                : QStringLiteral("Die Tabelle '%1' hat einen Schlüssel aus mehreren Spalten.")
                      .arg(table);
        return result;
    }
    const auto keyColumn = std::find_if(info->columns.begin(), info->columns.end(),
                                        [](const ColInfo& c) { return c.keyPart > 0; });
    const std::map<QString, QStringList> checks = checkListsOf(info->createSql);
    for (const ColInfo& column : info->columns) {
        const auto listed = std::find_if(checks.begin(), checks.end(), [&](const auto& check) {
            return check.first.compare(column.ColName, Qt::CaseInsensitive) == 0;
        });
        const CatalogueColumn kind = catalogueKind(
            column.ColType,
            listed == checks.end() ? std::nullopt : std::optional<QStringList>(listed->second));
        GridChoice grid = gridChoiceOf(kind);
        const bool key = column.keyPart > 0;
        QString reason = kind.reason;
        std::optional<DateForm> dateForm;
        if (kind.kind == CatalogueKind::Date && !key) {
            const FormChoice choice = formOfValues(
                columnSamples(database, table, column.ColName, keyColumn->ColName, column.ColType),
                column.ColType);
            dateForm = choice.form;
            reason = dateForm ? dateFormName(*dateForm) : choice.reason;
            if (dateForm) grid.gridType = QStringLiteral("DATE");
        }
        // The key is what finds the record again: it is not changed in the grid.
        const ColumnDefinition defined =
            defineGridColumn(schema, database, column.ColName, grid.gridType, grid.typeParam,
                             key ? 0 : 1, widthFor(column.ColName, grid.width));
        if (defined != ColumnDefinition::Defined) {
            result.refusal =
                QStringLiteral("Spalte '%1' lässt sich nicht binden.").arg(column.ColName);
            return result;
        }
        schema.columns.back().kindReason = reason;
        if (dateForm) schema.columns.back().dateForm = *dateForm;
        if (key) schema.idCol = schema.colCount;
    }
    return result;
}
