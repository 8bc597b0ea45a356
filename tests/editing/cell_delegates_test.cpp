/*
 * Checks the delegates that createCellDelegate gives for a grid column and the editors they make.
 * A column is built from a type name, DelegateHost turns it into a delegate and an editor in a
 * shown window, and the tests inspect that widget or hand it back to the delegate's entry(), which
 * judges what it holds. Types edited in a dialog yield a delegate with a label but no widget; an
 * unknown type yields a message and no delegate.
 */
#include "editing/cell_delegates.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <QTest>
#include <memory>

#include "editing/date_editor.h"
#include "editing/grid_view.h"
#include "support/recorders.h"
#include "table/table_session.h"

namespace {

// Kind and button flag are both derived from the type name, so a test column cannot contradict
// itself: a type edited in a dialog also has its button.
GridColumn columnOf(const char* type, const char* typeParam = "") {
    GridColumn column;
    column.GridType = QString::fromLatin1(type);
    column.TypeParam = QString::fromLatin1(typeParam);
    column.ColName = column.GridType;
    column.kind = gridKindOf(column.GridType);
    column.actBtn = editedInDialog(column.kind);
    column.changeable = true;
    return column;
}

// A delegate of one column and an editor it made, as the view makes them.
struct DelegateHost {
    // Order matters: the delegate is created with the view, so the view comes first and outlives
    // it. The editor is a child of the window, which deletes it; the pointer below does not own
    // it.
    QWidget window;
    GridView view;
    std::unique_ptr<CellDelegate> delegate;
    QWidget* editor = nullptr;

    explicit DelegateHost(const GridColumn& column)
        : delegate(createCellDelegate(column, view, nullptr)) {
        window.show();
        // Stays null for an unknown type, which has no delegate, and for a dialog type, whose
        // createEditor gives no widget.
        if (delegate) editor = delegate->createEditor(&window, QStyleOptionViewItem(), {});
        if (editor) editor->show();
    }
};

TEST(CellDelegates, OneDelegatePerGridType) {
    struct Case {
        const char* type;
        const char* editorClass;  // none: edited in a dialog behind a button
        const char* tooltip;
        const char* label;
    };
    const QString hint =
        QStringLiteral("<RET> oder Leftclick:Ende <ESC>: Abbruch der Dateneingabe");
    const Case cases[] = {
        {"STRING", "QLineEdit", "Typ: STRING;", nullptr},
        {"INTEGER", "QLineEdit", "Typ: INTEGER ", nullptr},
        {"DATE", "DateEditor", "Typ: DATE ", nullptr},
        {"ENUM", "QComboBox", "Typ: ENUM ", nullptr},
        {"FLOAT", "QLineEdit", "TYP: FLOAT ", nullptr},
        {"BOOLEAN", "QComboBox", "Typ: BOOLEAN ", nullptr},
        {"EDIT", "QPlainTextEdit", "", nullptr},
        {"EDIT1", nullptr, "", "[Memo]"},
        {"URL", nullptr, "", "[URL]"},
        {"PIC", nullptr, "", "[PIC]"},
        {"BLOB", nullptr, "", "[BLOB]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DelegateHost host(columnOf(c.type));
        ASSERT_NE(host.delegate, nullptr);
        EXPECT_EQ(host.delegate->editsInCell(), c.editorClass != nullptr);
        if (!c.editorClass) {
            EXPECT_EQ(host.editor, nullptr);
            auto* content = dynamic_cast<ContentCellDelegate*>(host.delegate.get());
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(content->label(), QString::fromLatin1(c.label));
            continue;
        }
        ASSERT_NE(host.editor, nullptr);
        EXPECT_EQ(QString::fromLatin1(host.editor->metaObject()->className()),
                  QString::fromLatin1(c.editorClass));
        const QString tooltip = QString::fromUtf8(c.tooltip);
        // The hint follows the type text directly, so trailing blanks in the table count: "Typ:
        // INTEGER " gives "Typ: INTEGER <RET> oder ...". An empty entry means no tooltip at all,
        // not the hint alone.
        EXPECT_EQ(host.editor->toolTip(), tooltip.isEmpty() ? QString() : tooltip + hint);
        EXPECT_EQ(host.editor->parentWidget(), &host.window);
    }
    DelegateHost yesNo(columnOf("BOOLEAN"));
    auto* list = qobject_cast<QComboBox*>(yesNo.editor);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), QStringLiteral("JA"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("NEIN"));
    // QComboBox selects the first item added to an empty list by itself, so -1 shows that the
    // selection was cleared; otherwise a new editor would already propose JA.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_FALSE(list->isEditable());
    DelegateHost date(columnOf("DATE"));
    // The calendar speaks German and its weeks begin on Monday.
    auto* dateEditor = qobject_cast<DateEditor*>(date.editor);
    EXPECT_EQ(dateEditor->calendar()->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(dateEditor->calendar()->locale().monthName(3), QStringLiteral("März"));
}

TEST(CellDelegates, UnknownTypeIsReportedWithoutDelegate) {
    MessageRecorder messages;
    GridView view;
    // Two known names joined are still no known type: the name has to match as a whole.
    GridColumn column = columnOf("ENUM|STRING");
    EXPECT_EQ(createCellDelegate(column, view, nullptr), nullptr);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0], std::make_pair(QStringLiteral("Unbekannter Spaltentyp"),
                                                     QStringLiteral("ENUM|STRING  ???")));
}

TEST(CellDelegates, EnumItemsFromTheTypeParameter) {
    struct Case {
        const char* typeParam;
        QStringList items;
    };
    // Commas at the start are skipped and blanks at the very end are cut, but inner and trailing
    // empty items and all other blanks stay: ",,a" gives one item, "a," gives two, and "a, b  "
    // keeps the blank before b.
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
    DelegateHost host(columnOf("ENUM", "neu,gebraucht,wertlos"));
    auto* list = qobject_cast<QComboBox*>(host.editor);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentIndex(), -1);
}

// A number editor keeps every character typed or pasted, as it comes: whether the entry is a
// number is judged when it is taken, and an entry the column cannot take is refused whole.
TEST(CellDelegates, NumberEditorsKeepWhatIsTypedAndJudgeItWhenTaken) {
    struct Case {
        const char* type;
        const char* typed;  // typed key by key into the empty field
        const char* pasted;
        std::optional<const char*> entry;  // what the cell takes, or refused
    };
    // In INTEGER a point may only group thousands, so "1.234" is 1234, while a comma is refused
    // even in "1,234". FLOAT drops grouping points, blanks and a plus sign, but takes no exponent.
    const Case cases[] = {
        {"FLOAT", "1.234,56", "", "1234,56"},
        {"FLOAT", "-1.2.3a4", "", std::nullopt},
        {"FLOAT", "--1+", "", std::nullopt},
        {"FLOAT", "+5", "", "5"},
        {"FLOAT", "", " -1 234,5 ", "-1234,5"},
        {"FLOAT", "", "Akku-Bohrschrauber 18 V", std::nullopt},
        {"FLOAT", "", "1e5", std::nullopt},
        {"INTEGER", "1a-2.3 4", "", std::nullopt},
        {"INTEGER", "12,5", "", std::nullopt},
        {"INTEGER", "sieben", "", std::nullopt},
        {"INTEGER", "-7", "", "-7"},
        {"INTEGER", "1.234", "", "1234"},
        {"INTEGER", "", "1.234.567", "1234567"},
        {"INTEGER", "", " 42 ", "42"},
        {"INTEGER", "", "1,234", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string pasted(c.pasted);
        SCOPED_TRACE(std::string(c.type) + " typed '" + c.typed + "' pasted '" + pasted + "'");
        DelegateHost host(columnOf(c.type));
        auto* edit = qobject_cast<QLineEdit*>(host.editor);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        if (!pasted.empty()) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            edit->paste();
        }
        // Typed text plus pasted text is the whole content, since the paste lands at the cursor
        // behind what was typed.
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed) + QString::fromUtf8(c.pasted));
        const TypedValue entry = host.delegate->entry(edit);
        EXPECT_EQ(entry.value.has_value(), c.entry.has_value());
        if (c.entry && entry.value) {
            EXPECT_EQ(*entry.value, QString::fromUtf8(*c.entry));
        }
    }
}

TEST(CellDelegates, TextFieldsTakeLongTexts) {
    DelegateHost host(columnOf("STRING"));
    auto* edit = qobject_cast<QLineEdit*>(host.editor);
    // QLineEdit cuts text at 32767 characters by default, so 100000 only survive if the delegate
    // raised that limit.
    const QString text(100000, QLatin1Char('t'));
    edit->setText(text);
    EXPECT_EQ(edit->text(), text);
    EXPECT_EQ(host.delegate->entry(edit).value, text);
}

}  // namespace
