/*
 * A date field with a drop-down calendar that keeps its value as plain text. Stored values,
 * calendar picks and typing all end up in the text of field_, and value() checks that text and
 * brings it into standard form when asked. The time form set by setTimeShown steers filling,
 * picking and checking alike, so it must be set before the editor is filled. The popup and its
 * calendar are made together on first use, and the event filter on field and popup opens the
 * calendar by key and returns the focus afterwards.
 */
#include "editing/date_editor.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>
#include <string_view>

#include "formats/dates.h"
#include "table/table_session.h"

namespace {

// The same bounds hold for filling, picking and typing: a day outside them empties the field when
// set and is refused when typed.
const QDate kFirstDate(100, 1, 1);
const QDate kLastDate(9999, 12, 31);
// Its length of ten is also used by showCalendar to cut the date off a text that goes on with a
// time.
const QString kFormat = QStringLiteral("dd.MM.yyyy");

}  // namespace

DateEditor::DateEditor(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)), button_(new QToolButton(this)) {
    // Plain text, no input mask: a mask would drop a fifth year digit without a word. What the
    // field holds is judged when it is taken over.
    field_->setMaxLength(std::numeric_limits<int>::max());
    field_->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
    field_->setFrame(false);
    field_->installEventFilter(this);
    button_->setArrowType(Qt::DownArrow);
    // A click on the button leaves the focus in the field.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setToolTip(QStringLiteral("Kalender (F4 oder Alt+Unten)"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(field_, 1);
    row->addWidget(button_);
    // Focus given to the editor as a whole lands in the field, ready for typing.
    setFocusProxy(field_);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    connect(button_, &QToolButton::clicked, this, &DateEditor::showCalendar);
}

QCalendarWidget* DateEditor::calendar() {
    // Made when first dropped down: the program makes an editor per date column at start.
    if (calendar_) return calendar_;
    // A popup is a window of its own that closes on a click outside it; as a child of the editor
    // it is deleted with it.
    popup_ = new QFrame(this, Qt::Popup);
    calendar_ = new QCalendarWidget(popup_);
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

    // However the calendar closes (a pick, Escape, a click elsewhere), typing goes on in the field.
    popup_->installEventFilter(this);
    // Hiding the popup triggers the Hide branch of eventFilter, which gives the focus back to the
    // field. Where one pick raises both signals below, the second run just sets the same date
    // again.
    const auto pick = [this](const QDate& date) {
        setDate(date);
        popup_->hide();
    };
    connect(calendar_, &QCalendarWidget::clicked, this, pick);
    connect(calendar_, &QCalendarWidget::activated, this, pick);
    return calendar_;
}

namespace {

// Seconds of a typed date and time in the editor's years.
std::optional<qint64> enteredSeconds(const QString& text, DateForm::Time time) {
    const QByteArray latin = text.trimmed().toLatin1();
    const std::optional<qint64> seconds = parseDateTime(
        std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())), time);
    if (!seconds) return std::nullopt;
    // The range is checked on the day alone, so 31.12.9999 23:59:59 is still accepted.
    const QDate day = qdateOfStored(*seconds);
    if (day < kFirstDate || day > kLastDate) return std::nullopt;
    return seconds;
}

}  // namespace

// Changes the placeholder and later formatting; a text already in the field is not rewritten.
void DateEditor::setTimeShown(DateForm::Time time) {
    time_ = time;
    field_->setPlaceholderText(time == DateForm::Time::None ? QStringLiteral("TT.MM.JJJJ")
                               : time == DateForm::Time::Minutes
                                   ? QStringLiteral("TT.MM.JJJJ hh:mm")
                                   : QStringLiteral("TT.MM.JJJJ hh:mm:ss"));
}

void DateEditor::setStoredDate(qint64 storedDate) {
    if (time_ == DateForm::Time::None) {
        setDate(qdateOfStored(storedDate));
        return;
    }
    // Formatted here and not through setDate, which would put the time the field held before in
    // place of the stored one.
    const QDate day = qdateOfStored(storedDate);
    if (!day.isValid() || day < kFirstDate || day > kLastDate) {
        field_->clear();
        return;
    }
    field_->setText(dateTimeToText(storedDate, time_));
}

void DateEditor::setDate(const QDate& date) {
    if (!date.isValid() || date < kFirstDate || date > kLastDate) {
        field_->clear();
        return;
    }
    if (time_ == DateForm::Time::None) {
        field_->setText(date.toString(kFormat));
        return;
    }
    // A new day keeps the time already in the field: with "05.03.2024 14:30", held minus its
    // midnight is 52200 seconds, and picking 7 March gives "07.03.2024 14:30". An empty or
    // unreadable field counts as midnight.
    const std::optional<qint64> held = enteredSeconds(field_->text(), time_);
    const qint64 clock = held ? *held - storedOfCivil(*civilOfStored(*held)) : 0;
    field_->setText(
        dateTimeToText(storedOfCivil({date.year(), date.month(), date.day()}) + clock, time_));
}

QString DateEditor::text() const { return field_->text(); }

// Three outcomes: an empty string for an empty entry, nullopt for a text that is no date in range,
// otherwise the date rewritten as dd.MM.yyyy. Callers must keep the first two apart.
std::optional<QString> dateEntryValue(const QString& text) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return QString();
    // Characters beyond Latin-1 become '?', which no date holds.
    const QByteArray latin = typed.toLatin1();
    const std::optional<CivilDate> day =
        parseDate(std::string_view(latin.constData(), latin.size()));
    if (!day) return std::nullopt;
    const QDate date(day->year, day->month, day->day);
    if (date < kFirstDate || date > kLastDate) return std::nullopt;
    return date.toString(kFormat);
}

std::optional<QString> dateTimeEntryValue(const QString& text, DateForm::Time time) {
    // Tested up front, because enteredSeconds gives seconds or nothing and so cannot tell an empty
    // entry from a refused one.
    if (text.trimmed().isEmpty()) return QString();
    const std::optional<qint64> seconds = enteredSeconds(text, time);
    if (!seconds) return std::nullopt;
    return dateTimeToText(*seconds, time);
}

std::optional<QString> DateEditor::value() const {
    return time_ == DateForm::Time::None ? dateEntryValue(field_->text())
                                         : dateTimeEntryValue(field_->text(), time_);
}

bool DateEditor::eventFilter(QObject* watched, QEvent* event) {
    if (popup_ && watched == popup_ && event->type() == QEvent::Hide) {
        // If the field is no longer visible, because the editor went away with its calendar open,
        // the focus is left where it is.
        if (field_->isVisible()) field_->setFocus();
        return false;
    }
    if (watched != field_ ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys of the numeric keypad carry this modifier; without removing it, Alt+Down from
    // there would not match.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool opens = (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
                       (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
    if (!opens) return false;
    // Claimed before any window shortcut of the same key.
    event->accept();
    // Qt sends ShortcutOverride ahead of the key press; accepting it makes the key arrive here as
    // a press instead of firing a shortcut. Opening on the press alone shows the calendar once.
    if (event->type() == QEvent::KeyPress) showCalendar();
    return true;
}

void DateEditor::showCalendar() {
    const std::optional<QString> shown = value();
    // "07.03.2024 14:30" is cut to "07.03.2024" before it is read. An empty or refused text opens
    // the calendar on today and leaves the field as typed.
    const QDate date = shown && !shown->isEmpty()
                           ? QDate::fromString(shown->left(kFormat.size()), kFormat)
                           : QDate::currentDate();
    // Must come first: calendar() creates popup_, which is null until then.
    calendar()->setSelectedDate(date);
    popup_->adjustSize();
    // The popup is a top-level window, so the editor's lower left corner is translated to screen
    // coordinates.
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    calendar_->setFocus();
}

QSize DateEditor::sizeHint() const {
    // The samples have five year digits, one more than a date in range needs, so the text does not
    // fill the field to its edge.
    const int text = field_->fontMetrics().horizontalAdvance(
        time_ == DateForm::Time::None      ? QStringLiteral("00.00.00000")
        : time_ == DateForm::Time::Minutes ? QStringLiteral("00.00.00000 00:00")
                                           : QStringLiteral("00.00.00000 00:00:00"));
    return {text + button_->sizeHint().width(), field_->sizeHint().height()};
}

DateEditor* createDateEditor(QWidget* parent) {
    auto* editor = new DateEditor(parent);
    // Starts on today's date, not empty.
    editor->setDate(QDate::currentDate());
    return editor;
}
