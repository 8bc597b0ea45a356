#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <optional>

#include "formats/date_forms.h"

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

// The editor of DATE cells: a field that shows dd.MM.yyyy and takes d.m.yyyy or dd.mm.yyyy for
// every year from 100 to 9999, and a button (or F4, or Alt+Down) that drops down a calendar to
// pick a day from by mouse or keyboard. An empty field is no date. The field takes whatever is
// typed and cuts nothing: a date that does not exist (31.02.2018), a fifth digit of the year or a
// letter is refused when the value is taken over, never turned into another date.
class DateEditor : public QWidget {
    Q_OBJECT
  public:
    explicit DateEditor(QWidget* parent = nullptr);

    // How much of the time of day the field shows and takes besides the date (none by default).
    void setTimeShown(DateForm::Time time);
    // Shows a stored date; a value that is no date of the editor's years shows an empty field.
    void setStoredDate(qint64 storedDate);
    // A day picked: the time of day the field holds stays.
    void setDate(const QDate& date);
    // What the field shows, as typed.
    QString text() const;
    // The value as it goes into the cell: dd.MM.yyyy (with the time where the field shows one),
    // empty for no date; nullopt when the field holds something that is no date.
    std::optional<QString> value() const;

    QLineEdit* field() const { return field_; }
    QCalendarWidget* calendar();
    // Drops the calendar down below the field, on the field's date (or today).
    void showCalendar();

    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* field_;
    QToolButton* button_;
    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
    DateForm::Time time_ = DateForm::Time::None;
};

DateEditor* createDateEditor(QWidget* parent);

// What a typed date puts into its cell: dd.MM.yyyy, empty for an empty entry (no date); nullopt
// for a text that is no date of the years 100 to 9999.
std::optional<QString> dateEntryValue(const QString& text);
// The same for a column that holds a time of day: dd.MM.yyyy hh:mm (with :ss where it keeps
// seconds); a date alone is its midnight. A time the column cannot hold is refused.
std::optional<QString> dateTimeEntryValue(const QString& text, DateForm::Time time);
