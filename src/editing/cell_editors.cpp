/*
 * Builds the control that edits a grid column's cells, chosen by the column's kind, and filters
 * decimal entries as text. createGridEditor asks editedInDialog whether the column gets a dialog
 * button or a field, has the matching factory build it, then sets its name, font, starting size
 * and editor mark. A button reports its click by posting an event. The control is handed over
 * hidden and disabled, so the caller has to place, enable and show it.
 */
#include "editing/cell_editors.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>
#include <limits>

#include "binding/grid_table.h"
#include "editing/date_editor.h"
#include "editing/number_editor.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/desktop/user_dialogs.h"

const QString kEditingHint =
    QStringLiteral("<RET> oder Leftclick:Ende <ESC>: Abbruch der Dateneingabe");

namespace {

constexpr int kFieldWidth = 100;

QPushButton* makeButton(QWidget* parent, const QString& label) {
    auto* button = new QPushButton(label, parent);
    // Inside a QDialog a push button is auto-default, and Return pressed in a neighbouring field
    // could then click it.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [button] {
        // The event carries -1 where a command has its number, so the button pointer is what tells
        // the receiver which control was clicked.
        postEvent({EventKind::ControlClick, -1, button, {}});
    });
    return button;
}

}  // namespace

// Copies the accepted characters in one pass and lowers the caret for the removed ones. With
// "1.2.3a" and the caret at 6, the second point and the letter go, leaving "1.23" and the caret at
// 4. A minus counts only at index 0 of the unfiltered text, so "a-5" becomes "5".
QString filterFloatText(const QString& text, int& caret) {
    QString kept;
    kept.reserve(text.size());
    int points = 0;
    for (qsizetype j = 0; j < text.size(); ++j) {
        const QChar c = text.at(j);
        if (c == QLatin1Char('.')) {
            if (++points == 1) {
                kept += c;
            } else if (j < caret) {
                --caret;
            }
        } else if ((c == QLatin1Char('-') && j == 0) ||
                   (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            kept += c;
        } else {
            // Removed wherever it stands, as the caret was last placed by the user's own change.
            --caret;
        }
    }
    return kept;
}

namespace {

QComboBox* makeList(QWidget* parent, const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->addItems(items);
    // Adding items to an empty combo box selects the first one; -1 clears that, so no value looks
    // chosen beforehand.
    list->setCurrentIndex(-1);
    return list;
}

QTextEdit* makeMultiLineEditor(QWidget* parent) {
    auto* text = new QTextEdit(parent);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setAcceptRichText(false);
    text->setTabChangesFocus(false);
    // Tab is typed into this editor rather than stepping to the next column.
    text->setProperty(kTakesTabProperty, true);
    return text;
}

// The control a value is typed or picked in; none for the columns edited in a dialog.
QWidget* makeFieldEditor(const GridColumn& column, QWidget* parent) {
    const auto withHint = [](QWidget* control, const char* type) {
        control->setToolTip(QString::fromLatin1(type) + kEditingHint);
        return control;
    };
    switch (column.kind) {
        case GridKind::String: {
            auto* edit = new QLineEdit(parent);
            // A text field's default limit would cut a long text without a word.
            edit->setMaxLength(std::numeric_limits<int>::max());
            return withHint(edit, "Typ: STRING;");
        }
        case GridKind::Integer:
            return withHint(new NumberLineEdit(false, column.TypeParam, parent), "Typ: INTEGER ");
        case GridKind::Float:
            return withHint(new NumberLineEdit(true, column.TypeParam, parent), "TYP: FLOAT ");
        case GridKind::Date:
            return withHint(createDateEditor(parent), "Typ: DATE ");
        case GridKind::Enum:
            return withHint(makeList(parent, enumItems(column.TypeParam)), "Typ: ENUM ");
        case GridKind::Boolean:
            return withHint(makeList(parent, {QStringLiteral("JA"), QStringLiteral("NEIN")}),
                            "Typ: BOOLEAN ");
        case GridKind::Edit:
            return makeMultiLineEditor(parent);
        default:
            // Null here, as in makeDialogButton, makes createGridEditor report the column type as
            // unknown.
            return nullptr;
    }
}

// The button that opens a column's dialog.
QWidget* makeDialogButton(const GridColumn& column, QWidget* parent) {
    const auto button = [parent](const char* label, const QString& tooltip) {
        QWidget* control = makeButton(parent, QString::fromLatin1(label));
        control->setToolTip(tooltip);
        return control;
    };
    switch (column.kind) {
        case GridKind::Edit1:
            return button("[Memo]",
                          QStringLiteral("Typ: mehrzeiliger Text <ESC> Abbruch der Dateneingabe"));
        case GridKind::Url:
            return button("[URL]", QStringLiteral("URL auswählen"));
        case GridKind::Pic:
            return button("[PIC]", QStringLiteral("Bild auswählen"));
        case GridKind::Blob:
            return button("[BLOB]", QStringLiteral("BLOB auswählen"));
        default:
            return nullptr;
    }
}

}  // namespace

QWidget* createGridEditor(const GridColumn& column, QWidget* window, const QFont& font) {
    // editedInDialog and the two switches must agree: a kind sent to the factory that has no case
    // for it ends in the message below.
    QWidget* control = editedInDialog(column.kind) ? makeDialogButton(column, window)
                                                   : makeFieldEditor(column, window);
    if (!control) {
        showMessage(QStringLiteral("Unbekannter Spaltentyp"),
                    column.GridType + QStringLiteral("  ???"));
        return nullptr;
    }
    if (column.kind != GridKind::Edit) control->setFont(font);
    // Plain fields start 100 wide, columns with actBtn and the multi-line editor 0 wide. The
    // height is 0 for all, so nothing can be seen until the control is given a real size.
    const bool sized = !column.actBtn && column.kind != GridKind::Edit;
    control->setGeometry(0, 0, sized ? kFieldWidth : 0, 0);
    control->setObjectName(QStringLiteral("editor_") + column.ColName);
    control->setProperty(kCellEditorProperty, true);
    // Without an explicit hide, Qt would show this child together with its window.
    control->hide();
    control->setEnabled(false);
    return control;
}
