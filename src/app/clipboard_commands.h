#pragma once

struct EventLoopState;

// Strg+C: the active cell, or with several records selected those records whole, as a
// tab-separated block and an HTML table, each value as the grid shows it (remarks as their text).
void copySelection(EventLoopState& state);
// Strg+V in edit mode: the clipboard's block from the active cell on, right and down. Every value
// is checked as if typed; one refused value stops the paste before anything changes. One undo
// step; the records are written as the user leaves them.
void pasteBlock(EventLoopState& state);
