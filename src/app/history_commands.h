#pragma once

struct EventLoopState;

// Strg+Z: takes the user's last change back; Strg+Y (Strg+Umschalt+Z) does it again. A change
// another program made meanwhile to the same cells is asked about, never overwritten unseen.
void undoLastChange(EventLoopState& state);
void redoLastChange(EventLoopState& state);
// Strg+S: writes every change not yet written, the active record's too.
void saveAllChanges(EventLoopState& state);
// "Änderungen verwerfen": the active record's changes not yet written are dropped (undoable).
void discardActiveChanges(EventLoopState& state);
// The toolbar and menu entries name what an undo and a redo would do.
void updateHistoryActions(const EventLoopState& state);
