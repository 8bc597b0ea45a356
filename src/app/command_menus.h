#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

// The menu of every command: a button at the end of the bar right of the sort box, so that no
// button, the sort box or the grid moves, with a submenu for each of Datei, Bearbeiten, Ansicht,
// Datensatz and Hilfe; each entry shows its keys. Made of the commands' actions (see commands.h).
QMenu* makeCommandMenu(QWidget* window, QToolBar* bar,
                       const std::function<QAction*(int)>& actionOf);
// The grid's context menu: the commands of the menus that work on the records (to edit, write and
// exchange them, new and delete, the columns' properties), the same actions.
QMenu* makeContextMenu(QWidget* window, const std::function<QAction*(int)>& actionOf);
// An undo or redo entry names its step: "Rückgängig: Bestand von ID 2", in its tooltip with keys.
void nameStep(QAction* action, const QString& verb, const QString& step, const QString& keys);
// The discard entry names its record: "Änderungen verwerfen (ID 5)".
void nameDiscard(QAction* action, const QString& record);
