/*
 * Calls the text and the picture dialog for the middle row while the session's content buffers
 * belong to another record or to none, and expects one message and no window. What decides is
 * contentKey, which names the record the buffers were loaded for. The second test asks
 * contentLoadedFor directly, with the loaded row, its neighbour and no key.
 */
#include <QApplication>

#include "dialogs/dialog_closing.h"
#include "dialogs/dialog_fixture.h"
#include "dialogs/picture_content_dialog.h"
#include "dialogs/text_content_dialog.h"
#include "support/recorders.h"

namespace {

using ContentDialog = void (*)(TableSession&, GridView&, const RecordKey&, int);

class ContentRefusalTest : public DialogGridTest {};

// After a failed save the buffers still hold the previous row's contents: editing them here would
// put them into this row.
TEST_F(ContentRefusalTest, ContentOfAnotherRecordIsNotOpened) {
    const std::pair<ContentDialog, int> dialogs[] = {{textContentDialog, kTextColumn},
                                                     {pictureContentDialog, kPictureColumn}};
    for (const auto& [dialog, col] : dialogs) {
        SCOPED_TRACE(col);
        // The middle row is record 12, so 11 is the row above it; the empty optional means that no
        // record's contents are loaded.
        for (const std::optional<RecordKey>& key :
             {std::optional<RecordKey>(RecordKey::fromInteger(11)), std::optional<RecordKey>()}) {
            grid.contentKey = key;
            content(col) = QByteArray("fremd");
            openCell(col);
            MessageRecorder messages;
            // Should a dialog open after all, its loop would hold up the call below; after two
            // seconds this fails the test and asks the dialog to close.
            DialogWatchdog watchdog(2000);
            dialog(grid, view, rowKey(), col);
            EXPECT_EQ(openDialogWindow(), nullptr);
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.messages()[0].first, QStringLiteral("Inhalt nicht geladen"));
            EXPECT_EQ(messages.messages()[0].second,
                      QStringLiteral("Die Änderungen der vorigen Zeile sind noch nicht "
                                     "gespeichert. Der Inhalt dieser Zeile kann erst danach "
                                     "bearbeitet werden."));
            EXPECT_EQ(content(col), QByteArray("fremd"));
            EXPECT_TRUE(view.gridControl->isEnabled());
            EXPECT_FALSE(view.editorShown);
            EXPECT_TRUE(mainWindow()->isEnabled());
        }
    }
}

TEST_F(ContentRefusalTest, ContentOfThisRecordIsLoaded) {
    EXPECT_TRUE(contentLoadedFor(grid, rowKey()));
    // Row 2 holds record 13, while the fixture loaded 12.
    EXPECT_FALSE(contentLoadedFor(grid, recordKeyOfRow(grid, kRow + 1)));
    grid.contentKey.reset();
    EXPECT_FALSE(contentLoadedFor(grid, rowKey()));
}

}  // namespace
