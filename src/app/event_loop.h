#pragma once

#include <QPoint>
#include <memory>
#include <optional>

#include "binding/record_key.h"
#include "binding/row_loading.h"
#include "editing/cell_ref.h"
#include "platform/desktop/event_queue.h"

struct DBInfo;
struct GridTable;
class GridControl;

// The state of the main loop; a test can start it, feed it events and run single passes.
struct EventLoopState {
    DBInfo& database;
    GridTable& grid;
    CellRef activeCell;
    CellRef prevCell;
    // The record the user is in; leaving it for another writes its changes.
    std::optional<RecordKey> currentKey;
    bool ended = false;
    // The table while it loads in slices between events; none once all rows are in.
    std::unique_ptr<TableLoad> load;
};

// Starts reading the whole table again: the first rows show at once, the rest arrive in slices
// while the loop waits for events.
void startLoading(EventLoopState& state);
// One slice of the load; false once it has ended.
bool loadSlice(EventLoopState& state);
// Reads the rest of a running load at once: what needs all rows (a sort, printing, a new or
// deleted record) waits for it.
void finishLoading(EventLoopState& state);

// Loads all rows and answers events until the main window is closed.
void runEventLoop(DBInfo& database, GridTable& grid);

// The loop's first steps: the full load, the start values and the toolbar's start state.
void startEventLoop(EventLoopState& state);
// The status bar and toolbar refresh that precedes every wait.
void prepareWait(EventLoopState& state);
void answerEvent(EventLoopState& state, const Event& event);

void dispatchCommand(EventLoopState& state, int command);
void updateStatusBar(GridTable& grid, const CellRef& activeCell, const CellRef& prevCell);
void updateToolbar(GridTable& grid);
// True, with the cell set, when the point (in the grid's coordinates) lies on a cell.
bool hitTestCell(const GridControl* gridControl, const QPoint& point, CellRef& cell);
