#pragma once

#include <QDateEdit>
#include <QString>

// The date editor shows day.month.year. A stored date outside its range, or no date at all, is
// shown as an empty field, and an empty field gives an empty text back.
QDateEdit* createDateEditor(QWidget* parent);
void setEditorDate(QDateEdit* editor, qint64 storedDate);
QString editorDateText(const QDateEdit* editor);
