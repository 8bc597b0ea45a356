/*
 * Turns a text into the value a cell takes, or into a German reason for refusing it, by the kind
 * of the column. typedValue holds the strict rules of typing; shownOrTypedValue runs it first and,
 * only after a refusal, tests whether the text is one the program itself would show. A set value
 * means acceptance, even when the text in it is empty; nullopt means refusal, with the reason
 * beside it.
 */
#include "editing/typed_value.h"

#include <QStringList>

#include "editing/date_editor.h"
#include "editing/number_entries.h"
#include "formats/date_forms.h"
#include "formats/dates.h"
#include "formats/german_numbers.h"
#include "table/table_session.h"

namespace {

TypedValue refused(const QString& reason) { return {std::nullopt, reason}; }

// A list takes one of its entries, in any case, or nothing.
TypedValue listEntry(const QStringList& items, const QString& text) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return {QString(), {}};
    for (const QString& item : items) {
        // The list's own spelling is returned, not the typed one: " ja " in a Boolean column
        // becomes "JA".
        if (item.compare(typed, Qt::CaseInsensitive) == 0) return {item, {}};
    }
    return refused(
        QStringLiteral("'%1' ist keiner der Werte %2").arg(text, items.join(QStringLiteral(", "))));
}

}  // namespace

// typedValue does not look at changeable, so a caller that must respect it has to ask here first.
bool takesTypedValues(const GridColumn& column) {
    return column.changeable && !holdsContent(column.kind) && column.kind != GridKind::Unknown;
}

TypedValue typedValue(const GridColumn& column, const QString& text) {
    switch (column.kind) {
        case GridKind::Integer: {
            // Answered here because pastedInteger yields only digits or nullopt; decimalEntryValue
            // below takes the empty entry itself.
            if (text.trimmed().isEmpty()) return {QString(), {}};
            if (std::optional<QString> number = pastedInteger(text)) return {*number, {}};
            return refused(QStringLiteral("'%1' ist keine ganze Zahl").arg(text));
        }
        case GridKind::Float: {
            if (std::optional<QString> number = decimalEntryValue(text)) return {*number, {}};
            return refused(QStringLiteral("'%1' ist keine eindeutige Zahl. Möglich: %2")
                               .arg(text, kGermanDecimalForms));
        }
        case GridKind::Date: {
            if (column.dateForm.hasTime()) {
                if (std::optional<QString> date = dateTimeEntryValue(text, column.dateForm.time))
                    return {*date, {}};
                return refused(QStringLiteral("'%1' ist kein gültiges Datum (TT.MM.JJJJ %2, "
                                              "Jahr 100 bis 9999)")
                                   .arg(text, column.dateForm.time == DateForm::Time::Seconds
                                                  ? QStringLiteral("hh:mm:ss")
                                                  : QStringLiteral("hh:mm")));
            }
            if (std::optional<QString> date = dateEntryValue(text)) return {*date, {}};
            return refused(
                QStringLiteral("'%1' ist kein gültiges Datum (TT.MM.JJJJ, Jahr 100 bis 9999)")
                    .arg(text));
        }
        case GridKind::Enum:
            return listEntry(enumItems(column.TypeParam), text);
        case GridKind::Boolean:
            return listEntry({QStringLiteral("JA"), QStringLiteral("NEIN")}, text);
        case GridKind::String:
        case GridKind::Url:
            // A one-line field cannot hold a line break; cutting the text there would lose it.
            if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
                return refused(QStringLiteral("Zeilenumbruch in einzeiligem Text"));
            return {text, {}};
        // Line breaks are kept here, unlike in the one-line kinds above.
        case GridKind::Edit:
            return {text, {}};
        // A kind without a case of its own is refused, even if takesTypedValues lets its column
        // through.
        default:
            return refused(QStringLiteral("Spalte nicht über Texte änderbar"));
    }
}

TypedValue shownOrTypedValue(const GridColumn& column, const QString& text) {
    TypedValue typed = typedValue(column, text);
    if (typed.value) return typed;
    if (column.kind == GridKind::Float) {
        QString point = text;
        point.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double value = point.toDouble(&ok);
        if (ok && formatGermanDecimal(value) == text) return {text, {}};
    } else if (column.kind == GridKind::Date && column.dateForm.hasTime()) {
        // Named, because the view passed to parseDateTime points into its bytes. The check below
        // compares with text itself, not with this conversion.
        const QByteArray latin = text.toLatin1();
        const std::optional<qint64> seconds = parseDateTime(
            std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())),
            column.dateForm.time);
        if (seconds && dateTimeToText(*seconds, column.dateForm.time) == text) return {text, {}};
    } else if (column.kind == GridKind::Date) {
        const qint64 day = textToDate(text);
        if (day != kNoDate && dateToText(day) == text) return {text, {}};
    } else if (column.kind == GridKind::String || column.kind == GridKind::Url) {
        // A text with a line break, as another program may have stored it, reads back whole.
        return {text, {}};
    }
    // The refusal from typedValue stands, so the user reads the reason of the typing rules.
    return typed;
}
