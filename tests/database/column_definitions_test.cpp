#include "database/column_definitions.h"
#include "database/column_settings.h"

#include <gtest/gtest.h>

#include "database/database.h"
#include "platform/grid/grid_model.h"
#include "support/recorders.h"
#include "support/temp_database.h"
#include "table/table_session.h"

namespace {

// A grid as the main window makes it: one model column titled "Datenfenster".
struct Grid {
    GridModel model;
    TableSession grid;
    Grid() {
        grid.model = &model;
        model.insertColumnAt(0, QStringLiteral("Datenfenster"));
    }
};

DBInfo catalogueWithLager() {
    DBInfo info;
    TableInfo lager{QStringLiteral("Lager"), {}, {}, false, {}};
    lager.columns.push_back({0, QStringLiteral("ID"), QStringLiteral("INTEGER"), QString(), 0});
    lager.columns.push_back(
        {1, QStringLiteral("Zustand"), QStringLiteral("TEXT"), QStringLiteral("'neu'"), 1});
    info.tables.push_back(lager);
    return info;
}

// The caller tells the user; the table side opens no message box of its own. A column of an
// unknown type is left out and the next takes its place; the bound schema gives the model its
// columns and the first column is the sort column.
TEST(ColumnDefinitions, UndefinedTypeIsReportedAndTheNextTakesItsPlace) {
    MessageRecorder messages;
    Grid g;
    const DBInfo info = catalogueWithLager();
    const ColumnSetting settings[] = {
        {"ID", "integer", "", 0, 20},
        {"Zustand", "ENUM", "neu,alt", 1, 80},
        // A name that differs from the catalogue's only in letter case gets no catalogue facts.
        {"id", "INTEGER", "", 0, 40},
    };
    SchemaRead read = readTableSchema(info, QStringLiteral("Lager"), 1, settings);
    EXPECT_FALSE(read.tableMissing);
    EXPECT_EQ(read.unknownTypes, std::vector<QString>{QStringLiteral("integer")});
    g.grid.bindSchema(std::make_shared<const TableSchema>(std::move(read.schema)));
    const TableSchema& schema = g.grid.schema();
    ASSERT_EQ(schema.colCount, 2);
    EXPECT_EQ(schema.column(0).ColNr, 1);
    EXPECT_EQ(schema.column(0).kind, GridKind::Enum);
    EXPECT_EQ(schema.column(0).Default, QStringLiteral("'neu'"));
    EXPECT_EQ(schema.column(0).notNull, 1);
    EXPECT_EQ(schema.column(1).DBType, QString());
    EXPECT_EQ(schema.column(1).notNull, 0);
    EXPECT_EQ(schema.colList, QStringLiteral("\"Zustand\",\"id\""));
    EXPECT_EQ(g.model.columnCount(), 2) << "the first column takes the grid's column over";
    EXPECT_EQ(g.model.cellText(-1, 0), QStringLiteral("Zustand"));
    EXPECT_EQ(g.model.cellText(-1, 1), QStringLiteral("id"));
    EXPECT_EQ(g.grid.orderBy, QStringLiteral("Zustand"));
    EXPECT_TRUE(messages.empty());
}

TEST(ColumnDefinitions, ContentAndDialogColumnsByTheirType) {
    struct Case {
        const char* type;
        bool isBLOB;
        bool actBtn;
    };
    const Case cases[] = {
        {"EDIT1", true, true}, {"PIC", true, true},      {"BLOB", true, true},
        {"URL", false, true},  {"STRING", false, false}, {"EDIT", false, false},
    };
    const DBInfo info = catalogueWithLager();
    for (const Case& c : cases) {
        TableSchema schema;
        schema.table = QStringLiteral("Lager");
        defineGridColumn(schema, info, QStringLiteral("X"), QString::fromLatin1(c.type), QString(),
                         1, 80);
        EXPECT_EQ(schema.column(0).isBLOB, c.isBLOB) << c.type;
        EXPECT_EQ(schema.column(0).actBtn, c.actBtn) << c.type;
    }
}

// A file without the bound table is reported; the caller ends the program.
TEST(ColumnDefinitions, MissingTableIsReportedToTheCaller) {
    const TempDatabase folder(QStringLiteral("CREATE TABLE Andere (ID INTEGER PRIMARY KEY);"));
    MessageRecorder messages;
    DBInfo info;
    ASSERT_EQ(openDB(folder.path(), info).outcome, OpenOutcome::Opened);
    const ColumnSetting settings[] = {{"ID", "INTEGER", "", 0, 20}};
    EXPECT_TRUE(readTableSchema(info, QStringLiteral("Lager"), 1, settings).tableMissing);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
