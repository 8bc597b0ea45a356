#pragma once

struct EventLoopState;

// Other programs writing to the file: about once a second, while the main loop waits with nothing
// else to do (no load, no open editor, no dialog), the file is asked whether another connection
// has changed it. When one has, the rows are read again as F5 reads them, keeping the active
// record, what is selected, the scroll position, the sort, the filter and every change not yet
// written; the status bar says when ("Aktualisiert 14:03").
void watchOtherWriters(EventLoopState& state);
// The look itself, made before the main loop waits when one is due.
void lookForOtherWriters(EventLoopState& state);
