/*
 * Lets a text column of a catalogue table be given another meaning, and translates between that
 * choice and the column's grid type. userKindsFor() decides whether a column has a choice at all,
 * by asking userKindOf() what it holds now. applyUserKind() goes the other way and rewrites the
 * type with every field that depends on it. The words serve to store a choice and read it back,
 * the names to show it.
 */
#include "database/user_kinds.h"

#include <array>

#include "database/table_schema.h"

namespace {

// userKindsFor() offers the kinds in this order, and userKindOfWord() searches only here: a kind
// left out could be written as a word but not read back.
constexpr std::array<UserKind, 5> kAllKinds = {
    UserKind::Text, UserKind::Lines, UserKind::WebAddress, UserKind::Date, UserKind::DateTime};

}  // namespace

std::optional<UserKind> userKindOf(const TableSchema& schema, int k) {
    const GridColumn& column = schema.column(k);
    switch (column.kind) {
        case GridKind::String:
            return UserKind::Text;
        case GridKind::Edit:
            return UserKind::Lines;
        case GridKind::Url:
            return UserKind::WebAddress;
        case GridKind::Date:
            // The kinds for dates stand for German text in the column. A date stored in another
            // form has no kind here, so userKindsFor() offers nothing for it.
            if (column.dateForm.storage != DateForm::Storage::German) return std::nullopt;
            return column.dateForm.hasTime() ? UserKind::DateTime : UserKind::Date;
        default:
            return std::nullopt;
    }
}

std::vector<UserKind> userKindsFor(const TableSchema& schema, int k) {
    // The range test must come first, since isKeyColumn() aside, userKindOf() indexes the columns
    // with k unchecked.
    if (k < 0 || k >= schema.colCount || !schema.fromCatalogue() || schema.isKeyColumn(k) ||
        !schema.readOnly.isEmpty() || !userKindOf(schema, k))
        return {};
    return {kAllKinds.begin(), kAllKinds.end()};
}

QString userKindName(UserKind kind) {
    switch (kind) {
        case UserKind::Text:
            return QStringLiteral("Text");
        case UserKind::Lines:
            return QStringLiteral("Text mit Zeilen");
        case UserKind::WebAddress:
            return QStringLiteral("Webadresse");
        case UserKind::Date:
            return QStringLiteral("Datum TT.MM.JJJJ");
        case UserKind::DateTime:
            return QStringLiteral("Datum und Zeit TT.MM.JJJJ hh:mm");
    }
    return {};
}

// Changing a word makes settings already saved under the old one unreadable: userKindOfWord() then
// returns nullopt. The comparison there is exact.
QString userKindWord(UserKind kind) {
    switch (kind) {
        case UserKind::Text:
            return QStringLiteral("text");
        case UserKind::Lines:
            return QStringLiteral("zeilen");
        case UserKind::WebAddress:
            return QStringLiteral("web");
        case UserKind::Date:
            return QStringLiteral("datum");
        case UserKind::DateTime:
            return QStringLiteral("datum-zeit");
    }
    return {};
}

std::optional<UserKind> userKindOfWord(const QString& word) {
    for (const UserKind kind : kAllKinds) {
        if (userKindWord(kind) == word) return kind;
    }
    return std::nullopt;
}

// Expects a valid k and does not ask userKindsFor() whether the column may have the kind; that is
// up to the caller.
void applyUserKind(TableSchema& schema, int k, UserKind kind) {
    GridColumn& column = schema.columns[static_cast<std::size_t>(k)];
    DateForm form;
    form.storage = DateForm::Storage::German;
    form.fromCatalogue = true;
    switch (kind) {
        case UserKind::Text:
            column.GridType = QStringLiteral("STRING");
            break;
        case UserKind::Lines:
            column.GridType = QStringLiteral("EDIT");
            break;
        case UserKind::WebAddress:
            column.GridType = QStringLiteral("URL");
            break;
        case UserKind::Date:
            column.GridType = QStringLiteral("DATE");
            break;
        case UserKind::DateTime:
            column.GridType = QStringLiteral("DATE");
            form.time = DateForm::Time::Minutes;
            break;
    }
    // The kind, the dialog button and the content flag all follow from GridType, so they are set
    // anew after the switch, in this order.
    column.kind = gridKindOf(column.GridType);
    column.actBtn = editedInDialog(column.kind);
    column.isBLOB = holdsContent(column.kind);
    // A column that is no longer a date gets an empty form, so that nothing of its former date
    // form stays behind.
    column.dateForm = column.kind == GridKind::Date ? form : DateForm{};
    // The reason is never empty, which keeps fromCatalogue() true and the column open to a later
    // choice. Date gives "Datum TT.MM.JJJJ (gewählt)".
    column.kindReason = userKindName(kind) + QStringLiteral(" (gewählt)");
}
