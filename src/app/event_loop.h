#pragma once

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <memory>
#include <optional>

#include "app/after_load.h"
#include "app/rows_in_background.h"
#include "database/record_key.h"
#include "database/table_load.h"
#include "editing/grid_view.h"
#include "platform/desktop/event_queue.h"
#include "table/row_loading.h"

struct DBInfo;
struct TableSession;

// Which database and table to open next, when the user chose another one.
struct TableChoice {
    QString database;
    QString table;
};

// The state of the main loop; a test can start it, feed it events and run single passes. Where
// the user is lives in the view (view.current); the loop keeps the cell the user was in before.
struct EventLoopState {
    EventLoopState(DBInfo& database, TableSession& grid, GridView& view)
        : database(database), grid(grid), view(view) {}

    DBInfo& database;
    TableSession& grid;
    GridView& view;
    RecordCell prevCell;
    bool ended = false;
    // Whether the user has a cell yet: the first record's first cell, once the first rows show.
    bool startCellPlaced = false;
    // The table while it loads in slices between events; none once its rows are arranged.
    std::unique_ptr<TableLoad> load;
    // How often the table was read whole since the window opened.
    int tableReads = 0;
    // What waits for the load's last row.
    AfterLoadCommands afterLoad;
    // The active record, when reading it waits for another program's lock.
    std::optional<RecordKey> recordToRead;
    // What the file said of other programs' changes when it was last asked, and when to ask again
    // (never, until the watch starts).
    std::optional<qint64> changeCount;
    QDeadlineTimer nextChangeLook{QDeadlineTimer::Forever};
    // Where the database tells of others' changes as they come (a server's socket), if it does.
    std::unique_ptr<QSocketNotifier> changeNotices;
    // Set with `ended` when the window is to show another table instead of closing.
    std::optional<TableChoice> reopen;
    // A sort and a filter of many rows while they run on threads of their own.
    RunningSort sorting;
    RunningFilter filtering;
};

// Loads all rows and answers events until the main window is closed, or until the user chose
// another table: then which one.
std::optional<TableChoice> runEventLoop(DBInfo& database, TableSession& grid, GridView& view);

// The loop's first steps: the full load, the start values and the toolbar's start state.
void startEventLoop(EventLoopState& state);
// What precedes every wait of the main loop: a load whose rows are all in is arranged (sorted)
// now that nothing holds a row, then the status bar and the toolbar are brought up to date.
void prepareWait(EventLoopState& state);
void answerEvent(EventLoopState& state, const Event& event);

void dispatchCommand(EventLoopState& state, int command);
