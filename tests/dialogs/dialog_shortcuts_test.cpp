/*
 * Presses keyboard shortcuts in the text, picture and web address dialogs and checks which event
 * each one posts. The tables pair a key with the event it must give; expectKeys() runs a table
 * through press(), which sends the key and takes the event from the queue. The table tests leave
 * those events unanswered, so their dialog stays open and unchanged down to the last row. The last
 * two tests go further: one answers the events itself to follow a text through undo, load, restore
 * and take-over, the other lets the dialog run its own loop and ends it with Escape.
 */
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <span>

#include "dialogs/dialog_fixture.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/picture_content_dialog.h"
#include "dialogs/text_content_dialog.h"
#include "dialogs/web_address_dialog.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_window.h"
#include "support/recorders.h"

namespace {

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    EventKind kind;
    int command;  // of a command event
};

// Shared by the text and the picture dialog. The -1 in the Escape row is a filler: expectKeys()
// compares the number for command events only.
const KeyCase kContentKeys[] = {
    {"Strg+S", Qt::Key_S, Qt::ControlModifier, EventKind::Command, CMD_TAKE_OVER},
    {"Strg+Z", Qt::Key_Z, Qt::ControlModifier, EventKind::Command, CMD_RESTORE},
    {"Strg+O", Qt::Key_O, Qt::ControlModifier, EventKind::Command, CMD_LOAD_FILE},
    {"Esc", Qt::Key_Escape, Qt::NoModifier, EventKind::CloseRequest, -1},
};

const KeyCase kWebKeys[] = {
    {"Strg+S", Qt::Key_S, Qt::ControlModifier, EventKind::Command, CMD_TAKE_OVER},
    {"Alt+Links", Qt::Key_Left, Qt::AltModifier, EventKind::Command, CMD_BACK},
    {"Alt+Rechts", Qt::Key_Right, Qt::AltModifier, EventKind::Command, CMD_FORWARD},
    {"Esc", Qt::Key_Escape, Qt::NoModifier, EventKind::CloseRequest, -1},
};

class DialogShortcutTest : public DialogGridTest {
  protected:
    // Qt matches a window's shortcuts only while that window is active, so this has to come before
    // the first key.
    static void activate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // The one event a key posts, or none. The key goes where the window's focus is, as typed keys
    // do, so that a control that keeps a key for itself is seen to keep it.
    static std::optional<Event> press(QWidget* window, Qt::Key key,
                                      Qt::KeyboardModifiers modifiers) {
        // An event left over from opening the dialog or from typing would otherwise be taken for
        // the one this key posts.
        clearEvents();
        QWidget* focus = window->focusWidget();
        // Without a focus widget the key goes to the window itself.
        QTest::keyClick(focus ? focus : window, key, modifiers);
        std::optional<Event> event = takeEvent();
        EXPECT_FALSE(takeEvent()) << "one event per key";
        return event;
    }

    // Each key posts what its toolbar button posts (Escape what the close box posts), with the
    // dialog window as source, so that the dialog's own loop answers it.
    static void expectKeys(QWidget* window, std::span<const KeyCase> cases) {
        activate(window);
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::optional<Event> event = press(window, c.key, c.modifiers);
            ASSERT_TRUE(event);
            EXPECT_EQ(event->kind, c.kind);
            EXPECT_EQ(event->source, window);
            if (c.kind == EventKind::Command) {
                EXPECT_EQ(event->command, c.command);
            }
        }
        clearEvents();
    }
};

TEST_F(DialogShortcutTest, TextDialogKeysPostItsCommands) {
    openCell(kTextColumn);
    // Stored before the dialog is built, because the dialog takes its text from the column when it
    // opens.
    content(kTextColumn) = textToBuffer(QStringLiteral("abc"));
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    // With the focus in the editor the keys pass through it first, which gives the check on the
    // unchanged text below its meaning.
    ASSERT_EQ(dialog.window()->focusWidget(), static_cast<QWidget*>(dialog.editor()));
    expectKeys(dialog.window(), kContentKeys);
    EXPECT_EQ(dialog.editorText(), QStringLiteral("abc")) << "no key reached the text";
}

TEST_F(DialogShortcutTest, PictureDialogKeysPostItsCommands) {
    openCell(kPictureColumn);
    PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
    expectKeys(dialog.window(), kContentKeys);
}

TEST_F(DialogShortcutTest, WebDialogKeysPostItsCommands) {
    openCell(kUrlColumn);
    WebAddressDialog dialog(grid, view, rowKey(), kUrlColumn);
    ASSERT_EQ(dialog.window()->focusWidget(), static_cast<QWidget*>(dialog.addressField()));
    expectKeys(dialog.window(), kWebKeys);
}

// Ctrl+Z undoes typing first; once the editor has nothing left to undo, it restores the stored
// text, which also takes back a loaded file.
TEST_F(DialogShortcutTest, TextDialogCtrlZUndoesTypingBeforeItRestores) {
    openCell(kTextColumn);
    content(kTextColumn) = textToBuffer(QStringLiteral("alt"));
    QTemporaryDir dir;
    OpenFileAnswer answer(writeFile(dir, "neu.txt", QByteArray("neu")));
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    QWidget* window = dialog.window();
    activate(window);
    // No dialog loop runs in this test, so the event is answered here. A key the editor keeps for
    // itself posts nothing, and then there is nothing to answer.
    const auto pressAndAnswer = [&](Qt::Key key) -> std::optional<Event> {
        std::optional<Event> event = press(window, key, Qt::ControlModifier);
        if (event) dialog.answer(*event);
        return event;
    };

    // The cursor stands at the start of the text, so typing "x" gives "xalt".
    QTest::keyClicks(dialog.editor(), QStringLiteral("x"));
    ASSERT_EQ(dialog.editorText(), QStringLiteral("xalt"));
    EXPECT_FALSE(pressAndAnswer(Qt::Key_Z)) << "the editor's own undo";
    EXPECT_EQ(dialog.editorText(), QStringLiteral("alt"));

    EXPECT_TRUE(pressAndAnswer(Qt::Key_O));
    EXPECT_EQ(dialog.editorText(), QStringLiteral("neu\n"));
    // Loading leaves the editor without an undo step, so unlike the first Ctrl+Z this one is
    // posted as a command.
    const std::optional<Event> restore = pressAndAnswer(Qt::Key_Z);
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->command, CMD_RESTORE);
    EXPECT_EQ(dialog.editorText(), QStringLiteral("alt"));

    // The take-over ends the dialog and must write the text as typed, "yalt", not the restored
    // "alt".
    QTest::keyClicks(dialog.editor(), QStringLiteral("y"));
    EXPECT_TRUE(pressAndAnswer(Qt::Key_S));
    EXPECT_FALSE(dialog.isOpen());
    ASSERT_TRUE(content(kTextColumn));
    EXPECT_EQ(bufferToText(*content(kTextColumn)), QStringLiteral("yalt"));
    EXPECT_EQ(cell(kTextColumn), QStringLiteral("[TXT]"));
    expectGridHandedBack();
}

TEST_F(DialogShortcutTest, EscapeEndsTheDialogsOwnLoopAsTheCloseBoxDoes) {
    openCell(kPictureColumn);
    // These bytes are no picture, which must not hinder closing; they come out unchanged because
    // closing stores nothing.
    const QByteArray stored("keine Bilddaten");
    content(kPictureColumn) = stored;
    view.gridControl->setCellValue(kRow, kPictureColumn, QStringLiteral("[PIC]"));
    DialogWatchdog watchdog;
    // Set up before the call below, which returns only when the dialog's loop has ended; the
    // callback runs inside that loop.
    whileDialogRuns([](QWidget* dialog) {
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    pictureContentDialog(grid, view, rowKey(), kPictureColumn);
    EXPECT_EQ(openDialogWindow(), nullptr);
    EXPECT_EQ(content(kPictureColumn), stored);
    EXPECT_EQ(cell(kPictureColumn), QStringLiteral("[PIC]"));
    expectGridHandedBack();
}

}  // namespace
