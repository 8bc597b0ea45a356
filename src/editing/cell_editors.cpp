#include "editing/cell_editors.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>
#include <limits>

#include "binding/grid_model.h"
#include "editing/date_editor.h"
#include "editing/number_editor.h"
#include "platform/event_queue.h"
#include "platform/user_dialogs.h"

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

void createGridEditor(GridTable& grid) {
    GridColumn& column = grid.columns.back();
    column.actBtn = false;
    QWidget* parent = grid.window;
    QWidget* control = nullptr;
    const QString& type = column.GridType;

    if (type == QLatin1String("STRING")) {
        auto* edit = new QLineEdit(parent);
        // A text field's default limit would cut a long text without a word.
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setToolTip(QStringLiteral("Typ: STRING;") + kEditingHint);
        control = edit;
    } else if (type == QLatin1String("INTEGER")) {
        auto* edit = new NumberLineEdit(false, column.TypeParam, parent);
        edit->setToolTip(QStringLiteral("Typ: INTEGER ") + kEditingHint);
        control = edit;
    } else if (type == QLatin1String("DATE")) {
        auto* date = createDateEditor(parent);
        date->setToolTip(QStringLiteral("Typ: DATE ") + kEditingHint);
        control = date;
    } else if (type == QLatin1String("ENUM")) {
        auto* list = new QComboBox(parent);
        list->addItems(enumItems(column.TypeParam));
        list->setCurrentIndex(-1);
        list->setToolTip(QStringLiteral("Typ: ENUM ") + kEditingHint);
        control = list;
    } else if (type == QLatin1String("FLOAT")) {
        auto* edit = new NumberLineEdit(true, column.TypeParam, parent);
        edit->setToolTip(QStringLiteral("TYP: FLOAT ") + kEditingHint);
        control = edit;
    } else if (type == QLatin1String("BOOLEAN")) {
        auto* list = new QComboBox(parent);
        list->addItems({QStringLiteral("JA"), QStringLiteral("NEIN")});
        list->setCurrentIndex(-1);
        list->setToolTip(QStringLiteral("Typ: BOOLEAN ") + kEditingHint);
        control = list;
    } else if (type == QLatin1String("EDIT")) {
        auto* text = new QTextEdit(parent);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text->setLineWrapMode(QTextEdit::WidgetWidth);
        text->setAcceptRichText(false);
        text->setTabChangesFocus(false);
        // Tab is typed into this editor rather than stepping to the next column.
        text->setProperty("takesTab", true);
        control = text;
    } else if (type == QLatin1String("EDIT1")) {
        control = makeButton(parent, QStringLiteral("[Memo]"));
        control->setToolTip(
            QStringLiteral("Typ: mehrzeiliger Text <ESC> Abbruch der Dateneingabe"));
        column.actBtn = true;
        column.isBLOB = true;
    } else if (type == QLatin1String("URL")) {
        control = makeButton(parent, QStringLiteral("[URL]"));
        control->setToolTip(QStringLiteral("URL auswählen"));
        column.actBtn = true;
    } else if (type == QLatin1String("PIC")) {
        control = makeButton(parent, QStringLiteral("[PIC]"));
        control->setToolTip(QStringLiteral("Bild auswählen"));
        column.actBtn = true;
        column.isBLOB = true;
    } else if (type == QLatin1String("BLOB")) {
        control = makeButton(parent, QStringLiteral("[BLOB]"));
        control->setToolTip(QStringLiteral("BLOB auswählen"));
        column.actBtn = true;
        column.isBLOB = true;
    } else {
        showMessage(QStringLiteral("Unbekannter Spaltentyp"), type + QStringLiteral("  ???"));
    }

    if (control) {
        if (type != QLatin1String("EDIT")) control->setFont(grid.font);
        const bool sized = !column.actBtn && type != QLatin1String("EDIT");
        control->setGeometry(0, 0, sized ? kFieldWidth : 0, 0);
        control->setObjectName(QStringLiteral("editor_") + column.ColName);
        control->hide();
        control->setEnabled(false);
    }
    column.GadgetID = control;
}
