/*
 * Drives the picture dialog through showing, loading, restoring, fitting, taking over and closing,
 * and checks what reaches the picture column and its cell. Most tests store bytes first, build the
 * dialog on them and then hand events straight to answer(), which returns true while the dialog
 * stays open and false once it has ended. Recorders stand in for the user: they supply the chosen
 * file, the reply to a question and the messages shown, and each has to exist before the event
 * that needs it. One test runs the dialog's own loop instead, and the last checks the file filter
 * alone.
 */
#include "dialogs/picture_content_dialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <algorithm>
#include <optional>
#include <vector>

#include "dialogs/content_files.h"
#include "dialogs/dialog_fixture.h"
#include "dialogs/picture_view.h"
#include "picture_writers.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_window.h"
#include "platform/desktop/user_dialogs.h"
#include "support/recorders.h"

namespace {

// Labels and pattern lists alternate between the bars, which makes two entries here. It serves the
// test that calls readFileToBuffer() directly; the filter from pictureFileFilter() is checked at
// the end.
const QString kImageFilter = QStringLiteral(
    "Image Dateien|*.ico;*.bmp;*.gif;*.jp2;*.j2k;*.jpg;*.jpeg;*.png;*.tga;*.tif;*.tiff|"
    "Alle Dateien|*");

// Whether this process still has the file open.
bool fileIsOpen(const QString& path) {
    // The entries of /proc/self/fd are links whose targets are resolved paths. The path is made
    // canonical first, because one that leads through a symbolic link would not equal such a
    // target.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& entry : descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.symLinkTarget() == target) return true;
    }
    return false;
}

// Opens the picture cell for each test and keeps a message recorder for the test's whole life, so
// tests that loop over cases have to clear it at the start of each round.
class PictureDialogTest : public DialogGridTest {
  protected:
    void SetUp() override {
        DialogGridTest::SetUp();
        openCell(kPictureColumn);
    }
    // Sets the bytes and the cell's marker together, as they stand for a row with a stored
    // picture. It has to run before the dialog is built, since the dialog takes its working copy
    // from the column when it opens.
    void store(const QByteArray& bytes) {
        content(kPictureColumn) = bytes;
        view.gridControl->setCellValue(kRow, kPictureColumn, QStringLiteral("[PIC]"));
    }
    // The dialog's window is the source, as it is for an event from its own toolbar, so answer()
    // takes the command as its own.
    static Event command(const PictureContentDialog& dialog, int number) {
        return {EventKind::Command, number, dialog.window(), {}};
    }

    QTemporaryDir dir;
    MessageRecorder messages;
};

TEST_F(PictureDialogTest, ShowsEachFormatAtItsNaturalSize) {
    struct Case {
        PictureFormat format;
        const char* name;
        QSize size;
    };
    // Apart from the icon's, these sizes have unequal sides, so a mix-up of width and height would
    // show.
    const std::vector<Case> cases = {
        {PictureFormat::Png, "PNG", {320, 240}}, {PictureFormat::Jpeg, "JPEG", {64, 48}},
        {PictureFormat::Gif, "GIF", {33, 17}},   {PictureFormat::Bmp, "BMP", {31, 9}},
        {PictureFormat::Ico, "ICO", {32, 32}},   {PictureFormat::Tga, "TGA", {40, 30}},
        {PictureFormat::Tiff, "TIFF", {50, 70}}, {PictureFormat::Jpeg2000, "JPEG 2000", {45, 35}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes =
            encodePicture(samplePicture(c.size.width(), c.size.height(), 1), c.format);
        ASSERT_FALSE(bytes.isEmpty());
        store(bytes);
        PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
        // The first check is on the decoded picture, the second on the size it is drawn at: the
        // dialog opens without fitting, so both are the natural size.
        EXPECT_EQ(dialog.view()->picture().size(), c.size);
        EXPECT_EQ(dialog.view()->shownSize(), c.size);
        EXPECT_EQ(dialog.description(), pictureDescription(QString::fromLatin1(c.name), c.size));
        // The working copy is the encoded file as stored, not a picture decoded and written anew.
        EXPECT_EQ(dialog.workingCopy(), bytes);
    }
    EXPECT_EQ(pictureDescription(QStringLiteral("PNG"), QSize(320, 240)),
              QStringLiteral("PNG, 320 × 240 Pixel"));
}

TEST_F(PictureDialogTest, TakeOverHandsTheBytesToTheColumnAndEnds) {
    const QByteArray png = encodePicture(samplePicture(20, 10, 2), PictureFormat::Png);
    store(png);
    PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
    EXPECT_FALSE(mainWindow()->isEnabled());
    // The pointer turns null when the window is deleted. That lets the test see that the take-over
    // itself destroys the window, while the dialog object is still in scope.
    QPointer<QWidget> window = dialog.window();
    EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    EXPECT_EQ(content(kPictureColumn), png);
    EXPECT_EQ(cell(kPictureColumn), QStringLiteral("[PIC]"));
    EXPECT_TRUE(window.isNull());
    expectGridHandedBack();
}

// Bytes that are no picture (a text file named .png) show "kein Bild" and are refused on
// take-over with a message: the dialog stays open, the stored picture and the cell stay as they
// were. What is stored may be taken over as it is (that changes nothing).
TEST_F(PictureDialogTest, BytesThatAreNoPictureAreNeverTakenOver) {
    const QByteArray png = encodePicture(samplePicture(20, 10, 2), PictureFormat::Png);
    // Starts with the same four bytes as a real PNG file, so a look at those alone would take it
    // for a picture.
    const QByteArray garbage("\x89PNG kein Bild", 13);
    const QString garbageFile = writeFile(dir, "kaputt.png", garbage);
    const QString textFile = writeFile(dir, "notiz.png", QByteArray("nur Text\n"));
    // The last field is also the expected return value of the take-over: a refusal keeps the
    // dialog open, which answer() reports as true.
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        QString loaded;  // the file loaded before the take-over, if any
        bool restore;    // then the stored picture restored
        bool refused;
    };
    // The last two rows belong together. Bytes that are no picture pass when they are the stored
    // ones, but having such bytes in the column does not let other bytes of that kind through.
    const Case cases[] = {
        {"picture stored, no picture loaded", png, garbageFile, false, true},
        {"nothing stored, text file loaded", std::nullopt, textFile, false, true},
        {"no picture loaded, then restored", png, garbageFile, true, false},
        {"no picture stored, taken over as it is", garbage, QString(), false, false},
        {"no picture stored, another loaded", garbage, textFile, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        openCell(kPictureColumn);
        if (c.stored) {
            store(*c.stored);
        } else {
            // The cell is emptied along with the content, or it would keep the marker from the
            // round before.
            content(kPictureColumn).reset();
            view.gridControl->setCellValue(kRow, kPictureColumn, QString());
        }
        const QString cellBefore = cell(kPictureColumn);
        PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
        if (!c.loaded.isEmpty()) {
            OpenFileAnswer answer(c.loaded);
            ASSERT_TRUE(dialog.answer(command(dialog, CMD_LOAD_FILE)));
            EXPECT_TRUE(dialog.view()->picture().isNull());
            EXPECT_EQ(dialog.description(), QStringLiteral("kein Bild"));
        }
        if (c.restore) {
            ASSERT_TRUE(dialog.answer(command(dialog, CMD_RESTORE)));
        }

        EXPECT_EQ(dialog.answer(command(dialog, CMD_TAKE_OVER)), c.refused);
        EXPECT_EQ(content(kPictureColumn), c.stored);
        EXPECT_EQ(cell(kPictureColumn), cellBefore);
        // Holds for the accepted rows too: they hand back exactly the bytes that were stored, and
        // that does not count as a change of the row.
        EXPECT_FALSE(grid.pending.hasChanges(rowKey()));
        // After a refusal the dialog is still open and has to be closed by hand, so that the check
        // on the grid at the end of the round holds for both outcomes.
        if (c.refused) {
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.messages()[0].first, QStringLiteral("Kein Bild"));
            EXPECT_EQ(messages.messages()[0].second,
                      QStringLiteral("Die Datei ist kein Bild: Ihre Bytes lassen sich nicht als "
                                     "Bild anzeigen. Das gespeicherte Bild bleibt unverändert."));
            EXPECT_TRUE(dialog.window()->isVisible());
            EXPECT_FALSE(dialog.answer({EventKind::CloseRequest, -1, dialog.window(), {}}));
            EXPECT_EQ(content(kPictureColumn), c.stored);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        expectGridHandedBack();
    }
}

// A picture that is only too large is named with its size, and never taken over; the stored bytes
// stay as they were.
TEST_F(PictureDialogTest, APictureTooLargeIsNamedAndNeverTakenOver) {
    const QByteArray stored = encodePicture(samplePicture(20, 10, 2), PictureFormat::Png);
    // 12000 × 12000 are 144 million pixels. At one bit each the test's own image needs 18 MB; at
    // four bytes each it would need 576 MB. The uniform fill also keeps the PNG file small.
    QImage mono(12000, 12000, QImage::Format_Mono);
    mono.fill(1);
    const QString path = writeFile(dir, "riesig.png", encodePicture(mono, PictureFormat::Png));
    store(stored);
    PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
    OpenFileAnswer answer(path);
    ASSERT_TRUE(dialog.answer(command(dialog, CMD_LOAD_FILE)));
    EXPECT_EQ(dialog.description(), QStringLiteral("Bild zu groß (12000 × 12000)"));
    EXPECT_TRUE(dialog.view()->picture().isNull());
    // True means that the dialog stays open. The message carries the same words as the
    // description, so the user learns that the size is at fault and is not told "kein Bild".
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].first, QStringLiteral("Bild zu groß (12000 × 12000)"));
    EXPECT_EQ(content(kPictureColumn), stored);
    EXPECT_FALSE(grid.pending.hasChanges(rowKey()));
    EXPECT_TRUE(dialog.window()->isVisible());
}

// A file that ends before its picture does shows what is there and says so; it is taken over only
// when the user says yes to a question that tells it.
TEST_F(PictureDialogTest, ACutPictureIsTakenOverOnlyAfterAQuestion) {
    const QByteArray stored = encodePicture(samplePicture(20, 10, 2), PictureFormat::Png);
    for (const auto& [format, name] :
         {std::pair{PictureFormat::Jpeg, "JPEG"}, std::pair{PictureFormat::Gif, "GIF"},
          std::pair{PictureFormat::Bmp, "BMP"}}) {
        const QByteArray whole = encodePicture(samplePicture(200, 100, 1), format);
        // Keeps the first six tenths, 600 of 1000 bytes for example. The header at the front
        // survives, so the format and the full 200 × 100 can still be named.
        const QByteArray cut = whole.left(whole.size() * 6 / 10);
        for (const Answer reply : {Answer::No, Answer::Yes}) {
            SCOPED_TRACE(testing::Message() << name << (reply == Answer::Yes ? " yes" : " no"));
            messages.clear();
            openCell(kPictureColumn);
            store(stored);
            // The file ending names no format, so the name in the description has to come from the
            // bytes.
            const QString path = writeFile(dir, "halb.bild", cut);
            PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
            OpenFileAnswer answer(path);
            ASSERT_TRUE(dialog.answer(command(dialog, CMD_LOAD_FILE)));
            EXPECT_EQ(dialog.description(),
                      QStringLiteral("%1, 200 × 100 Pixel, unvollständig").arg(name));
            // Has to exist before the take-over, which asks its question from inside answer().
            QuestionAnswer asked(reply);
            EXPECT_EQ(dialog.answer(command(dialog, CMD_TAKE_OVER)), reply == Answer::No);
            ASSERT_EQ(asked.asked().size(), 1u);
            EXPECT_EQ(asked.asked()[0].title, QStringLiteral("Bild unvollständig"));
            // The preset answer is No, so a hasty Enter does not store half a picture.
            EXPECT_EQ(asked.asked()[0].defaultAnswer, Answer::No);
            // With Yes the column gets the cut bytes as they are, neither completed nor encoded
            // again.
            EXPECT_EQ(content(kPictureColumn), reply == Answer::Yes ? cut : stored);
            if (reply == Answer::No) {
                EXPECT_FALSE(dialog.answer({EventKind::CloseRequest, -1, dialog.window(), {}}));
            }
            expectGridHandedBack();
        }
        // The whole file asks nothing.
        openCell(kPictureColumn);
        // The column still holds the cut bytes from the Yes round, so the whole file replaces an
        // incomplete picture here.
        const QString path = writeFile(dir, "ganz.bild", whole);
        PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
        OpenFileAnswer answer(path);
        ASSERT_TRUE(dialog.answer(command(dialog, CMD_LOAD_FILE)));
        // Set to No on purpose: if a question did come up, the take-over would be declined and the
        // next check would fail as well.
        QuestionAnswer asked(Answer::No);
        EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
        EXPECT_TRUE(asked.asked().empty());
        EXPECT_EQ(content(kPictureColumn), whole);
    }
}

TEST_F(PictureDialogTest, LoadingAFileMakesExactlyItsBytesTheWorkingCopy) {
    // JPEG loses detail with each encoding, so the comparisons with these bytes would catch a
    // picture that was decoded and saved again on its way to the column.
    const QByteArray jpeg = encodePicture(samplePicture(64, 48, 3), PictureFormat::Jpeg);
    const QString path = writeFile(dir, "bild.jpg", jpeg);
    store(encodePicture(samplePicture(20, 10, 2), PictureFormat::Png));
    PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
    OpenFileAnswer answer(path);
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_LOAD_FILE)));
    EXPECT_EQ(dialog.workingCopy(), jpeg);
    EXPECT_EQ(dialog.view()->picture().size(), QSize(64, 48));
    EXPECT_FALSE(fileIsOpen(path));
    EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    EXPECT_EQ(content(kPictureColumn), jpeg);
}

TEST_F(PictureDialogTest, RestoreMakesTheStoredPictureWhatATakeOverStores) {
    const QByteArray png = encodePicture(samplePicture(20, 10, 2), PictureFormat::Png);
    const QString path =
        writeFile(dir, "bild.jpg", encodePicture(samplePicture(64, 48, 3), PictureFormat::Jpeg));
    store(png);
    PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
    OpenFileAnswer answer(path);
    ASSERT_TRUE(dialog.answer(command(dialog, CMD_LOAD_FILE)));
    // Restoring changes the working copy and leaves the dialog open; it takes the take-over below
    // to end it.
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_RESTORE)));
    EXPECT_EQ(dialog.view()->picture().size(), QSize(20, 10));
    EXPECT_EQ(dialog.workingCopy(), png);
    EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    EXPECT_EQ(content(kPictureColumn), png);
}

TEST_F(PictureDialogTest, WithoutAnyPictureTakeOverEmptiesTheCellAndStaysOpen) {
    // Only the marker is set, not the content, so the cell announces a picture that the column
    // does not have. The take-over has to clear that marker.
    view.gridControl->setCellValue(kRow, kPictureColumn, QStringLiteral("[PIC]"));
    PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
    EXPECT_TRUE(dialog.view()->picture().isNull());
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_RESTORE)));
    EXPECT_TRUE(dialog.view()->picture().isNull());
    // With nothing to store the take-over does not end the dialog, unlike one with a picture, so a
    // close request has to follow.
    EXPECT_TRUE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
    EXPECT_FALSE(content(kPictureColumn));
    EXPECT_EQ(cell(kPictureColumn), QString());
    EXPECT_FALSE(dialog.answer({EventKind::CloseRequest, -1, dialog.window(), {}}));
    expectGridHandedBack();
}

TEST_F(PictureDialogTest, ALoadThatReadsNothingKeepsTheWorkingCopy) {
    const QByteArray png = encodePicture(samplePicture(20, 10, 2), PictureFormat::Png);
    const QString empty = writeFile(dir, "leer.png", QByteArray());
    struct Case {
        QString path;
        bool cancelMessage;
    };
    // The empty path stands for a cancelled file dialog and is the one case with a message. An
    // empty file, a missing file and a folder are passed over silently.
    const Case cases[] = {
        {QString(), true}, {empty, false}, {dir.filePath("fehlt.png"), false}, {dir.path(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        messages.clear();
        store(png);
        PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
        OpenFileAnswer answer(c.path);
        EXPECT_TRUE(dialog.answer(command(dialog, CMD_LOAD_FILE)));
        EXPECT_EQ(dialog.workingCopy(), png);
        EXPECT_EQ(dialog.view()->picture().size(), QSize(20, 10));
        if (c.cancelMessage) {
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.messages()[0].first, QStringLiteral("BLOB-File lesen"));
            EXPECT_EQ(messages.messages()[0].second, QStringLiteral("kein File ausgewählt"));
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // The take-over shows that the failed load left a usable working copy behind, not just the
        // old picture on the screen.
        EXPECT_FALSE(dialog.answer(command(dialog, CMD_TAKE_OVER)));
        EXPECT_EQ(content(kPictureColumn), png);
    }
}

TEST_F(PictureDialogTest, AFileTooLargeToStoreIsRefusedWithAMessage) {
    const QString path = dir.filePath("riesig.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sets the length without writing the data. One byte over the limit is the smallest size that
    // must be refused.
    ASSERT_TRUE(file.resize(kMaxContentBytes + 1));
    file.close();
    OpenFileAnswer answer(path);
    // Calls the reading function without a dialog; an empty result means that no bytes were handed
    // out.
    EXPECT_FALSE(readFileToBuffer(kImageFilter));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].first, QStringLiteral("Datei zu groß"));
    EXPECT_TRUE(messages.messages()[0].second.contains(path));
    EXPECT_FALSE(fileIsOpen(path));
}

TEST_F(PictureDialogTest, LargePicturesAreCutOrFittedToTheView) {
    store(encodePicture(samplePicture(1600, 1000, 1), PictureFormat::Png));
    PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
    // From here on this name hides the fixture's own view, which the dialog above was still built
    // with.
    PictureView* view = dialog.view();
    auto* toolbar = controlOf<QToolBar>(dialog.window(), DIALOG_TOOLBAR);
    // Taken from the toolbar because its height depends on style and font, so the expected
    // rectangles cannot use a fixed number.
    const int toolbarHeight = toolbar->sizeHint().height();
    EXPECT_EQ(view->geometry(), QRect(10, toolbarHeight, 790, 450));
    EXPECT_EQ(view->shownSize(), QSize(1600, 1000));

    dialog.fitButton()->trigger();
    // The smaller of the two factors decides: 790 / 1600 is about 0.49 and 450 / 1000 is 0.45, so
    // the picture becomes 1600 × 0.45 = 720 wide and 450 high.
    EXPECT_EQ(view->shownSize(), QSize(720, 450));

    dialog.window()->resize(1000, 700);
    // No dialog loop runs here, so the test hands over the size event itself. The new width is
    // 1000 less a margin of 10 on either side; the height loses the toolbar and a margin of 10
    // below.
    EXPECT_TRUE(dialog.answer({EventKind::Size, -1, dialog.window(), {}}));
    EXPECT_EQ(view->geometry(), QRect(10, toolbarHeight, 980, 700 - toolbarHeight - 10));
    const QSize fitted = view->shownSize();
    EXPECT_TRUE(fitted.width() <= view->width() && fitted.height() <= view->height());
    // Touching at least one edge proves that the picture was fitted again after the resize and did
    // not just stay small enough.
    EXPECT_TRUE(fitted.width() == view->width() || fitted.height() == view->height());
    // Rounding to whole pixels shifts the ratio a little. At a width of 980 the exact height is
    // 612.5, and 612 or 613 gives about 1601.3 or 1598.7, both within the tolerance.
    EXPECT_NEAR(fitted.width() * 1000.0 / fitted.height(), 1600.0, 4.0);

    // The button is a switch: a second press goes back to the natural size, which the view then
    // cuts off.
    dialog.fitButton()->trigger();
    EXPECT_EQ(view->shownSize(), QSize(1600, 1000));
}

TEST_F(PictureDialogTest, FittingLeavesSmallPicturesAtTheirSize) {
    store(encodePicture(samplePicture(100, 80, 1), PictureFormat::Png));
    PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
    // Fitting only ever shrinks. Scaled up to the 790 × 450 view, this picture would come out
    // about 562 × 450.
    dialog.fitButton()->trigger();
    EXPECT_EQ(dialog.view()->shownSize(), QSize(100, 80));
}

TEST_F(PictureDialogTest, ToolbarButtonsInOrder) {
    PictureContentDialog dialog(grid, view, rowKey(), kPictureColumn);
    const std::pair<int, QString> expected[] = {
        {CMD_TAKE_OVER, QStringLiteral("angezeigtes Bild übernehmen; Ende Eingabe (Strg+S)")},
        {CMD_RESTORE, QStringLiteral("das ursprünglich gespeicherten Bild wiederherstellen; Ende "
                                     "Eingabe (Strg+Z)")},
        {CMD_LOAD_FILE, QStringLiteral("Neues Bild einlesen (Strg+O)")},
    };
    auto* toolbar = controlOf<QToolBar>(dialog.window(), DIALOG_TOOLBAR);
    ASSERT_NE(toolbar, nullptr);
    for (int i = 0; i < 3; ++i) {
        // value() gives null for a missing position, so a short toolbar fails the next check and
        // does not crash. Buttons after the third are not looked at.
        QAction* button = toolbar->actions().value(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->data().toInt(), expected[i].first);
        EXPECT_EQ(button->toolTip(), expected[i].second);
    }
}

TEST_F(PictureDialogTest, RunsItsOwnLoopUntilClosed) {
    const QByteArray png = encodePicture(samplePicture(20, 10, 2), PictureFormat::Png);
    const QString path =
        writeFile(dir, "bild.jpg", encodePicture(samplePicture(64, 48, 3), PictureFormat::Jpeg));
    store(png);
    OpenFileAnswer answer(path);
    bool mainWindowDisabled = false;
    DialogWatchdog watchdog;
    // The callback has to be in place before the dialog function is called, because that call does
    // not return until the dialog is closed.
    whileDialogRuns([&](QWidget* dialog) {
        // Noted inside the loop, since the main window is handed back by the time the call
        // returns.
        mainWindowDisabled = !mainWindow()->isEnabled();
        dialogButton(dialog, CMD_LOAD_FILE)->trigger();
        dialog->close();
    });
    pictureContentDialog(grid, view, rowKey(), kPictureColumn);
    EXPECT_TRUE(mainWindowDisabled);
    // One request for a file shows that the load command was answered before the close ended the
    // loop. The loaded JPEG was not taken over, so the column keeps the PNG.
    EXPECT_EQ(answer.asked(), 1);
    EXPECT_EQ(content(kPictureColumn), png);
    EXPECT_EQ(cell(kPictureColumn), QStringLiteral("[PIC]"));
    expectGridHandedBack();
}

}  // namespace

namespace {

// The open-file dialog offers every format the dialog shows, in either letter case, and all files.
TEST(PictureFileFilterTest, OffersEveryShownFormatAndAllFiles) {
    const QStringList entries = toQtFileFilter(pictureFileFilter()).split(QStringLiteral(";;"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1], QStringLiteral("Alle Dateien (*)"));
    ASSERT_TRUE(entries[0].startsWith(QStringLiteral("Image Dateien (")));
    // From "Name (*.a *.b)" this takes what follows the first bracket, drops the closing one and
    // splits at the spaces, which leaves "*.a" and "*.b".
    const QStringList patterns =
        entries[0].section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '));
    const auto matches = [&](const QString& name) {
        // The expressions are built without a case option, so "a.ICO" matches only if the filter
        // itself covers capital letters.
        return std::any_of(patterns.begin(), patterns.end(), [&](const QString& pattern) {
            return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                .match(name)
                .hasMatch();
        });
    };
    const char* const pictures[] = {"a.ico", "a.ICO", "a.bmp", "a.gif",  "a.GIF",
                                    "a.jp2", "a.J2K", "a.jpg", "a.JPEG", "a.png",
                                    "a.tga", "a.TGA", "a.tif", "a.TIF",  "a.tiff"};
    for (const char* name : pictures)
        EXPECT_TRUE(matches(QString::fromLatin1(name))) << name;
    // The bare "tga" shows that a pattern needs the dot and does not match a name that merely ends
    // in the same letters.
    for (const char* name : {"a.txt", "a.pdf", "tga"})
        EXPECT_FALSE(matches(QString::fromLatin1(name))) << name;
}

}  // namespace
