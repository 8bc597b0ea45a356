#include "editing/date_editor.h"

#include <QDate>
#include <QLineEdit>

#include "binding/grid_model.h"

namespace {

// The editor's first day stands for "no date" and shows as an empty field.
const QDate kEmptyDate(100, 1, 1);
const QDate kLastDate(9999, 12, 31);
const QDate kEpoch(1970, 1, 1);
const QString kFormat = QStringLiteral("dd.MM.yyyy");

}  // namespace

QDateEdit* createDateEditor(QWidget* parent) {
    auto* editor = new QDateEdit(parent);
    editor->setCalendarPopup(true);
    editor->setDisplayFormat(kFormat);
    editor->setDateRange(kEmptyDate, kLastDate);
    editor->setSpecialValueText(QStringLiteral(" "));
    editor->setDate(QDate::currentDate());
    return editor;
}

void setEditorDate(QDateEdit* editor, qint64 storedDate) {
    qint64 days = storedDate / 86400;
    if (storedDate % 86400 < 0) --days;  // a time of day before 1970 belongs to the day before
    const QDate date = storedDate == kNoDate ? QDate() : kEpoch.addDays(days);
    editor->setDate(date.isValid() && date > kEmptyDate && date <= kLastDate ? date : kEmptyDate);
}

std::optional<QString> editorDateText(const QDateEdit* editor) {
    const QString typed = editor->text().trimmed();
    if (typed.isEmpty()) return QString();
    const qint64 stored = textToDate(typed);
    if (stored == kNoDate) return std::nullopt;
    const QDate date = kEpoch.addDays(stored / 86400);
    if (date <= kEmptyDate) return std::nullopt;
    return date.toString(kFormat);
}
