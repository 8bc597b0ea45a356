/*
 * Defines grid columns one at a time against a hand-built schema and checks what each call leaves
 * in the grid table, the grid control and the sort box. A refused column must leave no trace, so
 * the first accepted one takes slot 0. Schema facts such as the default are looked up by table and
 * column name, and a schema without the table ends the process, which is why that case runs as a
 * death test.
 */
#include "binding/column_definitions.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include "app/configuration.h"
#include "app/main_window.h"
#include "binding/database.h"
#include "binding/grid_model.h"
#include "platform/grid_control.h"
#include "platform/user_dialogs.h"
#include "support/recorders.h"
#include "support/temp_database.h"

namespace {

struct Window {
    // The grid comes first because the window's initialiser uses it, and members are built in
    // declaration order. The window is likewise destroyed before the grid.
    GridTable grid;
    std::unique_ptr<MainWindow> window{
        createMainWindow(50, 100, 1100, 500, grid, QStringLiteral("Lager"), makeCellFont())};
};

DBInfo catalogueWithLager() {
    DBInfo info;
    TableInfo lager{QStringLiteral("Lager"), {}};
    lager.columns.push_back({0, QStringLiteral("ID"), QStringLiteral("INTEGER"), QString(), 0});
    lager.columns.push_back(
        {1, QStringLiteral("Zustand"), QStringLiteral("TEXT"), QStringLiteral("'neu'"), 1});
    info.tables.push_back(lager);
    return info;
}

TEST(ColumnDefinitions, UndefinedTypeIsReportedAndTheNextTakesItsPlace) {
    MessageRecorder messages;
    Window w;
    const DBInfo info = catalogueWithLager();
    defineGridColumn(w.grid, info, QStringLiteral("ID"), QStringLiteral("integer"), QString(), 0,
                     20);
    // Type names are matched with their case: "integer" is refused here, while "INTEGER" is
    // accepted further down.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0], std::make_pair(QStringLiteral("integer"),
                                                     QStringLiteral("undefinierter Spaltentyp")));
    EXPECT_EQ(w.grid.colCount, 0);
    EXPECT_EQ(w.window->sortBox()->count(), 0);

    defineGridColumn(w.grid, info, QStringLiteral("Zustand"), QStringLiteral("ENUM"),
                     QStringLiteral("neu,alt"), 1, 80);
    // The refused ID column used up no slot, so Zustand is columns[0] and also becomes the initial
    // sort order.
    EXPECT_EQ(w.grid.colCount, 1);
    EXPECT_EQ(w.grid.columns[0].ColNr, 1);
    EXPECT_EQ(w.grid.gridControl->cellText(-1, 0), QStringLiteral("Zustand"));
    EXPECT_EQ(w.grid.gridControl->columnWidthPx(0), 60)
        << "the first column keeps the grid's width";
    EXPECT_EQ(w.grid.columns[0].Default, QStringLiteral("'neu'"));
    EXPECT_EQ(w.grid.columns[0].notNull, 1);
    EXPECT_EQ(w.grid.orderBy, QStringLiteral("Zustand"));

    // A name that differs from the schema only in letter case gets no schema facts.
    defineGridColumn(w.grid, info, QStringLiteral("id"), QStringLiteral("INTEGER"), QString(), 0,
                     40);
    EXPECT_EQ(w.grid.columns[1].DBType, QString());
    EXPECT_EQ(w.grid.columns[1].notNull, 0);
    EXPECT_EQ(w.grid.gridControl->columnWidthPx(1), 40);
    EXPECT_EQ(w.grid.colList, QStringLiteral("Zustand,id"));
    EXPECT_EQ(w.window->sortBox()->currentText(), QStringLiteral("Zustand"));
    EXPECT_EQ(messages.messages().size(), 1u);
}

TEST(ColumnDefinitionsDeathTest, MissingTableEndsTheProgramWithCodeZero) {
    // The child process runs this test again from its start instead of continuing from a fork, so
    // a window can be created in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TempDatabase folder(QStringLiteral("CREATE TABLE Andere (ID INTEGER PRIMARY KEY);"));
    EXPECT_EXIT(
        {
            setMessageHandler([](const QString& title, const QString& text) {
                // The death test matches its pattern against stderr, so the message has to be
                // printed there instead of being recorded.
                fprintf(stderr, "%s|%s\n", qPrintable(title), qPrintable(text));
            });
            DBInfo info;
            openDB(folder.path(), kDatabaseKindSqlite, info);
            Window w;
            defineGridColumn(w.grid, info, QStringLiteral("ID"), QStringLiteral("INTEGER"),
                             QString(), 0, 20);
        },
        ::testing::ExitedWithCode(0),
        "Systemfehler\\|Tabelle 'Lager' nicht in DB-Struktur gefunden");
}

}  // namespace
