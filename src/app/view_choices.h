#pragma once

#include <QSettings>
#include <QString>

#include <vector>

#include "dialogs/column_chooser.h"

struct DBInfo;
struct TableSchema;
struct EventLoopState;
struct GridView;
struct TableSession;

// What the user made of a table's view, kept per database and table in the user's settings:
// each column's width, place and whether it is hidden, and the sort. A view the user left as the
// program shows it keeps nothing, so that the program's own layout holds.

// The user's settings file (~/.config/gridedit/gridedit.conf on Linux).
QSettings userSettings();

// Where the choices of the window's table are kept: the database as the program names it (a
// server without its password) and the table.
QString viewChoicesKey(const DBInfo& database, const QString& table);

// Applies the kept choices to the bound and shown table, before its rows are read.
void restoreViewChoices(const QString& key, TableSession& grid, GridView& view);
// Keeps what differs from the program's own layout; forgets the table's choices where nothing
// does.
void keepViewChoices(const QString& key, const TableSession& grid, const GridView& view);
// Forgets the kept choices and shows the table as the program lays it out.
void resetViewChoices(const QString& key, TableSession& grid, GridView& view);

// The columns in the order the view shows them, each shown or hidden.
std::vector<ColumnChoice> shownColumns(const TableSession& grid, const GridView& view);
// Shows the columns in the order given, each as asked; names the table does not have are left out.
void applyColumnChoices(const TableSession& grid, GridView& view,
                        const std::vector<ColumnChoice>& columns);

// "Ansicht → Spalten …": which columns show, in which order.
void chooseViewColumns(EventLoopState& state);
// "Ansicht → Spalten zurücksetzen": the table as the program lays it out, the user's choices gone.
void resetViewColumns(EventLoopState& state);

// The kinds the user gave the table's text columns, applied to its schema before it is bound.
void applyKeptKinds(const QString& key, TableSchema& schema);
// "Ansicht → Spaltenart …": what the active column holds, among the kinds a user may give it; the
// table is opened anew with it (after the question about changes not yet written).
void chooseColumnKind(EventLoopState& state);
