/*
 * Checks three things that build on each other: the conversion between text and stored bytes, the
 * reading of a text file, and the dialog that edits the text held by a grid cell. Most dialog
 * tests run no event loop. They put content into the cell, construct a TextContentDialog on it,
 * hand events straight to answer(), and then look at the content, the cell's caption and the main
 * window. answer() returns true while the dialog stays open and false once it has ended. The tests
 * that call textContentDialog instead run the real loop and steer it from a callback installed
 * beforehand.
 */
#include "dialogs/text_content_dialog.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <optional>
#include <vector>

#include "dialogs/content_files.h"
#include "dialogs/dialog_fixture.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_window.h"
#include "support/recorders.h"

namespace {

// A text and its stored form. The round trip checks both directions, the reading test below only
// the way from bytes to text, because several byte forms there give the same text.
struct EncodingCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

// The stored form is UTF-16, low byte first, closed by one zero unit. "Ω" is U+03A9 and becomes A9
// 03; the emoji U+1F600 is the pair D83D DE00 and becomes 3D D8 00 DE. An empty text still takes
// two bytes, the zero unit alone. Line ends pass through as they are, so CR LF and LF stay
// distinct.
TEST(TextEncodingTest, RoundTripsThroughTheStoredBytes) {
    const std::vector<EncodingCase> cases = {
        {"abc", QStringLiteral("abc"), bytesOf({0x61, 0, 0x62, 0, 0x63, 0, 0, 0})},
        {"empty", QString(), bytesOf({0, 0})},
        {"umlauts", QStringLiteral("Grüße"),
         bytesOf({0x47, 0, 0x72, 0, 0xFC, 0, 0xDF, 0, 0x65, 0, 0, 0})},
        {"high byte first unit", QStringLiteral("Ω€"), bytesOf({0xA9, 0x03, 0xAC, 0x20, 0, 0})},
        {"emoji as surrogate pair", QStringLiteral("😀"), bytesOf({0x3D, 0xD8, 0x00, 0xDE, 0, 0})},
        {"CR LF kept", QStringLiteral("a\r\nb"),
         bytesOf({0x61, 0, 0x0D, 0, 0x0A, 0, 0x62, 0, 0, 0})},
        {"LF kept", QStringLiteral("a\nb"), bytesOf({0x61, 0, 0x0A, 0, 0x62, 0, 0, 0})},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textToBuffer(c.text), c.bytes);
        EXPECT_EQ(bufferToText(c.bytes), c.text);
    }
}

// Reading accepts more than writing produces. The end is a whole 16-bit unit of zero or the last
// complete unit: 61 00 62 gives "a" because the single 62 is half a unit, while 00 01 is U+0100
// and not an end, although its low byte is zero.
TEST(TextEncodingTest, ReadsUpToTheFirstZeroUnitOrTheBufferEnd) {
    const std::vector<EncodingCase> cases = {
        {"no zero unit", QStringLiteral("ab"), bytesOf({0x61, 0, 0x62, 0})},
        {"odd last byte not read", QStringLiteral("a"), bytesOf({0x61, 0, 0x62})},
        {"odd byte after zero unit", QStringLiteral("ab"), bytesOf({0x61, 0, 0x62, 0, 0, 0, 0x63})},
        {"stops at first zero unit", QStringLiteral("a"), bytesOf({0x61, 0, 0, 0, 0x62, 0, 0, 0})},
        {"a zero low byte alone is no end", QStringLiteral("\u0100"), bytesOf({0, 0x01, 0, 0})},
        {"single byte", QString(), bytesOf({0x61})},
        {"empty buffer", QString(), QByteArray()},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes of exactly this size on the heap, so that a read past them is caught.
        const auto storage = std::make_unique<char[]>(static_cast<std::size_t>(c.bytes.size()));
        std::copy(c.bytes.begin(), c.bytes.end(), storage.get());
        // fromRawData does not copy, so the function works on the heap block itself. A QByteArray
        // owning its data keeps a zero byte behind it, which would hide a read past the end.
        EXPECT_EQ(bufferToText(QByteArray::fromRawData(storage.get(), c.bytes.size())), c.text);
    }
}

// The recorder lives as long as the test, so a test can check at its end that no message was shown
// on the way, or look at the one that was.
class TextFileTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    MessageRecorder messages;
};

TEST_F(TextFileTest, ReadsTheChosenFile) {
    // 84 cannot begin a UTF-8 sequence, so the whole file counts as Windows-1252, although DF 93
    // by itself would be valid UTF-8. 84, DF and 93 then read as „, ß and “. The CR LF becomes a
    // single line feed, and the last line gets one although the file has none.
    const QString path = writeFile(dir, "a.txt", QByteArray("zwei\r\nZeilen \x84gro\xDF\x93"));
    OpenFileAnswer answer(path);
    EXPECT_EQ(readTextFile(), QStringLiteral("zwei\nZeilen „groß“\n"));
    EXPECT_EQ(answer.asked(), 1);
    EXPECT_EQ(answer.lastFilter(), QStringLiteral("Text Dateien|*.TXT;*.CSV;*.qz"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(TextFileTest, NothingReadGivesAnEmptyTextWithoutMessage) {
    const QString empty = writeFile(dir, "empty.txt", QByteArray());
    // Four ways to end up with nothing: no path chosen, a file without bytes, a path that does not
    // exist, and a directory in place of a file. The caller cannot tell them apart by the result,
    // which is an empty text each time.
    for (const QString& path : {QString(), empty, dir.filePath("missing.txt"), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        OpenFileAnswer answer(path);
        EXPECT_EQ(readTextFile(), QString());
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(TextFileTest, AFileTooLargeToEditIsRefusedWithAMessage) {
    // Sparse: no disk space and no reading, the size alone refuses it.
    const QString path = dir.filePath("huge.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit: 32 * 1024 * 1024 is 33,554,432, so the file has 33,554,433 bytes.
    ASSERT_TRUE(file.resize(32 * 1024 * 1024 + 1));
    file.close();
    // With a path given, no file has to be chosen, so no OpenFileAnswer is set up here.
    EXPECT_EQ(readTextFile(path), QString());
    // Has to be an ASSERT, since the lines below index the first message.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].first, QStringLiteral("Datei zu groß"));
    EXPECT_TRUE(messages.messages()[0].second.contains(path));
    // This is the limit with German digit grouping. The file itself is one byte larger, so the
    // number cannot be mistaken for its size.
    EXPECT_TRUE(messages.messages()[0].second.contains(QStringLiteral("33.554.432 Bytes")));
}

class TextDialogTest : public DialogGridTest {
  protected:
    void SetUp() override {
        DialogGridTest::SetUp();
        openCell(kTextColumn);
    }
    // Sets both halves of a filled text cell: the bytes that the dialog edits and the caption that
    // the grid shows for them. Tests compare both after a take-over, so they have to agree
    // beforehand. A cell without content is a different state from one that holds an empty text.
    void store(const QString& text) {
        content(kTextColumn) = textToBuffer(text);
        view.gridControl->setCellValue(kRow, kTextColumn, QStringLiteral("[TXT]"));
    }
    // The source has to be the dialog's own window, because answer() passes over events that come
    // from another one.
    static Event command(const TextContentDialog& dialog, int number) {
        return {EventKind::Command, number, dialog.window(), {}};
    }
};

TEST_F(TextDialogTest, OpensOverTheDisabledMainWindow) {
    store(QStringLiteral("abc"));
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    EventWindow* window = dialog.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Editor"));
    EXPECT_EQ(window->size(), QSize(800, 500));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // The dialog blocks the main window by disabling it. Its own window and the editor are checked
    // as well, since they must not be disabled along with it.
    EXPECT_FALSE(mainWindow()->isEnabled());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(dialog.editor()->isEnabled());
    EXPECT_EQ(dialog.editor()->toPlainText(), QStringLiteral("abc"));

    auto* toolbar = controlOf<QToolBar>(window, DIALOG_TOOLBAR);
    ASSERT_NE(toolbar, nullptr);
    const QList<QAction*> buttons = toolbar->actions();
    ASSERT_EQ(buttons.size(), 3);
    // In the order of the toolbar. Each action carries its command number in data(), the same
    // number a Command event brings to answer().
    const std::pair<int, QString> expected[] = {
        {CMD_TAKE_OVER, QStringLiteral("angezeigten Text übernehmen; Ende Eingabe (Strg+S)")},
        {CMD_RESTORE, QStringLiteral("den ursprünglich gespeicherten Text wiederherstellen; Ende "
                                     "Eingabe (Strg+Z)")},
        {CMD_LOAD_FILE, QStringLiteral("Neue Textdatei einlesen (Strg+O)")},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->data().toInt(), expected[i].first);
        EXPECT_EQ(buttons[i]->toolTip(), expected[i].second);
        EXPECT_FALSE(buttons[i]->icon().isNull());
    }
}

TEST_F(TextDialogTest, TakeOverStoresTheExactBytesAndEnds) {
    content(kTextColumn) = bytesOf({0x61, 0, 0x62, 0, 0x63, 0, 0, 0});
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    // Ending the dialog destroys its window while the dialog object is still in scope. The
    // QPointer turns null at that moment, where a plain pointer would dangle.
    QPointer<QWidget> window = dialog.window();
    EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    EXPECT_EQ(content(kTextColumn), bytesOf({0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
    // Unlike store(), this test sets only the bytes beforehand, yet the caption has to be there
    // after the take-over.
    EXPECT_EQ(cell(kTextColumn), QStringLiteral("[TXT]"));
    EXPECT_TRUE(window.isNull());
    expectGridHandedBack();
}

// Stored bytes that no take-over of a typed text would give (another program wrote them) stay
// byte for byte when taken over unchanged, also after a restore: no change is noted, nothing is
// written when the record is left.
TEST_F(TextDialogTest, AnUnchangedTakeOverKeepsTheStoredBytes) {
    struct Case {
        const char* name;
        QByteArray stored;
        bool restoreFirst;  // typed over, then the stored text restored
    };
    // Encoding the shown text again would alter these bytes. 41 00 42 reads as "A" and would come
    // back as 41 00 00 00; the text without a closing unit would gain two bytes; what follows a
    // zero unit would be lost.
    const Case cases[] = {
        {"odd length", bytesOf({0x41, 0x00, 0x42}), false},
        {"no closing zero unit", bytesOf({0x48, 0, 0x61, 0, 0x6C, 0, 0x6C, 0, 0x6F, 0}), false},
        {"lone high surrogate", bytesOf({0x41, 0, 0x3D, 0xD8, 0x42, 0, 0, 0}), false},
        {"lone low surrogate", bytesOf({0x00, 0xDE, 0, 0}), false},
        {"bytes after the zero unit", bytesOf({0x41, 0, 0, 0, 0x42, 0, 0, 0}), false},
        {"one byte, no text", bytesOf({0x41}), false},
        {"odd length, restored", bytesOf({0x41, 0x00, 0x42}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass ended its dialog and handed the grid back, so the cell has to be
        // opened again.
        openCell(kTextColumn);
        content(kTextColumn) = c.stored;
        view.gridControl->setCellValue(kRow, kTextColumn, QStringLiteral("[TXT]"));
        TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
        // Restoring has to bring back the unchanged state as well as the text. Otherwise the
        // take-over that follows would encode the text anew.
        if (c.restoreFirst) {
            dialog.editor()->setPlainText(QStringLiteral("getippt"));
            ASSERT_TRUE(dialog.answer(command(dialog, CMD_RESTORE)));
        }
        // Ends the dialog even for the single byte, which reads as no text. An empty editor
        // normally clears the cell and keeps the dialog open, so "unchanged" has to take
        // precedence over "empty".
        EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
        EXPECT_EQ(content(kTextColumn), c.stored);
        // The grid is shared by all passes, so a change or undo step left by one case would also
        // show up in the following ones.
        EXPECT_FALSE(grid.pending.hasChanges(rowKey()));
        EXPECT_FALSE(grid.history.canUndo());
        expectGridHandedBack();
    }
}

// Closing a dialog on such bytes asks nothing: the text is as it came.
TEST_F(TextDialogTest, ClosingUnchangedOddBytesAsksNothing) {
    // Combines a lone high surrogate with an odd length, so a comparison of the stored bytes with
    // newly encoded text would see a difference where the user made none.
    content(kTextColumn) = bytesOf({0x41, 0, 0x3D, 0xD8, 0x42});
    // "Nein" would keep the dialog open, so an unexpected question fails the test twice: by the
    // return value and by the list of questions.
    QuestionAnswer questions(Answer::No);
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    EXPECT_FALSE(dialog.answer({EventKind::CloseRequest, -1, dialog.window(), {}}));
    EXPECT_TRUE(questions.asked().empty());
}

TEST_F(TextDialogTest, TakeOverKeepsWhatTheUserTyped) {
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    // No-break space, tab, emoji and a line break as typed into the editor.
    const QString typed = QStringLiteral("1\u00A0kg\tÄpfel 😀\nzweite Zeile");
    dialog.editor()->setPlainText(typed);
    EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    ASSERT_TRUE(content(kTextColumn));
    EXPECT_EQ(bufferToText(*content(kTextColumn)), typed);
}

TEST_F(TextDialogTest, ReturnInTheEditorStartsANewLine) {
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    QTest::keyClicks(dialog.editor(), QStringLiteral("ab"));
    QTest::keyClick(dialog.editor(), Qt::Key_Return);
    QTest::keyClicks(dialog.editor(), QStringLiteral("c"));
    EXPECT_EQ(dialog.editorText(), QStringLiteral("ab\nc"));
    // Return must not be turned into a command as well; it belongs to the editor alone.
    EXPECT_FALSE(pollEvent());
}

// Taking over an empty text removes the content altogether instead of storing a lone zero unit,
// and removes the caption with it. It is the one take-over here that returns true, so the main
// window stays disabled.
TEST_F(TextDialogTest, EmptyTakeOverClearsAndStaysOpen) {
    store(QStringLiteral("alt"));
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    dialog.editor()->clear();
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    EXPECT_FALSE(content(kTextColumn));
    EXPECT_EQ(cell(kTextColumn), QString());
    EXPECT_FALSE(mainWindow()->isEnabled());

    // The empty editor now agrees with the cleared cell. Closing ends the dialog and does not
    // bring the earlier "alt" back.
    EXPECT_FALSE(dialog.answer({EventKind::CloseRequest, -1, dialog.window(), {}}));
    EXPECT_FALSE(content(kTextColumn));
    EXPECT_EQ(cell(kTextColumn), QString());
    expectGridHandedBack();
}

TEST_F(TextDialogTest, AfterAnEmptyTakeOverRestoreOrNewTextCanBeTakenOver) {
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "new text");
        store(QStringLiteral("alt"));
        TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
        dialog.editor()->clear();
        ASSERT_TRUE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
        if (restore) {
            // The cell's content is already gone at this point, so the text has to come from what
            // the dialog kept when it opened.
            EXPECT_TRUE(dialog.answer(command(dialog, CMD_RESTORE)));
            EXPECT_EQ(dialog.editor()->toPlainText(), QStringLiteral("alt"));
        } else {
            dialog.editor()->setPlainText(QStringLiteral("neu"));
        }
        // "alt" equals the text at opening but no longer what the cell holds. It has to be written
        // again, so "unchanged" cannot be judged by the opening text alone.
        EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
        ASSERT_TRUE(content(kTextColumn));
        EXPECT_EQ(bufferToText(*content(kTextColumn)),
                  restore ? QStringLiteral("alt") : QStringLiteral("neu"));
        EXPECT_EQ(cell(kTextColumn), QStringLiteral("[TXT]"));
    }
}

TEST_F(TextDialogTest, RestoreWithoutContentEmptiesTheEditor) {
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    EXPECT_EQ(dialog.editor()->toPlainText(), QString());
    dialog.editor()->setPlainText(QStringLiteral("getippt"));
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_RESTORE)));
    EXPECT_EQ(dialog.editor()->toPlainText(), QString());
    // Restoring acts on the editor only. The cell has no content before or after it.
    EXPECT_FALSE(content(kTextColumn));
}

// Escape and the close box ask before changes are discarded: "Ja" closes and leaves the cell and
// its content as they were, "Nein" keeps the dialog with the text. A text as stored closes at once.
TEST_F(TextDialogTest, ClosingAsksBeforeChangesAreDiscarded) {
    enum class Close { Escape, CloseBox };
    struct Case {
        const char* name;
        Close close;
        const char* shown;             // the editor's text when closing; the stored text is "alt"
        std::optional<Answer> answer;  // none: nothing is asked
    };
    const Case cases[] = {
        {"unchanged, Escape", Close::Escape, "alt", std::nullopt},
        {"unchanged, close box", Close::CloseBox, "alt", std::nullopt},
        {"changed, Escape, Ja", Close::Escape, "verworfen", Answer::Yes},
        {"changed, Escape, Nein", Close::Escape, "behalten", Answer::No},
        {"changed, close box, Ja", Close::CloseBox, "verworfen", Answer::Yes},
        {"changed, close box, Nein", Close::CloseBox, "behalten", Answer::No},
        {"emptied, Escape, Nein", Close::Escape, "", Answer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openCell(kTextColumn);
        store(QStringLiteral("alt"));
        // A copy, so that the comparison at the end does not depend on what the dialog does to the
        // cell's own buffer.
        const ContentBuffer before = *content(kTextColumn);
        // Where no question is expected, "Nein" is set all the same: an unexpected question would
        // keep the dialog open and fail the check of the return value too.
        QuestionAnswer questions(c.answer.value_or(Answer::No));
        TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
        // The text is set anew in the unchanged cases too: putting in the same text must not count
        // as a change.
        dialog.editor()->setPlainText(QString::fromUtf8(c.shown));
        dialog.window()->activateWindow();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog.window(); }, 5000));
        // Drops whatever opening and activating the window have queued, so that the next event
        // taken is the one caused by Escape or the close box.
        clearEvents();
        // Neither way closes the window directly. Both only queue a CloseRequest, and answer()
        // decides what becomes of it.
        if (c.close == Close::Escape) {
            QTest::keyClick(dialog.editor(), Qt::Key_Escape);
        } else {
            dialog.window()->close();
        }
        const std::optional<Event> request = takeEvent();
        ASSERT_TRUE(request && request->kind == EventKind::CloseRequest);
        // An empty optional does not equal Answer::No, so the cases without a question are
        // expected to close.
        const bool stays = c.answer == Answer::No;
        EXPECT_EQ(dialog.answer(*request), stays);

        ASSERT_EQ(questions.asked().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            const QuestionAnswer::Question& question = questions.asked()[0];
            EXPECT_EQ(question.title, QStringLiteral("Änderungen verwerfen?"));
            EXPECT_EQ(question.text, QStringLiteral("Änderungen verwerfen?"));
            EXPECT_FALSE(question.offerCancel);
            // With "Nein" as the default, confirming the question without reading it keeps the
            // text.
            EXPECT_EQ(question.defaultAnswer, Answer::No);
        }
        EXPECT_EQ(content(kTextColumn), before);
        EXPECT_EQ(cell(kTextColumn), QStringLiteral("[TXT]"));
        if (stays) {
            EXPECT_TRUE(dialog.window()->isVisible());
            EXPECT_EQ(dialog.editorText(), QString::fromUtf8(c.shown));
            EXPECT_FALSE(mainWindow()->isEnabled());
            // Asked again, "Ja" ends it.
            questions.setAnswer(Answer::Yes);
            // The same event can be handed over again, because the refused request left nothing
            // behind in the dialog.
            EXPECT_FALSE(dialog.answer(*request));
            EXPECT_EQ(content(kTextColumn), before);
        }
        expectGridHandedBack();
    }
}

TEST_F(TextDialogTest, IgnoresEventsOfOtherWindows) {
    store(QStringLiteral("alt"));
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    // Makes a wrongly accepted command visible: taking over the empty editor would remove the
    // content that is checked at the end.
    dialog.editor()->clear();
    EXPECT_TRUE(dialog.answer({EventKind::Command, CMD_TAKE_OVER, nullptr, {}}));
    EXPECT_TRUE(dialog.answer({EventKind::CloseRequest, -1, mainWindow(), {}}));
    EXPECT_TRUE(content(kTextColumn));
}

TEST_F(TextDialogTest, LoadingAFileReplacesTheTextOnlyWhenSomethingWasRead) {
    QTemporaryDir dir;
    const QString text = writeFile(dir, "a.txt", QByteArray("a\r\nb"));
    const QString empty = writeFile(dir, "empty.txt", QByteArray());
    const QString lineFeed = writeFile(dir, "lf.txt", QByteArray("\n"));
    MessageRecorder messages;
    // The file with a single line feed marks the border: its text "\n" counts as read and replaces
    // the old one, whereas an empty result leaves "vorher" in place.
    const std::pair<QString, QString> cases[] = {
        {text, QStringLiteral("a\nb\n")},
        {empty, QStringLiteral("vorher")},
        {QString(), QStringLiteral("vorher")},
        {dir.filePath("missing.txt"), QStringLiteral("vorher")},
        {lineFeed, QStringLiteral("\n")},
    };
    for (const auto& [path, shown] : cases) {
        SCOPED_TRACE(path.toStdString());
        TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
        dialog.editor()->setPlainText(QStringLiteral("vorher"));
        // Made anew for each path, so the count of one covers this pass alone.
        OpenFileAnswer answer(path);
        EXPECT_TRUE(dialog.answer(command(dialog, CMD_LOAD_FILE)));
        EXPECT_EQ(answer.asked(), 1);
        EXPECT_EQ(dialog.editorText(), shown);
        EXPECT_EQ(dialog.editor()->findChildren<QTextDocument*>().size(), 1)
            << "a replaced text is freed";
        // A loaded text stays in the editor until it is taken over. The dialog of each pass is
        // simply destroyed, so the next one again starts on a cell without content.
        EXPECT_FALSE(content(kTextColumn));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(TextDialogTest, ResizingKeepsTheEditorsMargins) {
    TextContentDialog dialog(grid, view, rowKey(), kTextColumn);
    auto* toolbar = controlOf<QToolBar>(dialog.window(), DIALOG_TOOLBAR);
    const int toolbarHeight = toolbar->sizeHint().height();
    // The opening geometry is fixed and does not follow the rule used after resizing: a window 800
    // wide has an editor of 790, one resized to 1000 has 1000 - 20 = 980.
    EXPECT_EQ(dialog.editor()->geometry(), QRect(10, toolbarHeight, 790, 450));
    dialog.window()->resize(1000, 700);
    // The new layout is checked after the Size event, which the test hands over itself because no
    // dialog loop is running.
    EXPECT_TRUE(dialog.answer({EventKind::Size, -1, dialog.window(), {}}));
    EXPECT_EQ(dialog.editor()->geometry(), QRect(10, toolbarHeight, 980, 700 - toolbarHeight - 10));
    EXPECT_EQ(toolbar->width(), 1000);
}

TEST_F(TextDialogTest, RunsItsOwnLoopUntilTakeOver) {
    store(QStringLiteral("alt"));
    bool mainWindowDisabled = false;
    DialogWatchdog watchdog;
    // textContentDialog returns only when the dialog has ended, so the steps have to be installed
    // before the call.
    whileDialogRuns([&](QWidget* dialog) {
        // Noted while the dialog is open, because the main window is enabled again by the time the
        // call returns.
        mainWindowDisabled = !mainWindow()->isEnabled();
        dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("neu"));
        // Takes the user's path from the toolbar button through the loop, instead of calling
        // answer() directly.
        dialogButton(dialog, CMD_TAKE_OVER)->trigger();
    });
    textContentDialog(grid, view, rowKey(), kTextColumn);
    EXPECT_TRUE(mainWindowDisabled);
    EXPECT_EQ(openDialogWindow(), nullptr);
    ASSERT_TRUE(content(kTextColumn));
    EXPECT_EQ(bufferToText(*content(kTextColumn)), QStringLiteral("neu"));
    expectGridHandedBack();
}

// The dialog's own loop asks too: after "Nein" the text is still there to be taken over.
TEST_F(TextDialogTest, RunsItsOwnLoopAskingBeforeChangesAreDiscarded) {
    store(QStringLiteral("alt"));
    QuestionAnswer questions(Answer::No);
    DialogWatchdog watchdog;
    whileDialogRuns([](QWidget* dialog) {
        dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("neu"));
        // The close request is handled before the take-over that follows. Had "Nein" ended the
        // dialog, the take-over would come too late and the cell would still hold "alt".
        dialog->close();
        dialogButton(dialog, CMD_TAKE_OVER)->trigger();
    });
    textContentDialog(grid, view, rowKey(), kTextColumn);
    // One question for the close request. The take-over asks nothing, although the text differs
    // from the stored one.
    EXPECT_EQ(questions.asked().size(), 1u);
    ASSERT_TRUE(content(kTextColumn));
    EXPECT_EQ(bufferToText(*content(kTextColumn)), QStringLiteral("neu"));
    expectGridHandedBack();
}

}  // namespace
