/*
 * Drives the view choices through a real grid fixture and looks in the user's settings to see
 * whether a table's group exists there. The key from viewChoicesKey ties the steps together: a
 * view is restored under it, changed, kept, and then restored in a second fixture or reset. The
 * first test changes the header and the sort directly, while the second goes through the commands
 * with a handler answering in place of the column window.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSettings>

#include "app/view_choices.h"
#include "dialogs/column_chooser.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

namespace {

// Compares names exactly, letter case included, and returns -1 when the schema has no such column.
// The index serves below as the header's logical index.
int columnNamed(const AppFixture& app, const char* name) {
    for (int k = 0; k < app.grid.schema().colCount; ++k) {
        if (app.grid.schema().column(k).ColName == QLatin1String(name)) return k;
    }
    return -1;
}

// QSettings cannot be copied; returning the temporary directly constructs it in the caller.
QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("gridedit"),
                     QStringLiteral("gridedit"));
}

// Looks only at the direct child groups of "Tabellen", so it tells whether something is kept under
// the key, not what.
bool keptAnything(const QString& key) {
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("Tabellen"));
    return settings.childGroups().contains(key);
}

const char* const kRecords =
    "INSERT INTO Lager (ID, Artikel, Bestand) VALUES (1, 'b', 5), (2, 'a', 7), (3, 'c', 6);";

// What the user made of the view comes back when the table is opened again, and goes with a
// reset; a view left as the program lays it out keeps nothing.
TEST(ViewChoices, WidthsOrderHiddenColumnsAndTheSortComeBack) {
    AppFixture app(QString::fromLatin1(kLagerSchema) + QString::fromLatin1(kRecords));
    const QString key = viewChoicesKey(app.info, QStringLiteral("Lager"));
    // Restoring with nothing kept and keeping straight away must leave no group behind; otherwise
    // merely opening a table would store its layout.
    restoreViewChoices(key, app.grid, app.view);
    keepViewChoices(key, app.grid, app.view);
    EXPECT_FALSE(keptAnything(key)) << "nothing changed, nothing kept";

    const int artikel = columnNamed(app, "Artikel");
    const int bestand = columnNamed(app, "Bestand");
    const int zustand = columnNamed(app, "Zustand");
    app.control()->setColumnWidth(artikel, 333);
    app.control()->setColumnHidden(zustand, true);
    // moveSection takes visual positions, so the logical index is translated first. Bestand lands
    // in second place, visual index 1.
    app.control()->horizontalHeader()->moveSection(
        app.control()->horizontalHeader()->visualIndex(bestand), 1);
    app.grid.orderBy = QStringLiteral("Bestand");
    app.grid.sortDescending = true;
    keepViewChoices(key, app.grid, app.view);
    EXPECT_TRUE(keptAnything(key));

    {
        // The same table opened again: the program's layout, then the user's choices on it.
        AppFixture again(AppFixture::Named{app.database.path()});
        // The second fixture opens the same file, so its key must equal the first one or the
        // choices would not be found.
        const QString sameKey = viewChoicesKey(again.info, QStringLiteral("Lager"));
        EXPECT_EQ(sameKey, key);
        restoreViewChoices(sameKey, again.grid, again.view);
        EXPECT_EQ(again.control()->columnWidth(artikel), 333);
        EXPECT_TRUE(again.control()->isColumnHidden(zustand));
        EXPECT_FALSE(again.control()->isColumnHidden(artikel));
        EXPECT_EQ(again.control()->horizontalHeader()->visualIndex(bestand), 1);
        EXPECT_EQ(again.grid.orderBy, QStringLiteral("Bestand"));
        EXPECT_TRUE(again.grid.sortDescending);

        resetViewChoices(sameKey, again.grid, again.view);
        EXPECT_FALSE(keptAnything(sameKey));
        EXPECT_NE(again.control()->columnWidth(artikel), 333);
        EXPECT_FALSE(again.control()->isColumnHidden(zustand));
        // In the program's layout a column stands at its own logical index, so equality here means
        // the move was undone.
        EXPECT_EQ(again.control()->horizontalHeader()->visualIndex(bestand), bestand);
        EXPECT_EQ(again.grid.orderBy, QStringLiteral("ID"));
        EXPECT_FALSE(again.grid.sortDescending);
    }
}

// "Spalten …" hides and moves columns as the user arranged them, and keeps that; a column the
// table no longer has is passed over.
TEST(ViewChoices, TheColumnsWindowArrangesTheViewAndKeepsIt) {
    AppFixture app(QString::fromLatin1(kLagerSchema) + QString::fromLatin1(kRecords));
    const QString key = viewChoicesKey(app.info, QStringLiteral("Lager"));
    restoreViewChoices(key, app.grid, app.view);
    std::vector<ColumnChoice> offered;
    // Runs inside sendCommand. The swap makes the order 0, 2, 1, 3, then the fourth column is
    // hidden, and last an unknown name goes in front.
    setColumnChoiceHandler([&](const std::vector<ColumnChoice>& columns) {
        offered = columns;
        std::vector<ColumnChoice> chosen = columns;
        std::swap(chosen[1], chosen[2]);
        chosen[3].shown = false;
        chosen.insert(chosen.begin(), {QStringLiteral("gibt es nicht"), true});
        return std::optional(chosen);
    });
    app.sendCommand(CMD_CHOOSE_COLUMNS);
    // The handler refers to this test's locals, so it is removed before they go out of scope.
    setColumnChoiceHandler({});
    // Had the handler not run, the list would be empty and the test would stop here, before
    // offered[1] is read.
    ASSERT_EQ(offered.size(), 12u);
    EXPECT_TRUE(
        std::all_of(offered.begin(), offered.end(), [](const ColumnChoice& c) { return c.shown; }));
    const std::vector<ColumnChoice> now = shownColumns(app.grid, app.view);
    // The unknown name in front takes up no place: the swapped columns are still at 1 and 2, not
    // at 2 and 3.
    EXPECT_EQ(now[1].name, offered[2].name);
    EXPECT_EQ(now[2].name, offered[1].name);
    EXPECT_FALSE(now[3].shown);
    EXPECT_TRUE(keptAnything(key));

    app.sendCommand(CMD_RESET_COLUMNS);
    // Comparing with the list first offered covers order and visibility of all the columns at
    // once.
    EXPECT_EQ(shownColumns(app.grid, app.view), offered);
    EXPECT_FALSE(keptAnything(key));
}

}  // namespace
