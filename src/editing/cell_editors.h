#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

struct GridTable;

// Shown as the tooltip of the text, number, date and list editors.
extern const QString kEditingHint;

// Creates the hidden, disabled editor control of the column defined last and records it in the
// column (GadgetID, actBtn, isBLOB).
void createGridEditor(GridTable& grid);

// Keeps a decimal entry numeric after each change the user makes: digits, the first point and a
// leading minus survive; the caret stays where the user left it, less what was removed before it.
// Gives the filtered text and moves the caret.
QString filterFloatText(const QString& text, int& caret);

// The items of an ENUM list from its type parameter ("neu,gebraucht,wertlos").
QStringList enumItems(const QString& typeParam);
