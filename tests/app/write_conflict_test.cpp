// Another program writes the same file: a cell both changed is never overwritten unseen; cells
// only the other changed are kept and shown.

#include <gtest/gtest.h>

#include "app/record_flow.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

namespace {

constexpr int kArtikel = 3;
constexpr int kBestand = 8;

int rowOfId(const AppFixture& app, qint64 id) {
    return rowOfKey(app.grid, RecordKey::fromInteger(id));
}

TEST(WriteConflict, TheUserDecidesWhatBecomesOfACellBothChanged) {
    enum Button { kMine = 0, kTheirs = 1, kCancel = 2, kNone = -1 };
    struct Case {
        const char* name;
        const char* other;  // what the other program does to record 2 meanwhile
        int button;         // the answer, or kNone when no question may come
        int bestandInFile;
        const char* artikelInFile;
        bool stillPending;
        const char* message;  // part of the one message expected, or nullptr
    };
    const Case cases[] = {
        {"same cell, mine is saved", "UPDATE Lager SET Bestand=99 WHERE ID=2", kMine, 7,
         "Artikel 2", false, nullptr},
        {"same cell, theirs is taken", "UPDATE Lager SET Bestand=99 WHERE ID=2", kTheirs, 99,
         "Artikel 2", false, nullptr},
        {"same cell, cancelled: mine stays to be written", "UPDATE Lager SET Bestand=99 WHERE ID=2",
         kCancel, 99, "Artikel 2", true, nullptr},
        {"another cell: both kept", "UPDATE Lager SET Artikel='Zange' WHERE ID=2", kNone, 7,
         "Zange", false, nullptr},
        {"the same value by both: no question", "UPDATE Lager SET Bestand=7 WHERE ID=2", kNone, 7,
         "Artikel 2", false, nullptr},
        {"no other change", "SELECT 1", kNone, 7, "Artikel 2", false, nullptr},
        {"record deleted", "DELETE FROM Lager WHERE ID=2", kNone, 0, "", true, "nicht gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture app(lagerRecords(5));
        ChoiceAnswer answer(c.button);
        app.clickCell(rowOfId(app, 2), kBestand);
        app.clickButton(CMD_EDIT);
        typeAndConfirm(app, QStringLiteral("7"));
        app.database.exec(QString::fromLatin1(c.other));
        app.clickCell(rowOfId(app, 4), kArtikel);  // leaves record 2: it is written
        if (c.button == kNone) {
            EXPECT_TRUE(answer.asked().empty());
        } else {
            ASSERT_EQ(answer.asked().size(), 1u);
            EXPECT_EQ(
                answer.asked()[0].buttons,
                QStringList({"&Meine Änderung speichern", "&Die andere übernehmen", "&Abbrechen"}));
            EXPECT_EQ(answer.asked()[0].defaultIndex, kCancel);
            EXPECT_TRUE(answer.asked()[0].text.contains(
                QStringLiteral("Bestand: meine Änderung '7', die andere '99'")))
                << answer.asked()[0].text.toStdString();
        }
        EXPECT_EQ(stored(app, 2, "Bestand").toInt(), c.bestandInFile);
        EXPECT_EQ(storedText(app, 2, "Artikel"), QString::fromUtf8(c.artikelInFile));
        EXPECT_EQ(app.grid.pending.hasChanges(RecordKey::fromInteger(2)), c.stillPending);
        if (c.message) {
            ASSERT_EQ(app.messages.messages().size(), 1u);
            EXPECT_TRUE(app.messages.messages()[0].second.contains(QString::fromUtf8(c.message)));
            continue;
        }
        EXPECT_TRUE(app.messages.empty());
        // The grid shows what the file holds, or the user's change still to be written.
        const int row = rowOfId(app, 2);
        EXPECT_EQ(app.control()->cellText(row, kBestand),
                  c.stillPending ? QStringLiteral("7") : QString::number(c.bestandInFile));
        EXPECT_EQ(app.control()->cellText(row, kArtikel), QString::fromUtf8(c.artikelInFile));
    }
}

}  // namespace
