#pragma once

#include <QPoint>
#include <optional>

#include "binding/record_key.h"
#include "editing/cell_ref.h"
#include "platform/event_queue.h"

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
};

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
