#pragma once

#include <QString>
#include <memory>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/table_loading.h"
#include "database/database.h"
#include "editing/cell_ref.h"
#include "editing/grid_view.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "support/recorders.h"
#include "support/temp_database.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"

// The program as start-up builds it, on a database made from SQL, with message boxes recorded:
// the main window with the configured columns and a started main loop whose passes a test runs.
class AppFixture {
  public:
    // schemaAndRows runs on a new database file "DemoDB4.sqlite3" in a temporary folder.
    explicit AppFixture(const QString& schemaAndRows);
    // The same with another table than the inventory in the window.
    AppFixture(const QString& schemaAndRows, const QString& table);
    // The program on the database a name gives (a file, or a server's connection URI), started in
    // an empty temporary folder.
    struct Named {
        QString name;
    };
    explicit AppFixture(const Named& database);
    // A table of that database, as the program opens it again.
    AppFixture(const Named& database, const QString& table);
    ~AppFixture();

    TempDatabase database;
    ScopedWorkingDirectory workingDirectory;
    MessageRecorder messages;
    DBInfo info;
    GridModel rows;
    TableSession grid;
    GridView view;
    std::unique_ptr<MainWindow> window;
    EventLoopState loop;

    GridControl* control() const { return view.gridControl; }
    Database* db() const { return info.db.get(); }

    // Lets Qt deliver pending input, then answers every queued event as the main loop would.
    // A table load an event starts is read to its end at once, unless finishLoads is off.
    void runPending();
    bool finishLoads = true;
    // A real left click in the middle of a cell, answered by the loop.
    void clickCell(int row, int column);
    // A click on a toolbar button (toggle buttons change their state first), answered by the loop.
    void clickButton(int command);
    // A real click on the button that the active cell of a dialog's column shows in edit mode,
    // answered by the loop (the dialog runs in there).
    void clickCellButton();
    // Where that button lies, in the grid's viewport.
    QPoint cellButtonPoint() const;
    // The editor open over the active cell, or nullptr.
    QWidget* editor() const { return view.editorShown ? view.editor.data() : nullptr; }
    // The column of the cell the open editor lies over, or -1.
    int editedColumn() const { return view.editorShown ? control()->editedCell().second : -1; }
    // A command as its key or menu entry sends it, answered by the loop.
    void sendCommand(int command);
    // A key press on the widget that has the focus, answered by the loop.
    void pressKey(Qt::Key key);
    QString status(int field) const;

    // The record in a row, its changes and writing them (true when written).
    RecordKey key(int row) const;
    bool changed(int row) const;
    bool save(int row);
    // The row and column of the active cell (-1 when none).
    int activeRow() const;
    int activeColumn() const { return view.current.col; }
    CellRef activeCell() const { return {activeColumn(), activeRow()}; }
    // A cell changed as the user changes it (the record remembers the change).
    void edit(int row, int column, const QString& text);

  private:
    void start(const QString& databaseName, const QString& table);
};
