#pragma once

#include <QLineEdit>
#include <QString>
#include <QValidator>
#include <optional>

// The editor of INTEGER and FLOAT cells. Whole numbers take digits only as typed, and a pasted
// or dropped text only when it is a whole number (otherwise the editor keeps its text). Decimals
// take digits, points, commas and one leading sign, typed or pasted, as they come: whether they
// make a number is judged when the value is taken (decimalEntryValue), so that nothing the user
// typed is silently dropped. Text the program sets is taken as it is.
class NumberLineEdit : public QLineEdit {
    Q_OBJECT
  public:
    NumberLineEdit(bool fraction, const QString& text, QWidget* parent);

    bool takesFraction() const { return fraction_; }
    // Sets a cell's text without any of the user's rules.
    void setProgramText(const QString& text);
    // Whether the field still holds the text the program set, untouched by the user.
    bool holdsProgramText() const { return text() == programText_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class Validator;
    bool fraction_;
    QString programText_;
};

// The whole number a pasted text spells, as digits with an optional minus, or nullopt. Points,
// commas or spaces may group thousands: "42", " -5 ", "1.234.567" and "1 234 567" are whole
// numbers; "12,5", "1.234" (a decimal to many readers), "Akku 18 V" and "1e5" are not.
std::optional<QString> pastedInteger(const QString& text);

// What a decimal entry puts into its cell: the number in the cell's German form, shortest and
// without an exponent ("1234,56", "1000000"); an empty text for an empty entry (no value);
// nullopt for an entry that is no number or could mean two ("1.234", "1,234.56", "12 kg").
std::optional<QString> decimalEntryValue(const QString& typed);
