#pragma once

#include <QLineEdit>
#include <QString>
#include <QValidator>
#include <optional>

// The editor of INTEGER and FLOAT cells. Typed input follows the column's rules (digits only; for
// decimals digits, one point, which a comma also gives, and a leading minus); a pasted or dropped
// text is taken only when it is a number, otherwise the editor keeps its text. Text the program
// sets is taken as it is.
class NumberLineEdit : public QLineEdit {
    Q_OBJECT
  public:
    NumberLineEdit(bool fraction, const QString& text, QWidget* parent);

    bool takesFraction() const { return fraction_; }
    // Sets a cell's text without any of the user's rules.
    void setProgramText(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class Validator;
    bool fraction_;
};

// The number a pasted text spells, in the editor's form (an optional minus, digits, for decimals
// one point), or nullopt. Decimals take a point or a comma; with both, the last one is the
// decimal separator and the other groups thousands: "39,95", "1.234,56" and "1,234.56" are
// numbers, "Akku 18 V" and "1e5" are not.
std::optional<QString> pastedNumber(const QString& text, bool fraction);
