#include "editing/date_editor.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include "binding/dates.h"
#include "binding/grid_table.h"

namespace {

const QDate kFirstDate(100, 1, 1);
const QDate kLastDate(9999, 12, 31);
const QString kFormat = QStringLiteral("dd.MM.yyyy");

}  // namespace

DateEditor::DateEditor(QWidget* parent)
    : QWidget(parent),
      field_(new QLineEdit(this)),
      button_(new QToolButton(this)),
      popup_(new QFrame(this, Qt::Popup)),
      calendar_(new QCalendarWidget(popup_)) {
    // Digits in place, the points fixed: the field reads like the date it holds.
    field_->setInputMask(QStringLiteral("99.99.9999;_"));
    field_->setFrame(false);
    button_->setArrowType(Qt::DownArrow);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setToolTip(QStringLiteral("Kalender"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(field_, 1);
    row->addWidget(button_);
    setFocusProxy(field_);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);

    popup_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* column = new QVBoxLayout(popup_);
    column->setContentsMargins(1, 1, 1, 1);
    column->addWidget(calendar_);
    calendar_->setLocale(QLocale(QLocale::German, QLocale::Germany));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setGridVisible(true);
    calendar_->setDateRange(kFirstDate, kLastDate);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Room for the German day names ("Mo.") beside the seven columns of days.
    calendar_->setMinimumWidth(calendar_->sizeHint().width() * 5 / 4);

    connect(button_, &QToolButton::clicked, this, &DateEditor::showCalendar);
    const auto pick = [this](const QDate& date) {
        setDate(date);
        popup_->hide();
        field_->setFocus();
    };
    connect(calendar_, &QCalendarWidget::clicked, this, pick);
    connect(calendar_, &QCalendarWidget::activated, this, pick);
}

void DateEditor::setStoredDate(qint64 storedDate) { setDate(qdateOfStored(storedDate)); }

void DateEditor::setDate(const QDate& date) {
    if (!date.isValid() || date < kFirstDate || date > kLastDate) {
        field_->clear();
        return;
    }
    field_->setText(date.toString(kFormat));
}

QString DateEditor::text() const { return field_->text(); }

std::optional<QString> DateEditor::value() const {
    const QString typed = field_->text();
    QString digits = typed;
    digits.remove(QLatin1Char('.'));
    if (digits.trimmed().isEmpty()) return QString();
    const QDate date = qdateOfStored(textToDate(typed));
    if (!date.isValid() || date < kFirstDate || date > kLastDate) return std::nullopt;
    return date.toString(kFormat);
}

void DateEditor::showCalendar() {
    const std::optional<QString> shown = value();
    const QDate date =
        shown && !shown->isEmpty() ? QDate::fromString(*shown, kFormat) : QDate::currentDate();
    calendar_->setSelectedDate(date);
    popup_->adjustSize();
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    calendar_->setFocus();
}

QSize DateEditor::sizeHint() const {
    const int text = field_->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000"));
    return {text + button_->sizeHint().width(), field_->sizeHint().height()};
}

DateEditor* createDateEditor(QWidget* parent) {
    auto* editor = new DateEditor(parent);
    editor->setDate(QDate::currentDate());
    return editor;
}
