#include "app/rows_in_background.h"

#include "platform/desktop/event_queue.h"

// Turns the end of background work into a queued event.
void postWorkDone() {
    Event done;
    done.kind = EventKind::WorkDone;
    postEvent(done);
}
