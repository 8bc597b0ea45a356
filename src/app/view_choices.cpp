/*
 * Keeps what the user changed in a table's view in the settings and puts it back when the table is
 * shown again. Each table has a group under "Tabellen", named by viewChoicesKey, with the view's
 * values and a subgroup "Arten" for the column kinds. restoreViewChoices must run before
 * keepViewChoices or resetViewChoices, because it records the program's own widths that both
 * compare with or return to. View changes apply in place, while a change of kinds goes through
 * state.reopen and state.ended, since kinds are applied to a schema before it is bound. Columns
 * are stored by name and looked up again, so names that are gone are skipped.
 */
#include "app/view_choices.h"

#include <QHeaderView>
#include <QSettings>
#include <QUrl>
#include <algorithm>

#include "app/event_loop.h"
#include "app/record_commands.h"
#include "database/database.h"
#include "database/table_schema.h"
#include "database/user_kinds.h"
#include "editing/grid_view.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/row_order.h"
#include "table/table_session.h"

// QSettings cannot be copied; returning the fresh object directly builds it in the caller. Objects
// on the same settings within one process see each other's changes at once, so each function here
// may open its own.
QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("gridedit"),
                     QStringLiteral("gridedit"));
}

namespace {

// The program's own width of a column, as the window was laid out.
int ownWidth(const GridView& view, int k) {
    // 0 means that no own width was recorded, as before restoreViewChoices has run: keeping then
    // counts a shown column's width as changed, and a reset leaves the width alone.
    return k < static_cast<int>(view.ownWidths.size()) ? view.ownWidths[static_cast<std::size_t>(k)]
                                                       : 0;
}

QString ownOrder(const TableSession& grid) { return TableSession::ownOrder(grid.schema()); }

// Gives -1 for a name the table does not have; callers test for it before they use the number with
// the header.
int columnOf(const TableSession& grid, const QString& name) {
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (grid.schema().column(k).ColName == name) return k;
    }
    return -1;
}

// Declared ahead because forgetViewKeepingKinds needs them before their definitions further down.
QVariantMap keptKinds(const QString& key);
void keepKinds(const QString& key, const QVariantMap& kinds);

// Forgets the table's view; the kinds the user gave are kept apart from it, set when chosen.
void forgetViewKeepingKinds(const QString& key) {
    // Read before the removal: "Arten" lies inside the table's group and goes with it.
    const QVariantMap kinds = keptKinds(key);
    {
        // The block ends this object before keepKinds opens another on the same group.
        QSettings settings = userSettings();
        settings.beginGroup(QStringLiteral("Tabellen"));
        settings.remove(key);
    }
    if (!kinds.isEmpty()) keepKinds(key, kinds);
}

}  // namespace

QString viewChoicesKey(const DBInfo& database, const QString& table) {
    // The line break keeps name and table apart, so that "ab" with "c" and "a" with "bc" get
    // different keys. It is encoded too: "x.db" with "Lager" gives "x.db%0ALager".
    const QString name = database.db ? database.db->displayName() : database.fileName;
    // One group per table; the percent form keeps slashes and the like out of the key.
    return QString::fromLatin1(QUrl::toPercentEncoding(name + QLatin1Char('\n') + table));
}

void restoreViewChoices(const QString& key, TableSession& grid, GridView& view) {
    GridControl* control = view.gridControl;
    QHeaderView* header = control->horizontalHeader();
    const int count = grid.schema().colCount;
    // Recorded before kept widths are applied, and also when nothing is kept; taken later, the
    // user's widths would pass for the program's own.
    view.ownWidths.clear();
    for (int k = 0; k < count; ++k)
        view.ownWidths.push_back(control->columnWidth(k));
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("Tabellen"));
    if (!settings.childGroups().contains(key)) return;
    settings.beginGroup(key);
    // Columns are known by their names: the table may have changed since.
    const QStringList order = settings.value(QStringLiteral("Reihenfolge")).toStringList();
    // Counts only names that were found, so a dropped column leaves no gap. With the columns A, B,
    // C and the kept order C, X, A, C goes to place 0, X is skipped, A goes to 1, and B, which the
    // list does not name, ends up behind them.
    int place = 0;
    for (const QString& name : order) {
        const int k = columnOf(grid, name);
        if (k < 0) continue;
        header->moveSection(header->visualIndex(k), place++);
    }
    settings.beginGroup(QStringLiteral("Breiten"));
    for (int k = 0; k < count; ++k) {
        // A column without a kept width reads as 0 and stays as laid out.
        const int width = settings.value(grid.schema().column(k).ColName, 0).toInt();
        if (width > 0) control->setColumnWidth(k, width);
    }
    settings.endGroup();
    const QStringList hidden = settings.value(QStringLiteral("Verborgen")).toStringList();
    for (int k = 0; k < count; ++k)
        control->setColumnHidden(k, hidden.contains(grid.schema().column(k).ColName));
    const QString sorted = settings.value(QStringLiteral("Sortierung")).toString();
    // Sets the order and the header's mark but sorts nothing, as the rows are not read yet. If the
    // sort column is gone, the grid keeps the order it has.
    if (const int k = columnOf(grid, sorted); k >= 0) {
        grid.orderBy = sorted;
        grid.sortDescending = settings.value(QStringLiteral("Absteigend"), false).toBool();
        control->showSortColumn(k, grid.sortDescending);
    }
}

void keepViewChoices(const QString& key, const TableSession& grid, const GridView& view) {
    if (!view.gridControl || grid.schema().colCount == 0) return;
    const GridControl* control = view.gridControl;
    const QHeaderView* header = control->horizontalHeader();
    const int count = grid.schema().colCount;
    QStringList order, hidden;
    bool moved = false;
    // Goes by places on screen: logicalIndex tells which column stands there. One column away from
    // its own number is enough for the whole order to be kept.
    for (int place = 0; place < count; ++place) {
        const int k = header->logicalIndex(place);
        order << grid.schema().column(k).ColName;
        moved = moved || k != place;
    }
    std::map<QString, int> widths;
    for (int k = 0; k < count; ++k) {
        const QString& name = grid.schema().column(k).ColName;
        // Qt reports width 0 for a hidden column, so its width is not kept; after the next restore
        // it has the program's width.
        if (control->isColumnHidden(k)) {
            hidden << name;
        } else if (control->columnWidth(k) != ownWidth(view, k)) {
            widths[name] = control->columnWidth(k);
        }
    }
    const bool ownSort = grid.orderBy == ownOrder(grid) && !grid.sortDescending;
    // The old choices go before the new are written. Otherwise a value not written this time would
    // live on, such as the "Verborgen" list after its last column was shown again.
    forgetViewKeepingKinds(key);
    if (!moved && hidden.isEmpty() && widths.empty() && ownSort) return;
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("Tabellen"));
    settings.beginGroup(key);
    if (moved) settings.setValue(QStringLiteral("Reihenfolge"), order);
    if (!hidden.isEmpty()) settings.setValue(QStringLiteral("Verborgen"), hidden);
    if (!ownSort) {
        settings.setValue(QStringLiteral("Sortierung"), grid.orderBy);
        settings.setValue(QStringLiteral("Absteigend"), grid.sortDescending);
    }
    // Opened last, because groups nest: a view value set after this would land among the widths.
    settings.beginGroup(QStringLiteral("Breiten"));
    for (const auto& [name, width] : widths)
        settings.setValue(name, width);
}

void resetViewChoices(const QString& key, TableSession& grid, GridView& view) {
    // The kinds stay: they go with a reset only when the table can be opened anew.
    forgetViewKeepingKinds(key);
    GridControl* control = view.gridControl;
    QHeaderView* header = control->horizontalHeader();
    for (int k = 0; k < grid.schema().colCount; ++k) {
        // Going upwards, each move leaves the places before k settled. From C, A, B, the first
        // step gives A, C, B and the second A, B, C.
        header->moveSection(header->visualIndex(k), k);
        control->setColumnHidden(k, false);
        if (ownWidth(view, k) > 0) control->setColumnWidth(k, ownWidth(view, k));
    }
    const QString own = ownOrder(grid);
    // The rows are sorted again only if the user had changed the sort. Unlike restoreViewChoices,
    // this works on a table already shown, so the mark alone would not do.
    if (grid.orderBy == own && !grid.sortDescending) return;
    grid.orderBy = own;
    grid.sortDescending = false;
    if (const int k = columnOf(grid, own); k >= 0) {
        sortRows(grid, k, false);
        control->showSortColumn(k, false);
    }
}

std::vector<ColumnChoice> shownColumns(const TableSession& grid, const GridView& view) {
    std::vector<ColumnChoice> columns;
    const QHeaderView* header = view.gridControl->horizontalHeader();
    for (int place = 0; place < grid.schema().colCount; ++place) {
        const int k = header->logicalIndex(place);
        columns.push_back({grid.schema().column(k).ColName, !view.gridControl->isColumnHidden(k)});
    }
    return columns;
}

void applyColumnChoices(const TableSession& grid, GridView& view,
                        const std::vector<ColumnChoice>& columns) {
    GridControl* control = view.gridControl;
    QHeaderView* header = control->horizontalHeader();
    // Places are given as in restoreViewChoices; a column the list does not name keeps its shown
    // or hidden state and moves behind the named ones.
    int place = 0;
    for (const ColumnChoice& column : columns) {
        const int k = columnOf(grid, column.name);
        if (k < 0) continue;
        header->moveSection(header->visualIndex(k), place++);
        control->setColumnHidden(k, !column.shown);
    }
}

void chooseViewColumns(EventLoopState& state) {
    if (!state.view.gridControl) return;
    const std::optional<std::vector<ColumnChoice>> chosen =
        chooseColumns(shownColumns(state.grid, state.view));
    if (!chosen) return;
    applyColumnChoices(state.grid, state.view, *chosen);
    // Kept right away, not left for a later moment; a cancelled dialog has returned before this
    // and changes nothing.
    keepViewChoices(viewChoicesKey(state.database, state.grid.schema().table), state.grid,
                    state.view);
}

void resetViewColumns(EventLoopState& state) {
    if (!state.view.gridControl) return;
    const QString key = viewChoicesKey(state.database, state.grid.schema().table);
    // Kinds the user gave go too, with the table opened anew; without them it is laid out again
    // where it stands.
    if (!keptKinds(key).isEmpty()) {
        // Asked before anything is changed: if the user stays, both the view and the kinds remain.
        if (!mayLeaveTable(state)) return;
        resetViewChoices(key, state.grid, state.view);
        // An empty map clears the kinds, which resetViewChoices has just preserved.
        keepKinds(key, {});
        state.reopen = TableChoice{QString(), state.grid.schema().table};
        state.ended = true;
        return;
    }
    resetViewChoices(key, state.grid, state.view);
}

namespace {

QVariantMap keptKinds(const QString& key) {
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("Tabellen"));
    settings.beginGroup(key);
    settings.beginGroup(QStringLiteral("Arten"));
    QVariantMap kinds;
    // Without a kept group there are no keys, and the result is an empty map.
    for (const QString& name : settings.childKeys())
        kinds[name] = settings.value(name);
    return kinds;
}

void keepKinds(const QString& key, const QVariantMap& kinds) {
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("Tabellen"));
    settings.beginGroup(key);
    // The map replaces the whole group; without the removal, kinds missing from it would stay in
    // the settings.
    settings.remove(QStringLiteral("Arten"));
    settings.beginGroup(QStringLiteral("Arten"));
    for (auto kind = kinds.begin(); kind != kinds.end(); ++kind)
        settings.setValue(kind.key(), kind.value());
}

}  // namespace

void applyKeptKinds(const QString& key, TableSchema& schema) {
    const QVariantMap kinds = keptKinds(key);
    // Runs over the table's columns and not over the kept names, so a kind kept for a dropped
    // column has no effect.
    for (int k = 0; k < schema.colCount; ++k) {
        const auto kept = kinds.find(schema.column(k).ColName);
        if (kept == kinds.end()) continue;
        const std::optional<UserKind> kind = userKindOfWord(kept->toString());
        // A column that has become a number or a list keeps the kind the database gives it.
        if (kind && !userKindsFor(schema, k).empty()) applyUserKind(schema, k, *kind);
    }
}

void chooseColumnKind(EventLoopState& state) {
    const TableSchema& schema = state.grid.schema();
    const int k = state.view.current.col;
    if (k < 0 || k >= schema.colCount) {
        showMessage(QStringLiteral("Spaltenart"),
                    QStringLiteral("Zuerst eine Zelle der Spalte wählen."));
        return;
    }
    const GridColumn& column = schema.column(k);
    const std::vector<UserKind> kinds = userKindsFor(schema, k);
    if (kinds.empty()) {
        showMessage(QStringLiteral("Spaltenart"),
                    QStringLiteral("Die Art der Spalte '%1' folgt aus der Datenbank (%2).")
                        .arg(column.ColName,
                             column.kindReason.isEmpty() ? column.GridType : column.kindReason));
        return;
    }
    QStringList names;
    for (const UserKind kind : kinds)
        names << userKindName(kind);
    // The cancel entry stands right behind the kinds, so its number equals kinds.size(). With
    // three kinds, 0 to 2 are kinds and 3 is "Abbrechen", which the range test after the question
    // turns away together with a negative answer.
    names << QStringLiteral("Abbrechen");
    const std::optional<UserKind> now = userKindOf(schema, k);
    // Preselects the present kind, or Text where none is set. If the list does not hold it, the
    // position is kinds.size() and the preselected entry is "Abbrechen".
    const auto at = std::find(kinds.begin(), kinds.end(), now.value_or(UserKind::Text));
    const int chosen = askChoice(
        QStringLiteral("Spaltenart"),
        QStringLiteral("Was hält die Spalte '%1'? Jeder Wert wird weiter als Text geschrieben.")
            .arg(column.ColName),
        names, static_cast<int>(at - kinds.begin()), static_cast<int>(names.size()) - 1);
    if (chosen < 0 || chosen >= static_cast<int>(kinds.size())) return;
    const UserKind kind = kinds[static_cast<std::size_t>(chosen)];
    // Choosing the kind the column already has ends here, before the question about unwritten
    // changes and without opening the table anew.
    if (userKindOf(schema, k) == kind || !mayLeaveTable(state)) return;
    const QString key = viewChoicesKey(state.database, schema.table);
    // The other columns' kinds are read and written back too, because keepKinds replaces the whole
    // group; passing this column alone would lose them.
    QVariantMap kept = keptKinds(key);
    kept[column.ColName] = userKindWord(kind);
    keepKinds(key, kept);
    // The table opens anew with the column's new kind; the view comes back as it was left.
    state.reopen = TableChoice{QString(), schema.table};
    state.ended = true;
}
