#pragma once

#include <QDateEdit>
#include <QString>
#include <optional>

// The date editor shows day.month.year for every year from 100 to 9999. A stored value that is no
// date of that range, or no date at all, shows as an empty field, and an empty field gives an
// empty text back.
QDateEdit* createDateEditor(QWidget* parent);
void setEditorDate(QDateEdit* editor, qint64 storedDate);
// The editor's value as it goes into the cell: dd.MM.yyyy, or empty for no date; nullopt when the
// user typed something that is no date (31.02.2018), which must never become another date.
std::optional<QString> editorDateText(const QDateEdit* editor);
