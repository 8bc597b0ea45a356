#pragma once

#include "database/column_settings.h"

// The program's fixed configuration: which file and table it binds, and where its window stands.
inline constexpr const char* kDatabaseFile = "DemoDB4.sqlite3";
inline constexpr const char* kTableName = kInventoryTable;
inline constexpr int kWindowLeft = 50;
inline constexpr int kWindowTop = 100;
inline constexpr int kWindowInnerWidth = 1100;
inline constexpr int kWindowInnerHeight = 500;

struct TableSession;
struct GridView;
struct DBInfo;
class MainWindow;
class QFont;

// "Arial", 8 points: the font of the grid and of every editor.
QFont makeCellFont();
// Binds the grid to a table: "Lager" with its configured columns, any other table with the columns
// its catalogue gives; each column gets its editor, sort box entry and width. A column of an
// unknown type is reported and left out. False when the table is missing or cannot be opened
// (reported): the program must end.
bool defineConfiguredColumns(TableSession& grid, GridView& view, const DBInfo& database,
                             MainWindow* window,
                             const QString& table = QString::fromLatin1(kTableName));
