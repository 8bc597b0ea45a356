#include "editing/date_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <optional>
#include <vector>

namespace {

// A stored date shows as its day, within the editor's years 100 to 9999; anything else shows an
// empty field.
TEST(DateEditor, ShowsTheDayOfAStoredDate) {
    struct Case {
        qint64 stored;
        const char* shown;
    };
    const Case cases[] = {
        {-1, ""},           {-2, "31.12.1969"},        {-86401, "30.12.1969"},
        {0, "01.01.1970"},  {951782400, "29.02.2000"}, {-59011459200, "01.01.0100"},
        {-59011545600, ""}, {-62135596800, ""},        {253402300799, "31.12.9999"},
        {253402300800, ""},
    };
    DateEditor editor;
    for (const Case& c : cases) {
        editor.setStoredDate(951782400);
        editor.setStoredDate(c.stored);
        EXPECT_EQ(editor.value(), QString::fromLatin1(c.shown)) << c.stored;
    }
}

// What the field holds goes into the cell as it stands, or not at all when it is no day of the
// editor's years.
TEST(DateEditor, TakesOnlyDaysThatExist) {
    struct Case {
        const char* typed;
        std::optional<const char*> value;
    };
    const Case cases[] = {
        {"29.02.2000", "29.02.2000"},
        {"29.02.1900", std::nullopt},
        {"31.04.2021", std::nullopt},
        {"01.01.0100", "01.01.0100"},
        {"31.12.0099", std::nullopt},
        {"31.12.9999", "31.12.9999"},
        {"", ""},
    };
    DateEditor editor;
    for (const Case& c : cases) {
        editor.field()->setText(QString::fromLatin1(c.typed));
        const std::optional<QString> value = editor.value();
        const std::optional<QString> expected =
            c.value ? std::optional(QString::fromLatin1(*c.value)) : std::nullopt;
        EXPECT_EQ(value, expected) << c.typed;
    }
}

}  // namespace

namespace {

// The calendar opens from the field by F4 or Alt+Down on the field's day, the arrows move the
// day, Return takes it into the field and Escape closes it without a change; either way the field
// has the focus again.
TEST(DateEditor, CalendarByKeyboard) {
    struct Case {
        const char* name;
        Qt::Key open;
        Qt::KeyboardModifiers openModifiers;
        std::vector<Qt::Key> keys;  // the last one closes the calendar
        const char* field;
    };
    const Case cases[] = {
        {"F4, right, down, Return",
         Qt::Key_F4,
         Qt::NoModifier,
         {Qt::Key_Right, Qt::Key_Down, Qt::Key_Return},
         "23.03.2021"},
        {"Alt+Down, up, Return",
         Qt::Key_Down,
         Qt::AltModifier,
         {Qt::Key_Up, Qt::Key_Return},
         "08.03.2021"},
        {"F4, left, Escape",
         Qt::Key_F4,
         Qt::NoModifier,
         {Qt::Key_Left, Qt::Key_Escape},
         "15.3.2021"},
    };
    QWidget window;
    auto* editor = new DateEditor(&window);
    editor->setGeometry(10, 10, 200, 24);
    window.resize(300, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->field()->setText(QStringLiteral("15.3.2021"));
        editor->field()->setFocus();
        QTest::keyClick(editor->field(), c.open, c.openModifiers);
        ASSERT_TRUE(editor->calendar()->isVisible());
        EXPECT_EQ(editor->calendar()->selectedDate(), QDate(2021, 3, 15));
        for (const Qt::Key key : c.keys) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus && editor->calendar()->isAncestorOf(focus));
            QTest::keyClick(focus, key);
        }
        EXPECT_FALSE(editor->calendar()->isVisible());
        EXPECT_EQ(editor->text(), QString::fromLatin1(c.field));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::focusWidget() == editor->field(); }));
    }
}

}  // namespace
