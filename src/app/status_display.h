#pragma once

struct EventLoopState;

// The status bar: the active and the previous cell as rows and columns where their records stand
// now, edit and new mode, the size of the active cell's content, and the records with changes
// not yet written.
void updateStatusBar(const EventLoopState& state);
// While a statement waits for another program's lock (or a slow server) the window says so, and
// waits outside the statement, which waits on a thread of its own: the window keeps being painted
// and scrolls, the user's clicks and keys are kept and answered in order once it has ended.
void watchLockWaits(EventLoopState& state);
