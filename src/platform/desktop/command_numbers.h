#pragma once

// The numbers of the commands that toolbar buttons and keys send to the program's loops.
// Commands of the main window.
inline constexpr int CMD_NEW = 0;
inline constexpr int CMD_PROPERTIES = 1;
inline constexpr int CMD_DELETE = 2;
inline constexpr int CMD_EDIT = 3;
inline constexpr int CMD_RELOAD = 5;
inline constexpr int CMD_PRINT = 6;
inline constexpr int CMD_ENTER = 39;
inline constexpr int CMD_TAB = 40;
inline constexpr int CMD_ESCAPE = 41;
// Shift+Tab: the editor steps back one column.
inline constexpr int CMD_BACKTAB = 42;
// Up, Down, Bild auf and Bild ab while a one-line editor is open: its value is taken, then the
// active cell moves as those keys move it in the grid.
inline constexpr int CMD_ROW_UP = 43;
inline constexpr int CMD_ROW_DOWN = 44;
inline constexpr int CMD_PAGE_UP = 45;
inline constexpr int CMD_PAGE_DOWN = 46;
// Left, Right, Pos1 and Ende in a one-line editor whose caret the user has not placed: its value
// is taken, then the active cell moves one column, or to the first or the last one.
inline constexpr int CMD_COLUMN_LEFT = 61;
inline constexpr int CMD_COLUMN_RIGHT = 62;
inline constexpr int CMD_ROW_START = 63;
inline constexpr int CMD_ROW_END = 64;
// The menu's own: closing the window as its close box does, the keys, what the program is.
inline constexpr int CMD_QUIT = 65;
inline constexpr int CMD_SHOW_KEYS = 66;
inline constexpr int CMD_ABOUT = 67;
// Another database file, another table of the open one.
inline constexpr int CMD_OPEN_FILE = 68;
inline constexpr int CMD_CHOOSE_TABLE = 69;
inline constexpr int CMD_CHOOSE_COLUMNS = 70;
inline constexpr int CMD_RESET_COLUMNS = 71;
inline constexpr int CMD_COLUMN_KIND = 72;
// From which size a server's table is read in windows.
inline constexpr int CMD_LARGE_TABLES = 73;
// Find and filter.
inline constexpr int CMD_FIND = 47;
inline constexpr int CMD_FIND_NEXT = 48;
inline constexpr int CMD_FIND_PREVIOUS = 49;
inline constexpr int CMD_FIND_CLOSE = 50;
inline constexpr int CMD_FILTER = 51;
inline constexpr int CMD_CLEAR_FILTERS = 52;
// Undo, the clipboard and the changes not yet written.
inline constexpr int CMD_UNDO = 53;
inline constexpr int CMD_REDO = 54;
inline constexpr int CMD_SAVE_ALL = 55;
inline constexpr int CMD_DISCARD = 56;
inline constexpr int CMD_COPY = 57;
inline constexpr int CMD_PASTE = 58;
// The records to and from spreadsheet files.
inline constexpr int CMD_EXPORT = 59;
inline constexpr int CMD_IMPORT = 60;

// Commands of the content dialogs.
inline constexpr int CMD_URL_ENTER = 17;
inline constexpr int CMD_TAKE_OVER = 32;
inline constexpr int CMD_RESTORE = 33;
inline constexpr int CMD_LOAD_FILE = 34;
inline constexpr int CMD_BACK = 35;
inline constexpr int CMD_FORWARD = 36;
