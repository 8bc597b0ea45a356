#include "editing/number_editor.h"

#include <QKeyEvent>
#include <algorithm>
#include <charconv>
#include <limits>

#include "binding/german_numbers.h"

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isSign(QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('+'); }

bool isGroupingSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

bool allDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

// A pasted text without the spaces around it and those that group thousands.
QString withoutSpaces(const QString& text) {
    QString kept;
    for (const QChar c : text.trimmed()) {
        if (!isGroupingSpace(c)) kept += c;
    }
    return kept;
}

// Whether the characters put in at `at` may stand in a decimal entry: digits, points and commas,
// and a sign only at the very start and not before another one.
bool decimalCharacters(const QString& input, qsizetype at, qsizetype count) {
    for (qsizetype k = at; k < at + count; ++k) {
        const QChar c = input.at(k);
        if (isDigit(c) || c == QLatin1Char('.') || c == QLatin1Char(',')) continue;
        if (isSign(c) && k == 0 && (input.size() == 1 || !isSign(input.at(1)))) continue;
        return false;
    }
    return true;
}

}  // namespace

std::optional<QString> pastedInteger(const QString& text) {
    QString t = withoutSpaces(text);
    QString sign;
    if (!t.isEmpty() && isSign(t.front())) {
        if (t.front() == QLatin1Char('-')) sign = QStringLiteral("-");
        t.remove(0, 1);
    }
    if (allDigits(t)) return sign + t;
    // Grouped: one kind of separator, at least twice (a single one may be a decimal separator),
    // a first group of one to three digits and then groups of three.
    const QChar grouping = t.contains(QLatin1Char('.')) ? QLatin1Char('.') : QLatin1Char(',');
    const QStringList groups = t.split(grouping);
    if (groups.size() < 3 || groups.first().size() > 3) return std::nullopt;
    for (qsizetype k = 0; k < groups.size(); ++k) {
        if (!allDigits(groups.at(k)) || (k > 0 && groups.at(k).size() != 3)) return std::nullopt;
    }
    return sign + groups.join(QString());
}

std::optional<QString> decimalEntryValue(const QString& typed) {
    if (typed.trimmed().isEmpty()) return QString();
    std::optional<double> value = parseGermanDecimal(typed);
    if (!value) return std::nullopt;
    // "-0" is the zero the user meant.
    if (*value == 0) value = 0.0;
    const QString shortest = formatGermanDecimal(*value);
    if (!shortest.contains(QLatin1Char('e'))) return shortest;
    // Typed without an exponent, read back without one: 1000000 rather than 1e+06, 0,0001 rather
    // than 1e-04 (the same digits, in the shortest plain form that reads back as the same value).
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed);
    if (error != std::errc()) return shortest;
    QString plain = QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
    plain.replace(QLatin1Char('.'), QLatin1Char(','));
    return plain;
}

class NumberLineEdit::Validator : public QValidator {
  public:
    explicit Validator(NumberLineEdit* edit) : QValidator(edit), edit_(edit) {
        // The validator sees the text after a change; this is the text before it.
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& text) { before_ = text; });
    }

    void setProgramChange(bool on) { programChange_ = on; }

    State validate(QString& input, int& pos) const override {
        if (programChange_ || input == before_) return Acceptable;
        // The part of the text this change put in, between what it left before and after.
        qsizetype prefix = 0;
        const qsizetype shorter = std::min(input.size(), before_.size());
        while (prefix < shorter && input.at(prefix) == before_.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix &&
               input.at(input.size() - 1 - suffix) == before_.at(before_.size() - 1 - suffix))
            ++suffix;
        const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
        // Deleting is always allowed, also in a text that is no number (as the file held it).
        if (inserted.isEmpty()) return Acceptable;
        std::optional<QString> put = inserted;
        if (inserted.size() > 1) {
            put = edit_->fraction_ ? withoutSpaces(inserted) : pastedInteger(inserted);
            if (!put) return Invalid;
            input = input.left(prefix) + *put + input.right(suffix);
            pos = static_cast<int>(prefix + put->size());
        }
        if (edit_->fraction_) {
            return decimalCharacters(input, prefix, put->size()) ? Acceptable : Invalid;
        }
        if (inserted.size() == 1) return isDigit(inserted.front()) ? Acceptable : Invalid;
        // A pasted number goes only where it keeps the whole text a number.
        const QString digits = input.startsWith(QLatin1Char('-')) ? input.mid(1) : input;
        return digits.isEmpty() || allDigits(digits) ? Acceptable : Invalid;
    }

  private:
    NumberLineEdit* edit_;
    QString before_;
    bool programChange_ = false;
};

NumberLineEdit::NumberLineEdit(bool fraction, const QString& text, QWidget* parent)
    : QLineEdit(parent), fraction_(fraction) {
    setMaxLength(std::numeric_limits<int>::max());
    auto* validator = new Validator(this);
    setValidator(validator);
    setProgramText(text);
}

void NumberLineEdit::setProgramText(const QString& text) {
    auto* rules = static_cast<Validator*>(const_cast<QValidator*>(validator()));
    rules->setProgramChange(true);
    programText_ = text;
    setText(text);
    rules->setProgramChange(false);
}

void NumberLineEdit::keyPressEvent(QKeyEvent* event) {
    // Whole numbers take digits only as typed input; a sign or separator is refused at the key.
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
    if (!fraction_ && printable &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!std::all_of(typed.begin(), typed.end(), isDigit)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
