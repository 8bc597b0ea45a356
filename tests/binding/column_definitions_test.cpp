/*
 * Checks how defineGridColumn turns a name, a type and the catalogue's facts into a grid column,
 * and what it returns when it cannot. Each grid is built in memory with a bare model, so no window
 * is needed; only the missing table case opens a database file. Definitions on one grid build on
 * each other: the first takes over the model's existing column and sets the sort, later ones add
 * to the column list.
 */
#include "binding/column_definitions.h"

#include <gtest/gtest.h>

#include "binding/database.h"
#include "binding/grid_table.h"
#include "platform/grid/grid_model.h"
#include "support/recorders.h"
#include "support/temp_database.h"

namespace {

// A grid as the main window makes it: one model column titled "Datenfenster", bound to Lager.
struct Grid {
    // The grid keeps a pointer to this model. Declared first, the model is destroyed last and
    // outlives the grid.
    GridModel model;
    GridTable grid;
    Grid() {
        grid.model = &model;
        grid.table = QStringLiteral("Lager");
        grid.idCol = 1;
        model.insertColumnAt(0, QStringLiteral("Datenfenster"));
    }
};

// Zustand carries a default and a not-null mark while ID has neither, so a test can tell whether
// the facts were taken over.
DBInfo catalogueWithLager() {
    DBInfo info;
    TableInfo lager{QStringLiteral("Lager"), {}};
    lager.columns.push_back({0, QStringLiteral("ID"), QStringLiteral("INTEGER"), QString(), 0});
    lager.columns.push_back(
        {1, QStringLiteral("Zustand"), QStringLiteral("TEXT"), QStringLiteral("'neu'"), 1});
    // push_back stores a copy, so the columns have to be filled in before this line.
    info.tables.push_back(lager);
    return info;
}

// The caller tells the user; the table side opens no message box of its own.
TEST(ColumnDefinitions, UndefinedTypeIsReportedAndTheNextTakesItsPlace) {
    MessageRecorder messages;
    Grid g;
    const DBInfo info = catalogueWithLager();
    // Type names are matched with their letter case: "integer" is refused here, "INTEGER" is
    // accepted further down. The refused column leaves the count at 0.
    EXPECT_EQ(defineGridColumn(g.grid, info, QStringLiteral("ID"), QStringLiteral("integer"),
                               QString(), 0, 20),
              ColumnDefinition::UnknownType);
    EXPECT_EQ(g.grid.colCount, 0);

    EXPECT_EQ(defineGridColumn(g.grid, info, QStringLiteral("Zustand"), QStringLiteral("ENUM"),
                               QStringLiteral("neu,alt"), 1, 80),
              ColumnDefinition::Defined);
    EXPECT_EQ(g.grid.colCount, 1);
    // ColNr is 1 although the column stands at index 0, so it is not the position in the grid.
    EXPECT_EQ(g.grid.column(0).ColNr, 1);
    EXPECT_EQ(g.grid.column(0).kind, GridKind::Enum);
    EXPECT_EQ(g.model.columnCount(), 1) << "the first definition takes the grid's column over";
    // Row -1 addresses the header, whose title "Datenfenster" has been replaced by the column's
    // name.
    EXPECT_EQ(g.model.cellText(-1, 0), QStringLiteral("Zustand"));
    // The default stays SQL text, with its quotes.
    EXPECT_EQ(g.grid.column(0).Default, QStringLiteral("'neu'"));
    EXPECT_EQ(g.grid.column(0).notNull, 1);
    EXPECT_EQ(g.grid.orderBy, QStringLiteral("Zustand"));

    // A name that differs from the schema only in letter case gets no schema facts.
    defineGridColumn(g.grid, info, QStringLiteral("id"), QStringLiteral("INTEGER"), QString(), 0,
                     40);
    // The column is still defined and gets its title; only the type and the not-null mark from the
    // catalogue are absent.
    EXPECT_EQ(g.grid.column(1).DBType, QString());
    EXPECT_EQ(g.grid.column(1).notNull, 0);
    EXPECT_EQ(g.model.cellText(-1, 1), QStringLiteral("id"));
    // Names are quoted and joined by commas in the order of definition, not in catalogue order.
    EXPECT_EQ(g.grid.colList, QStringLiteral("\"Zustand\",\"id\""));
    EXPECT_EQ(g.grid.orderBy, QStringLiteral("Zustand"))
        << "the first column stays the sort column";
    EXPECT_TRUE(messages.empty());
}

TEST(ColumnDefinitions, ContentAndDialogColumnsByTheirType) {
    struct Case {
        const char* type;
        bool isBLOB;
        bool actBtn;
    };
    // URL is the case that separates the two flags: it has a button but is no BLOB. EDIT1 and EDIT
    // differ in both.
    const Case cases[] = {
        {"EDIT1", true, true}, {"PIC", true, true},      {"BLOB", true, true},
        {"URL", false, true},  {"STRING", false, false}, {"EDIT", false, false},
    };
    const DBInfo info = catalogueWithLager();
    for (const Case& c : cases) {
        // A fresh grid for each case, so that column 0 is the one just defined. The catalogue has
        // no column X, which leaves the type alone to decide.
        Grid g;
        defineGridColumn(g.grid, info, QStringLiteral("X"), QString::fromLatin1(c.type), QString(),
                         1, 80);
        EXPECT_EQ(g.grid.column(0).isBLOB, c.isBLOB) << c.type;
        EXPECT_EQ(g.grid.column(0).actBtn, c.actBtn) << c.type;
    }
}

// A file without the bound table is reported; the caller ends the program.
TEST(ColumnDefinitions, MissingTableIsReportedToTheCaller) {
    const TempDatabase folder(QStringLiteral("CREATE TABLE Andere (ID INTEGER PRIMARY KEY);"));
    MessageRecorder messages;
    DBInfo info;
    // The file must open first, so that the result below comes from the missing table and not from
    // a failed open.
    ASSERT_EQ(openDB(folder.path(), info).outcome, OpenOutcome::Opened);
    Grid g;
    // The file does have an ID column, but in Andere; the grid is bound to Lager, and the table is
    // what counts.
    EXPECT_EQ(defineGridColumn(g.grid, info, QStringLiteral("ID"), QStringLiteral("INTEGER"),
                               QString(), 0, 20),
              ColumnDefinition::TableMissing);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
