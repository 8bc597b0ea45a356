#include "editing/date_editor.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <optional>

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
