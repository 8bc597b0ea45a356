#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

// The editor of DATE cells: a field that shows and takes day.month.year (dd.MM.yyyy) for every
// year from 100 to 9999, and a button that drops down a calendar to pick a day from. An empty
// field is no date. What the user types is taken as it stands: a date that does not exist
// (31.02.2018) is refused when the value is taken over, never turned into another date.
class DateEditor : public QWidget {
    Q_OBJECT
  public:
    explicit DateEditor(QWidget* parent = nullptr);

    // Shows a stored date; a value that is no date of the editor's years shows an empty field.
    void setStoredDate(qint64 storedDate);
    void setDate(const QDate& date);
    // What the field shows, as typed.
    QString text() const;
    // The value as it goes into the cell: dd.MM.yyyy, empty for no date; nullopt when the field
    // holds something that is no date.
    std::optional<QString> value() const;

    QLineEdit* field() const { return field_; }
    QCalendarWidget* calendar() const { return calendar_; }
    // Drops the calendar down below the field, on the field's date (or today).
    void showCalendar();

    QSize sizeHint() const override;

  private:
    QLineEdit* field_;
    QToolButton* button_;
    QFrame* popup_;
    QCalendarWidget* calendar_;
};

DateEditor* createDateEditor(QWidget* parent);
