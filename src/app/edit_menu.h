#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

// A command of the window without a toolbar button: an action of the window with its keys, which
// posts the command.
QAction* makeCommandAction(QWidget* window, int command, const QString& text,
                           const QList<QKeySequence>& keys);
// A toolbar button's text in the edit menu, empty for the commands the menu does not show. A
// button made with it spares its bar the relayout a later change of text sets off.
QString editMenuText(int command);
// The edit menu: the clipboard, undo and redo, the changes not yet written, then the record
// commands, each found by its command. Its button goes into the bar; a right click on the grid
// shows the same menu.
QMenu* makeEditMenu(QWidget* window, QToolBar* bar, const std::function<QAction*(int)>& actionOf);
// An undo or redo entry names its step: "Rückgängig: Bestand von ID 2", in its tooltip with keys.
void nameStep(QAction* action, const QString& verb, const QString& step, const QString& keys);
// The discard entry names its record: "Änderungen verwerfen (ID 5)".
void nameDiscard(QAction* action, const QString& record);
