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

// An editor for a column with a time of day takes the date with a time of the column's precision
// (a date alone is its midnight) and refuses a time the column could not hold rather than cut it.
TEST(DateEditor, TakesATimeOfTheColumnsPrecision) {
    struct Case {
        DateForm::Time time;
        const char* typed;
        std::optional<const char*> value;
    };
    using Time = DateForm::Time;
    const Case cases[] = {
        {Time::Minutes, "14.3.2024 9:30", "14.03.2024 09:30"},
        {Time::Minutes, " 14.03.2024 23:59 ", "14.03.2024 23:59"},
        {Time::Minutes, "14.03.2024", "14.03.2024 00:00"},
        {Time::Minutes, "14.03.2024 09:30:15", std::nullopt},
        {Time::Minutes, "14.03.2024 24:00", std::nullopt},
        {Time::Minutes, "14.03.2024 09:60", std::nullopt},
        {Time::Minutes, "14.03.2024 09:5", std::nullopt},
        {Time::Minutes, "14.03.2024 09:30 Uhr", std::nullopt},
        {Time::Minutes, "14.03.2024T09:30", std::nullopt},
        {Time::Minutes, "30.02.2024 09:30", std::nullopt},
        {Time::Seconds, "14.03.2024 09:30:15", "14.03.2024 09:30:15"},
        {Time::Seconds, "14.03.2024 09:30", "14.03.2024 09:30:00"},
        {Time::Seconds, "14.03.2024 09:30:15.5", std::nullopt},
        {Time::Seconds, "14.03.2024 09:30:60", std::nullopt},
        {Time::Seconds, "31.12.0099 10:00:00", std::nullopt},
        {Time::Seconds, "", ""},
        {Time::None, "14.03.2024 09:30", std::nullopt},
    };
    for (const Case& c : cases) {
        DateEditor editor;
        editor.setTimeShown(c.time);
        editor.field()->setText(QString::fromLatin1(c.typed));
        const std::optional<QString> expected =
            c.value ? std::optional(QString::fromLatin1(*c.value)) : std::nullopt;
        EXPECT_EQ(editor.value(), expected) << c.typed;
    }
}

// A day picked from the calendar keeps the time of day the field holds.
TEST(DateEditor, APickedDayKeepsTheTime) {
    DateEditor editor;
    editor.setTimeShown(DateForm::Time::Seconds);
    editor.setStoredDate(1710408615);  // 14.03.2024 09:30:15
    EXPECT_EQ(editor.text(), QStringLiteral("14.03.2024 09:30:15"));
    editor.setDate(QDate(2024, 12, 24));
    EXPECT_EQ(editor.text(), QStringLiteral("24.12.2024 09:30:15"));
    editor.field()->setText(QStringLiteral("kein Datum"));
    editor.setDate(QDate(2024, 12, 24));
    EXPECT_EQ(editor.text(), QStringLiteral("24.12.2024 00:00:00"));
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
