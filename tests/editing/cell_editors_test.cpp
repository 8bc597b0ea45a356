#include "editing/cell_editors.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "binding/grid_model.h"
#include "support/recorders.h"

namespace {

struct EditorHost {
    QWidget window;
    GridTable grid;
    EditorHost() {
        grid.window = &window;
        grid.font = QFont(QStringLiteral("Arial"), 8);
        window.show();
    }
    GridColumn& add(const char* type, const char* typeParam = "") {
        GridColumn column;
        column.GridType = QString::fromLatin1(type);
        column.TypeParam = QString::fromLatin1(typeParam);
        column.ColName = column.GridType;
        grid.columns.push_back(column);
        createGridEditor(grid);
        return grid.columns.back();
    }
};

TEST(CellEditors, OneHiddenDisabledControlPerGridType) {
    struct Case {
        const char* type;
        const char* className;
        const char* tooltip;
        bool actBtn;
        bool isBLOB;
        bool cellFont;
    };
    const QString hint =
        QStringLiteral("<RET> oder Leftclick:Ende <ESC>: Abbruch der Dateneingabe");
    const Case cases[] = {
        {"STRING", "QLineEdit", "Typ: STRING;", false, false, true},
        {"INTEGER", "DigitsLineEdit", "Typ: INTEGER ", false, false, true},
        {"DATE", "QDateEdit", "Typ: DATE ", false, false, true},
        {"ENUM", "QComboBox", "Typ: ENUM ", false, false, true},
        {"FLOAT", "QLineEdit", "TYP: FLOAT ", false, false, true},
        {"BOOLEAN", "QComboBox", "Typ: BOOLEAN ", false, false, true},
        {"EDIT", "QTextEdit", "", false, false, false},
        {"EDIT1", "QPushButton", "Typ: mehrzeiliger Text <ESC> Abbruch der Dateneingabe", true,
         true, true},
        {"URL", "QPushButton", "URL auswählen", true, false, true},
        {"PIC", "QPushButton", "Bild auswählen", true, true, true},
        {"BLOB", "QPushButton", "BLOB auswählen", true, true, true},
    };
    EditorHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const GridColumn& column = host.add(c.type);
        ASSERT_NE(column.GadgetID, nullptr);
        EXPECT_EQ(QString::fromLatin1(column.GadgetID->metaObject()->className()),
                  QString::fromLatin1(c.className));
        const QString tooltip = QString::fromUtf8(c.tooltip);
        const bool withHint = !tooltip.isEmpty() && !c.actBtn;
        EXPECT_EQ(column.GadgetID->toolTip(), withHint ? tooltip + hint : tooltip);
        EXPECT_EQ(column.actBtn, c.actBtn);
        EXPECT_EQ(column.isBLOB, c.isBLOB);
        EXPECT_TRUE(column.GadgetID->isHidden());
        EXPECT_FALSE(column.GadgetID->isEnabled());
        EXPECT_EQ(column.GadgetID->parentWidget(), &host.window);
        if (c.cellFont) {
            EXPECT_EQ(column.GadgetID->font().pointSize(), 8);
        }
    }
    EXPECT_EQ(qobject_cast<QPushButton*>(host.grid.columns[7].GadgetID)->text(),
              QStringLiteral("[Memo]"));
    EXPECT_EQ(qobject_cast<QPushButton*>(host.grid.columns[9].GadgetID)->text(),
              QStringLiteral("[PIC]"));
    auto* yesNo = qobject_cast<QComboBox*>(host.grid.columns[5].GadgetID);
    ASSERT_EQ(yesNo->count(), 2);
    EXPECT_EQ(yesNo->itemText(0), QStringLiteral("JA"));
    EXPECT_EQ(yesNo->itemText(1), QStringLiteral("NEIN"));
    EXPECT_EQ(yesNo->currentIndex(), -1);
    EXPECT_FALSE(yesNo->isEditable());
    EXPECT_EQ(qobject_cast<QDateEdit*>(host.grid.columns[2].GadgetID)->displayFormat(),
              QStringLiteral("dd.MM.yyyy"));
}

TEST(CellEditors, UnknownTypeIsReportedWithoutControl) {
    MessageRecorder messages;
    EditorHost host;
    const GridColumn& column = host.add("ENUM|STRING");
    EXPECT_EQ(column.GadgetID, nullptr);
    EXPECT_FALSE(column.actBtn);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0], std::make_pair(QStringLiteral("Unbekannter Spaltentyp"),
                                                     QStringLiteral("ENUM|STRING  ???")));
}

TEST(CellEditors, EnumItemsFromTheTypeParameter) {
    struct Case {
        const char* typeParam;
        QStringList items;
    };
    const Case cases[] = {
        {"neu,gebraucht,wertlos", {"neu", "gebraucht", "wertlos"}},
        {"", {""}},
        {",,a", {"a"}},
        {"a,", {"a", ""}},
        {"a, b  ", {"a", " b"}},
        {" a ,b", {" a ", "b"}},
        {"a,,b", {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enumItems(QString::fromLatin1(c.typeParam)), c.items) << c.typeParam;
    EditorHost host;
    auto* list = qobject_cast<QComboBox*>(host.add("ENUM", "neu,gebraucht,wertlos").GadgetID);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentIndex(), -1);
}

TEST(CellEditors, DecimalFilter) {
    struct Case {
        const char* text;
        int caret;  // before filtering
        const char* kept;
        int caretAfter;
    };
    const Case cases[] = {
        {"1.2.3", 5, "1.23", 4}, {"-5", 2, "-5", 2},      {"5-", 2, "5", 1},
        {"1e5", 2, "15", 1},     {"1.2.5", 2, "1.25", 2}, {"12x", 3, "12", 2},
        {"1.5.", 4, "1.5", 3},   {"12,50", 3, "1250", 2}, {",5", 0, "5", -1},
        {"--1", 1, "-1", 0},     {"", 0, "", 0},          {"abc", 3, "", 0},
        {"0.5", 3, "0.5", 3},    {"..", 2, ".", 1},       {"1 000", 5, "1000", 4},
    };
    for (const Case& c : cases) {
        int caret = c.caret;
        EXPECT_EQ(filterFloatText(QString::fromLatin1(c.text), caret), QString::fromLatin1(c.kept))
            << c.text;
        EXPECT_EQ(caret, c.caretAfter) << c.text;
    }
}

TEST(CellEditors, DecimalFilterActsOnTypingAndPastingNotOnProgramText) {
    EditorHost host;
    auto* edit = qobject_cast<QLineEdit*>(host.add("FLOAT").GadgetID);
    edit->setEnabled(true);
    edit->show();
    edit->setFocus();
    edit->setText(QStringLiteral("12,50"));
    EXPECT_EQ(edit->text(), QStringLiteral("12,50")) << "text set by the program is not filtered";
    edit->setCursorPosition(5);
    QTest::keyClicks(edit, QStringLiteral("9"));
    EXPECT_EQ(edit->text(), QStringLiteral("12509"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("-1.2.3a4"));
    EXPECT_EQ(edit->text(), QStringLiteral("-1.234"));
    edit->selectAll();
    edit->insert(QStringLiteral("x7.5y"));  // a paste goes through the same change signal
    emit edit->textEdited(edit->text());
    EXPECT_EQ(edit->text(), QStringLiteral("7.5"));
}

TEST(CellEditors, IntegerFieldTakesOnlyTypedDigits) {
    EditorHost host;
    auto* edit = qobject_cast<QLineEdit*>(host.add("INTEGER").GadgetID);
    edit->setEnabled(true);
    edit->show();
    QTest::keyClicks(edit, QStringLiteral("1a-2.3 4"));
    EXPECT_EQ(edit->text(), QStringLiteral("1234"));
    edit->setText(QStringLiteral("-7"));
    QTest::keyClicks(edit, QStringLiteral("5"));
    EXPECT_EQ(edit->text(), QStringLiteral("-75")) << "digits join a program-set text";
}

}  // namespace
