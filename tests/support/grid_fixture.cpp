/*
 * Opens a database made from SQL and binds a grid model and a table session to it, so that tests
 * can load, edit and save rows without a window. One constructor binds the fixed inventory
 * columns, the other reads the columns of a named table from the catalogue. Both set the grid's
 * model before the schema and load the rows last. The row helpers turn a row number into a record
 * key first, because edits, pending changes and saves go by key.
 */
#include "support/grid_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "database/catalogue_schema.h"
#include "database/column_definitions.h"
#include "table/row_loading.h"
#include "table/row_writing.h"

void defineInventoryColumns(TableSession& grid, const DBInfo& info) {
    struct Column {
        const char* name;
        const char* type;
        const char* typeParam;
        int changeable;
    };
    static constexpr Column kColumns[] = {
        {"ID", "INTEGER", "", 0},           {"Abbildung", "PIC", "", 1},
        {"ausgemustert", "BOOLEAN", "", 1}, {"Artikel", "STRING", "", 1},
        {"Bemerkung", "EDIT1", "", 1},      {"ArtikelNr", "INTEGER", "", 1},
        {"Kaufdatum", "DATE", "", 1},       {"Zustand", "ENUM", "neu,gebraucht,wertlos", 1},
        {"Bestand", "INTEGER", "", 1},      {"Einzelpreis", "FLOAT", "", 1},
        {"Abverkauf", "BOOLEAN", "", 1},    {"WWW_Infos", "URL", "", 1},
    };
    auto schema = std::make_shared<TableSchema>();
    schema->table = QStringLiteral("Lager");
    schema->idCol = 1;
    for (const Column& column : kColumns) {
        defineGridColumn(*schema, info, QString::fromLatin1(column.name),
                         QString::fromLatin1(column.type), QString::fromLatin1(column.typeParam),
                         column.changeable, 80);
    }
    grid.bindSchema(std::move(schema));
}

void bindInventoryGrid(const QString& path, DBInfo& info, GridModel& model, TableSession& grid) {
    const OpenResult opened = openDB(path, info);
    // An EXPECT records a failed opening without leaving the function, so the binding below still
    // runs.
    EXPECT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();
    grid.model = &model;
    model.insertColumnAt(0, QStringLiteral("Datenfenster"));
    defineInventoryColumns(grid, info);
}

GridFixture::GridFixture(const QString& schemaAndRows) : database(schemaAndRows) {
    bindInventoryGrid(database.path(), info, model, grid);
    loadError = DB_to_GRID(db(), grid);
}

GridFixture::GridFixture(const QString& schemaAndRows, const QString& table)
    : database(schemaAndRows) {
    const OpenResult opened = openDB(database.path(), info);
    EXPECT_EQ(opened.outcome, OpenOutcome::Opened) << opened.error.text().toStdString();
    grid.model = &model;
    model.insertColumnAt(0, QStringLiteral("Datenfenster"));
    CatalogueSchemaRead read = readCatalogueSchema(info, table);
    refusal = read.refusal;
    // A missing table returns here even with an empty refusal; a test can tell it by the schema's
    // column count of 0.
    if (!refusal.isEmpty() || read.read.tableMissing) return;
    grid.bindSchema(std::make_shared<const TableSchema>(std::move(read.read.schema)));
    loadError = DB_to_GRID(db(), grid);
}

// The key is looked up at the time of the call, so after a sort or a deletion the same row number
// can mean another record.
RecordKey GridFixture::key(int row) const { return recordKeyOfRow(grid, row); }

bool GridFixture::changed(int row) const { return grid.pending.hasChanges(key(row)); }

bool GridFixture::save(int row) {
    // Each save overwrites the error, so a successful one clears what an earlier one left.
    saveError = saveGridRow(db(), grid, key(row));
    return !saveError;
}

void GridFixture::edit(int row, int column, const QString& text) {
    EXPECT_TRUE(setCellByUser(grid, key(row), column, text, row)) << "no record in row " << row;
}

QWidget* propertiesWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("columnProperties") && window->isVisible())
            return window;
    }
    return nullptr;
}
