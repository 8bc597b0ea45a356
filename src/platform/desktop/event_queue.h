#pragma once

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QObject;

// User-interface events as plain records. Qt's signals and filtered input events are turned into
// these, and the program's own loops take them one at a time with waitEvent().
enum class EventKind {
    Command,        // a toolbar button or a keyboard shortcut: `command` holds its number
    Size,           // the source window was resized by the user
    GridClick,      // the left button was released over the grid: `position` in grid coordinates
    GridKeySelect,  // the keyboard moved the grid's current cell to `row`, `column`
    HeaderClick,    // the user clicked the title of grid column `column`
    SortBoxPick,    // the user picked an entry in the sort box
    CloseRequest,   // the user asked to close the source window
    IdleDone,       // the work done while waiting has ended (see setIdleWork)
    GridTyped,      // a character typed into the grid: `text` holds it (see GridControl)
    FilterEdited,   // the filter field of grid column `column` was changed (see FilterHeader)
    FindEdited,     // the text or the column of the find bar was changed
    WorkDone,       // work on another thread has ended: its result waits for the loop
};

struct Event {
    EventKind kind = EventKind::Command;
    int command = -1;
    QObject* source = nullptr;
    QPoint position;
    int row = -1;
    int column = -1;
    QString text = {};
    // The stored key of the record in `row` when the event was made: rows can move before the
    // event is answered (a load ends, another program's change is read), the record cannot.
    std::string rowKey = {};
};

void postEvent(const Event& event);

// Work the program does while it waits for events, one short slice at a time (a table that loads
// while the user works): waitEvent runs a slice whenever no event is queued and Qt has nothing to
// do. The work gives false when it is done; waitEvent then gives an IdleDone event, so that the
// loop that waits can do what had to wait for the work. An empty function stops it.
void setIdleWork(std::function<bool()> work);

// Runs Qt's event processing until an event is queued, then takes it. Blocks without using CPU.
Event waitEvent();

// Takes a queued event without waiting; for tests that run one pass of a loop.
std::optional<Event> takeEvent();

// Lets Qt deliver what is pending (without waiting) and then takes a queued event, if any.
std::optional<Event> pollEvent();

void clearEvents();

// Lets Qt deliver the input it holds, then tells whether an event of the kind is queued: work
// that a newer event of the same kind makes useless (a search while the user types on) can leave
// it to that one.
bool newerEventQueued(EventKind kind);
