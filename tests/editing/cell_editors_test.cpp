/*
 * Checks the edit controls made for grid columns: which widget a type gets, the state it starts in
 * and what text it accepts. A small host stores a column in its grid, has the control made as a
 * child of its window and hands both to the test. Controls start hidden and disabled, so a test
 * that types must enable, show and focus its control first. Item splitting and the decimal filter
 * are also called directly, without a widget.
 */
#include "editing/cell_editors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "binding/grid_table.h"
#include "editing/date_editor.h"
#include "editing/number_editor.h"
#include "support/recorders.h"

namespace {

// A column and the editor made for it.
struct Added {
    // Refers into the host's grid, so use it before the next add, which may move the columns.
    const GridColumn& column;
    QWidget* GadgetID;
};

// The window is the parent of the controls and deletes them with itself; the list holds plain
// pointers in the order of the add calls, nullptr included.
struct EditorHost {
    QWidget window;
    GridTable grid;
    std::vector<QWidget*> editors;
    EditorHost() { window.show(); }
    Added add(const char* type, const char* typeParam = "") {
        GridColumn column;
        column.GridType = QString::fromLatin1(type);
        column.TypeParam = QString::fromLatin1(typeParam);
        column.ColName = column.GridType;
        column.kind = gridKindOf(column.GridType);
        column.actBtn = editedInDialog(column.kind);
        grid.columns.push_back(column);
        // Made from the stored column, because the local one ends with this call and a reference
        // kept to it would dangle.
        editors.push_back(
            createGridEditor(grid.columns.back(), &window, QFont(QStringLiteral("Arial"), 8)));
        return {grid.columns.back(), editors.back()};
    }
};

// All rows share one host, so a row's place in the table is its index in host.editors. The checks
// after the loop rely on that: 2 is DATE, 5 BOOLEAN, 7 EDIT1 and 9 PIC.
TEST(CellEditors, OneHiddenDisabledControlPerGridType) {
    struct Case {
        const char* type;
        const char* className;
        const char* tooltip;
        bool actBtn;
        bool cellFont;
    };
    const QString hint =
        QStringLiteral("<RET> oder Leftclick:Ende <ESC>: Abbruch der Dateneingabe");
    const Case cases[] = {
        {"STRING", "QLineEdit", "Typ: STRING;", false, true},
        {"INTEGER", "NumberLineEdit", "Typ: INTEGER ", false, true},
        {"DATE", "DateEditor", "Typ: DATE ", false, true},
        {"ENUM", "QComboBox", "Typ: ENUM ", false, true},
        {"FLOAT", "NumberLineEdit", "TYP: FLOAT ", false, true},
        {"BOOLEAN", "QComboBox", "Typ: BOOLEAN ", false, true},
        {"EDIT", "QTextEdit", "", false, false},
        {"EDIT1", "QPushButton", "Typ: mehrzeiliger Text <ESC> Abbruch der Dateneingabe", true,
         true},
        {"URL", "QPushButton", "URL auswählen", true, true},
        {"PIC", "QPushButton", "Bild auswählen", true, true},
        {"BLOB", "QPushButton", "BLOB auswählen", true, true},
    };
    EditorHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Added column = host.add(c.type);
        ASSERT_NE(column.GadgetID, nullptr);
        EXPECT_EQ(QString::fromLatin1(column.GadgetID->metaObject()->className()),
                  QString::fromLatin1(c.className));
        const QString tooltip = QString::fromUtf8(c.tooltip);
        // The key hint follows the tooltip of controls that edit in place; PIC keeps "Bild
        // auswählen" alone, and EDIT has no tooltip to extend.
        const bool withHint = !tooltip.isEmpty() && !c.actBtn;
        EXPECT_EQ(column.GadgetID->toolTip(), withHint ? tooltip + hint : tooltip);
        EXPECT_TRUE(column.GadgetID->isHidden());
        EXPECT_FALSE(column.GadgetID->isEnabled());
        EXPECT_EQ(column.GadgetID->parentWidget(), &host.window);
        if (c.cellFont) {
            EXPECT_EQ(column.GadgetID->font().pointSize(), 8);
        }
    }
    EXPECT_EQ(qobject_cast<QPushButton*>(host.editors[7])->text(), QStringLiteral("[Memo]"));
    EXPECT_EQ(qobject_cast<QPushButton*>(host.editors[9])->text(), QStringLiteral("[PIC]"));
    auto* yesNo = qobject_cast<QComboBox*>(host.editors[5]);
    ASSERT_EQ(yesNo->count(), 2);
    EXPECT_EQ(yesNo->itemText(0), QStringLiteral("JA"));
    EXPECT_EQ(yesNo->itemText(1), QStringLiteral("NEIN"));
    EXPECT_EQ(yesNo->currentIndex(), -1);
    EXPECT_FALSE(yesNo->isEditable());
    auto* date = qobject_cast<DateEditor*>(host.editors[2]);
    EXPECT_EQ(date->value(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // The calendar speaks German and its weeks begin on Monday.
    EXPECT_EQ(date->calendar()->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(date->calendar()->locale().monthName(3), QStringLiteral("März"));
}

// Two known names joined by a bar are looked up as one name and match none. The recorder is set up
// first, so it is in place when add causes the message.
TEST(CellEditors, UnknownTypeIsReportedWithoutControl) {
    MessageRecorder messages;
    EditorHost host;
    EXPECT_EQ(host.add("ENUM|STRING").GadgetID, nullptr);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0], std::make_pair(QStringLiteral("Unbekannter Spaltentyp"),
                                                     QStringLiteral("ENUM|STRING  ???")));
}

// Leading commas are skipped and blanks at the very end are cut, but blanks elsewhere stay with
// their item. Other empty places count: "a,,b" gives three items, and an empty parameter gives one
// empty item.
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

// Digits, the first point and a leading minus are kept; a comma is dropped. Each dropped character
// at or before the caret moves it back by one: "1.2.3" with caret 5 ends at 4, while "1.2.5" with
// caret 2 loses a point further right and stays. So ",5" with caret 0 gives -1.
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

// What the number editors make of typing and pasting; text the program sets stays as it is.
// Decimals keep every digit, point, comma and leading sign as it comes (whether they make a
// number is judged when the value is taken); whole numbers take a pasted text only when it is one.
TEST(CellEditors, NumberEditorsTakeTypedAndPastedNumbersOnly) {
    struct Case {
        const char* type;
        const char* start;  // set by the program, caret at its end
        const char* typed;  // typed key by key
        const char* pasted;
        const char* result;
    };
    // Typing is filtered key by key, so "--1+" leaves "-1", but a paste with a foreign character
    // is refused whole: "x7.5y" adds nothing. The text already there counts too, since "-5" pasted
    // behind "12" would put a sign in the middle.
    const Case cases[] = {
        {"FLOAT", "12,50", "", "", "12,50"},
        {"FLOAT", "12,50", "9", "", "12,509"},
        {"FLOAT", "", "1.234,56", "", "1.234,56"},
        {"FLOAT", "", "-1.2.3a4", "", "-1.2.34"},
        {"FLOAT", "", "--1+", "", "-1"},
        {"FLOAT", "", "+5", "", "+5"},
        {"FLOAT", "", "", "1.234,56", "1.234,56"},
        {"FLOAT", "", "", "1,234.56", "1,234.56"},
        {"FLOAT", "", "", " -1 234,5 ", "-1234,5"},
        {"FLOAT", "12", "", "-5", "12"},
        {"FLOAT", "7.5", "", "Akku-Bohrschrauber 18 V", "7.5"},
        {"FLOAT", "7.5", "", "x7.5y", "7.5"},
        {"FLOAT", "7.5", "", "1e5", "7.5"},
        {"INTEGER", "", "1a-2.3 4", "", "1234"},
        {"INTEGER", "-7", "5", "", "-75"},
        {"INTEGER", "12", "", "Akku-Bohrschrauber 18 V", "12"},
        {"INTEGER", "12", "", "12,5", "12"},
        {"INTEGER", "", "", " 42 ", "42"},
        {"INTEGER", "", "", "-5", "-5"},
        {"INTEGER", "", "", "1.234.567", "1234567"},
        {"INTEGER", "12abc", "", "", "12abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.start + " + " + c.typed + " + " + c.pasted);
        EditorHost host;
        auto* edit = qobject_cast<NumberLineEdit*>(host.add(c.type).GadgetID);
        ASSERT_NE(edit, nullptr);
        // The control starts disabled, and a disabled widget takes no key events.
        edit->setEnabled(true);
        edit->show();
        edit->setFocus();
        // Bypasses the typing filter, which is why "12abc" can stand in an INTEGER field.
        edit->setProgramText(QString::fromUtf8(c.start));
        // Moves the caret without selecting, so typed and pasted text is added instead of
        // replacing the start text.
        edit->end(false);
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        // Skipped when the row pastes nothing, as the clipboard may still hold an earlier row's
        // text.
        if (*c.pasted) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            edit->paste();
        }
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.result));
    }
}

// A QLineEdit cuts its text at 32767 characters by default, so this passes only if the editor was
// given a higher limit.
TEST(CellEditors, TextFieldsTakeLongTexts) {
    EditorHost host;
    auto* edit = qobject_cast<QLineEdit*>(host.add("STRING").GadgetID);
    const QString text(100000, QLatin1Char('t'));
    edit->setText(text);
    EXPECT_EQ(edit->text(), text);
}

}  // namespace
