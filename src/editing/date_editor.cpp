#include "editing/date_editor.h"

#include <QDate>

namespace {

// The day before the first storable date stands for "no date".
const QDate kNoDate(1969, 12, 31);
const QDate kLastDate(2038, 1, 19);
const QDate kEpoch(1970, 1, 1);

}  // namespace

QDateEdit* createDateEditor(QWidget* parent) {
    auto* editor = new QDateEdit(parent);
    editor->setCalendarPopup(true);
    editor->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    editor->setDateRange(kNoDate, kLastDate);
    editor->setSpecialValueText(QStringLiteral(" "));
    editor->setDate(QDate::currentDate());
    return editor;
}

void setEditorDate(QDateEdit* editor, qint64 storedDate) {
    if (storedDate < 0) {
        editor->setDate(kNoDate);
        return;
    }
    editor->setDate(kEpoch.addDays(storedDate / 86400));
}

QString editorDateText(const QDateEdit* editor) {
    if (editor->date() == kNoDate) return {};
    return editor->date().toString(QStringLiteral("dd.MM.yyyy"));
}
