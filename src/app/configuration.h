#pragma once

#include <span>

// The program's fixed configuration: which file and table it binds, and the grid's columns.
struct ColumnSetting {
    const char* name;
    const char* gridType;
    const char* typeParam;
    int changeable;
    int width;
};

inline constexpr const char* kDatabaseFile = "DemoDB4.sqlite3";
inline constexpr const char* kTableName = "Lager";
inline constexpr int kWindowLeft = 50;
inline constexpr int kWindowTop = 100;
inline constexpr int kWindowInnerWidth = 1100;
inline constexpr int kWindowInnerHeight = 500;

inline constexpr ColumnSetting kColumnSettings[] = {
    {"ID", "INTEGER", "", 0, 20},           {"Abbildung", "PIC", "", 1, 100},
    {"ausgemustert", "BOOLEAN", "", 1, 80}, {"Artikel", "STRING", "", 1, 80},
    {"Bemerkung", "EDIT1", "", 1, 100},     {"ArtikelNr", "INTEGER", "", 1, 60},
    {"Kaufdatum", "DATE", "", 1, 80},       {"Zustand", "ENUM", "neu,gebraucht,wertlos", 1, 80},
    {"Bestand", "INTEGER", "", 1, 60},      {"Einzelpreis", "FLOAT", "", 1, 80},
    {"Abverkauf", "BOOLEAN", "", 1, 70},    {"WWW_Infos", "URL", "", 1, 80},
};

struct GridTable;
struct GridView;
struct DBInfo;
class MainWindow;
class QFont;

// "Arial", 8 points: the font of the grid and of every editor.
QFont makeCellFont();
// Defines the configured columns of the grid, in order, each with its editor, sort box entry and
// width; a column of an unknown type is reported and left out. False when the bound table is
// missing from the file (reported): the program must end.
bool defineConfiguredColumns(GridTable& grid, GridView& view, const DBInfo& database,
                             MainWindow* window);
