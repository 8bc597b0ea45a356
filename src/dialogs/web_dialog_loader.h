#pragma once

struct TableSession;
struct GridView;
struct RecordKey;

// Opens the web address dialog over a record's URL cell. The browser engine is large: it is loaded
// the first time the dialog opens, not at start. If it cannot be loaded, the user is told why and
// the grid is handed back.
void openWebAddressDialog(TableSession& table, GridView& view, const RecordKey& key, int column);

// The file the dialog and its browser engine are loaded from.
inline constexpr const char* kWebDialogLibrary = "gridedit_web";
// What the library offers: void (TableSession&, GridView&, const RecordKey&, int column), as
// webAddressDialog.
inline constexpr const char* kWebDialogEntry = "gridedit_webAddressDialog";
