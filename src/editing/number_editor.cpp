#include "editing/number_editor.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

#include "editing/cell_editors.h"

namespace {

bool isGroupingSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

// Thousands groups: every group after the first has exactly three digits.
bool groupsOfThree(const QStringList& groups) {
    if (groups.isEmpty() || groups.first().isEmpty()) return false;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        if (groups.at(i).size() != 3) return false;
    }
    return true;
}

}  // namespace

std::optional<QString> pastedNumber(const QString& text, bool fraction) {
    QString t;
    for (const QChar c : text.trimmed()) {
        if (!isGroupingSpace(c)) t += c;
    }
    QString sign;
    if (!t.isEmpty() && (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))) {
        if (t.front() == QLatin1Char('-')) sign = QStringLiteral("-");
        t.remove(0, 1);
    }
    static const QRegularExpression digitsAndSeparators(QStringLiteral("^[0-9.,]+$"));
    if (t.isEmpty() || !digitsAndSeparators.match(t).hasMatch()) return std::nullopt;

    QString whole = t;
    QString part;
    const qsizetype lastPoint = t.lastIndexOf(QLatin1Char('.'));
    const qsizetype lastComma = t.lastIndexOf(QLatin1Char(','));
    const qsizetype points = t.count(QLatin1Char('.'));
    const qsizetype commas = t.count(QLatin1Char(','));
    qsizetype decimal = -1;
    if (points > 0 && commas > 0) {
        decimal = std::max(lastPoint, lastComma);
    } else if (points == 1) {
        decimal = lastPoint;
    } else if (commas == 1) {
        decimal = lastComma;
    }
    if (decimal >= 0) {
        whole = t.left(decimal);
        part = t.mid(decimal + 1);
        if (part.contains(QLatin1Char('.')) || part.contains(QLatin1Char(','))) return std::nullopt;
    }
    if (whole.contains(QLatin1Char('.')) || whole.contains(QLatin1Char(','))) {
        const QChar grouping =
            whole.contains(QLatin1Char('.')) ? QLatin1Char('.') : QLatin1Char(',');
        const QStringList groups = whole.split(grouping);
        if (whole.contains(grouping == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.')) ||
            !groupsOfThree(groups))
            return std::nullopt;
        whole = groups.join(QString());
    }
    if (decimal >= 0 && !fraction) return std::nullopt;
    if (whole.isEmpty() && part.isEmpty()) return std::nullopt;
    return decimal >= 0 ? sign + whole + QLatin1Char('.') + part : sign + whole;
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
        if (inserted.size() > 1) {
            const std::optional<QString> number = pastedNumber(inserted, edit_->fraction_);
            if (!number) return Invalid;
            input = input.left(prefix) + *number + input.right(suffix);
            pos = static_cast<int>(prefix + number->size());
        }
        if (edit_->fraction_) {
            QString typed = input;
            typed.replace(QLatin1Char(','), QLatin1Char('.'));
            input = filterFloatText(typed, pos);
            pos = std::clamp(pos, 0, static_cast<int>(input.size()));
            return Acceptable;
        }
        // Deleting is always allowed, also in a text that is no number (as the file held it).
        if (inserted.size() == 1) {
            const QChar c = inserted.front();
            return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? Acceptable : Invalid;
        }
        static const QRegularExpression integer(QStringLiteral("^-?[0-9]*$"));
        return inserted.isEmpty() || integer.match(input).hasMatch() ? Acceptable : Invalid;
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
    setText(text);
    rules->setProgramChange(false);
}

void NumberLineEdit::keyPressEvent(QKeyEvent* event) {
    // Whole numbers take digits only as typed input; a sign or separator is refused at the key.
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
    if (!fraction_ && printable &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (const QChar c : typed) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}
