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
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [button] {
        postEvent({EventKind::ControlClick, -1, button, {}});
    });
    return button;
}

}  // namespace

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

QStringList enumItems(const QString& typeParam) {
    QString list = typeParam;
    qsizetype start = 0;
    while (start < list.size() && list.at(start) == QLatin1Char(','))
        ++start;
    list = list.mid(start);
    qsizetype end = list.size();
    while (end > 0 && list.at(end - 1) == QLatin1Char(' '))
        --end;
    list.truncate(end);
    return list.split(QLatin1Char(','));
}

QWidget* createGridEditor(const GridColumn& column, QWidget* window, const QFont& font) {
    QWidget* parent = window;
    QWidget* control = nullptr;

    switch (column.kind) {
        case GridKind::String: {
            auto* edit = new QLineEdit(parent);
            // A text field's default limit would cut a long text without a word.
            edit->setMaxLength(std::numeric_limits<int>::max());
            edit->setToolTip(QStringLiteral("Typ: STRING;") + kEditingHint);
            control = edit;
            break;
        }
        case GridKind::Integer:
            control = new NumberLineEdit(false, column.TypeParam, parent);
            control->setToolTip(QStringLiteral("Typ: INTEGER ") + kEditingHint);
            break;
        case GridKind::Date:
            control = createDateEditor(parent);
            control->setToolTip(QStringLiteral("Typ: DATE ") + kEditingHint);
            break;
        case GridKind::Enum: {
            auto* list = new QComboBox(parent);
            list->addItems(enumItems(column.TypeParam));
            list->setCurrentIndex(-1);
            list->setToolTip(QStringLiteral("Typ: ENUM ") + kEditingHint);
            control = list;
            break;
        }
        case GridKind::Float:
            control = new NumberLineEdit(true, column.TypeParam, parent);
            control->setToolTip(QStringLiteral("TYP: FLOAT ") + kEditingHint);
            break;
        case GridKind::Boolean: {
            auto* list = new QComboBox(parent);
            list->addItems({QStringLiteral("JA"), QStringLiteral("NEIN")});
            list->setCurrentIndex(-1);
            list->setToolTip(QStringLiteral("Typ: BOOLEAN ") + kEditingHint);
            control = list;
            break;
        }
        case GridKind::Edit: {
            auto* text = new QTextEdit(parent);
            text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            text->setLineWrapMode(QTextEdit::WidgetWidth);
            text->setAcceptRichText(false);
            text->setTabChangesFocus(false);
            // Tab is typed into this editor rather than stepping to the next column.
            text->setProperty(kTakesTabProperty, true);
            control = text;
            break;
        }
        case GridKind::Edit1:
            control = makeButton(parent, QStringLiteral("[Memo]"));
            control->setToolTip(
                QStringLiteral("Typ: mehrzeiliger Text <ESC> Abbruch der Dateneingabe"));
            break;
        case GridKind::Url:
            control = makeButton(parent, QStringLiteral("[URL]"));
            control->setToolTip(QStringLiteral("URL auswählen"));
            break;
        case GridKind::Pic:
            control = makeButton(parent, QStringLiteral("[PIC]"));
            control->setToolTip(QStringLiteral("Bild auswählen"));
            break;
        case GridKind::Blob:
            control = makeButton(parent, QStringLiteral("[BLOB]"));
            control->setToolTip(QStringLiteral("BLOB auswählen"));
            break;
        case GridKind::Unknown:
            showMessage(QStringLiteral("Unbekannter Spaltentyp"),
                        column.GridType + QStringLiteral("  ???"));
            break;
    }

    if (control) {
        if (column.kind != GridKind::Edit) control->setFont(font);
        const bool sized = !column.actBtn && column.kind != GridKind::Edit;
        control->setGeometry(0, 0, sized ? kFieldWidth : 0, 0);
        control->setObjectName(QStringLiteral("editor_") + column.ColName);
        control->hide();
        control->setEnabled(false);
    }
    return control;
}
