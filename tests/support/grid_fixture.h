#pragma once

#include <QString>

#include "database/database.h"
#include "platform/grid/grid_model.h"
#include "support/recorders.h"
#include "support/temp_database.h"
#include "table/table_session.h"

class QWidget;

// The inventory grid bound to a database made from SQL, as the program binds it but without any
// window: the twelve columns in a grid model, the table loaded, message boxes recorded.
class GridFixture {
  public:
    explicit GridFixture(const QString& schemaAndRows);
    // Any table of the database, its columns from the catalogue; `refusal` says why it cannot be
    // opened (nothing is bound then).
    GridFixture(const QString& schemaAndRows, const QString& table);
    QString refusal;

    TempDatabase database;
    MessageRecorder messages;
    DBInfo info;
    GridModel model;
    TableSession grid;

    Database* db() const { return info.db.get(); }
    int rows() const { return model.rowCount(); }
    QString cell(int row, int column) const { return model.cellText(row, column); }

    // The record in a row, its changes and writing them (true when written).
    RecordKey key(int row) const;
    bool changed(int row) const;
    bool save(int row);
    // Why the last save failed, and why the load failed (a schema without a column, say).
    std::optional<DbError> saveError;
    std::optional<DbError> loadError;
    // A cell changed as the user changes it (the record remembers the change).
    void edit(int row, int column, const QString& text);
};

// The twelve columns of the inventory grid, defined on a grid whose model and table are set.
void defineInventoryColumns(TableSession& grid, const DBInfo& info);

// A database file of any content opened and bound as the program binds it: info, model and grid
// are filled (nothing is loaded yet).
void bindInventoryGrid(const QString& path, DBInfo& info, GridModel& model, TableSession& grid);

// The column properties window while it is shown, else none.
QWidget* propertiesWindow();
