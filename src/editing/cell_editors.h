#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

class QFont;
class QWidget;
struct GridColumn;

// Shown as the tooltip of the text, number, date and list editors.
extern const QString kEditingHint;

// Creates the hidden, disabled editor control of a column, as a child of the window: a button for
// a column edited in a dialog (actBtn), a field, list or date editor otherwise. None for a column
// of an unknown type (the user is told).
QWidget* createGridEditor(const GridColumn& column, QWidget* window, const QFont& font);

// Keeps a decimal entry numeric after each change the user makes: digits, the first point and a
// leading minus survive; the caret stays where the user left it, less what was removed before it.
// Gives the filtered text and moves the caret.
QString filterFloatText(const QString& text, int& caret);
