/*
 * Reads an image file into a buffer, shows how it decodes and hands its bytes, not the decoded
 * image, on to be stored in a record's column. The dialog keeps two copies: the initial content,
 * set once on opening, and the working copy, which restoring and loading replace. Each replacement
 * goes through show(), which decodes the bytes and sets the flags by which takeOver() refuses,
 * asks or stores.
 */
#include "dialogs/picture_content_dialog.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <new>

#include "dialogs/content_files.h"
#include "dialogs/dialog_closing.h"
#include "dialogs/picture_view.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/desktop/event_window.h"
#include "platform/desktop/icons.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "platform/pictures/picture_decoder.h"

// Only a file that is too large is reported to the user here; the other failures give none without
// a message, and the caller can't tell them apart.
std::optional<ContentBuffer> readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    if (size <= 0) return std::nullopt;
    // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly kMaxContentBytes still passes.
    if (size > kMaxContentBytes) {
        reportContentTooLarge(path);
        return std::nullopt;
    }
    ContentBuffer buffer;
    try {
        // The bytes are left uninitialized because the read below overwrites them; zeroing a large
        // buffer first would be wasted work.
        buffer = ContentBuffer(size, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const qint64 read = file.read(buffer.data(), size);
    file.close();
    // A file that shrank while being read keeps what was there.
    if (read <= 0) return std::nullopt;
    // Without this cut the end of the buffer would hold uninitialized bytes: with a size of 1000
    // and 600 bytes read, 600 are kept and the other 400 dropped.
    if (read < size) buffer.truncate(read);
    return buffer;
}

std::optional<ContentBuffer> readFileToBuffer(const QString& filterText) {
    const QString path = askOpenFileName(contentFileDialogTitle(), filterText);
    if (path.isEmpty()) {
        showMessage(QStringLiteral("BLOB-File lesen"), QStringLiteral("kein File ausgewählt"));
        return std::nullopt;
    }
    return readFileBytes(path);
}

QString pictureFileFilter() {
    return QStringLiteral(
        "Image Dateien|*.ico;*.bmp;*.gif;*.jp2;*.j2k;*.jpg;*.jpeg;*.png;*.tga;*.tif;*.tiff|"
        "Alle Dateien|*");
}

// QSize::isEmpty is already true when one side is zero or less, so 320 × 0 also gives "kein Bild".
QString pictureDescription(const QString& format, const QSize& size) {
    if (format.isEmpty() || size.isEmpty()) return QStringLiteral("kein Bild");
    return QStringLiteral("%1, %2 × %3 Pixel").arg(format).arg(size.width()).arg(size.height());
}

QString pictureDescription(const DecodedPicture& picture) {
    // A default QSize is -1 × -1 and thus invalid, so a valid one marks a picture refused for its
    // size. It is tested first because its text replaces format and size altogether.
    if (picture.tooLarge.isValid()) return tooLargeText(picture.tooLarge);
    const QString described = pictureDescription(picture.format, picture.image.size());
    return picture.partial ? described + QStringLiteral(", unvollständig") : described;
}

PictureContentDialog::PictureContentDialog(TableSession& table, GridView& view,
                                           const RecordKey& key, int column)
    : ContentDialog(table, view, key, column),
      pictureView_(nullptr),
      fitButton_(nullptr),
      description_(nullptr) {
    frame_.addButton(CMD_TAKE_OVER, themeIcon("document-save", ":/images/document-save.png"),
                     QStringLiteral("angezeigtes Bild übernehmen; Ende Eingabe"),
                     QKeySequence(Qt::CTRL | Qt::Key_S));
    frame_.addButton(
        CMD_RESTORE, themeIcon("edit-undo", ":/images/edit-undo.png"),
        QStringLiteral("das ursprünglich gespeicherten Bild wiederherstellen; Ende Eingabe"),
        QKeySequence(Qt::CTRL | Qt::Key_Z));
    frame_.addButton(CMD_LOAD_FILE, themeIcon("document-open", ":/images/document-open.png"),
                     QStringLiteral("Neues Bild einlesen"), QKeySequence(Qt::CTRL | Qt::Key_O));

    QToolBar* toolbar = frame_.toolbar();
    toolbar->addSeparator();
    fitButton_ =
        toolbar->addAction(themeIcon("zoom-fit-best", QString()), QStringLiteral("Einpassen"));
    fitButton_->setCheckable(true);
    fitButton_->setToolTip(QStringLiteral("große Bilder in das Fenster einpassen"));
    // Without a theme icon the button shows its name.
    if (fitButton_->icon().isNull()) {
        if (auto* button = toolbar->widgetForAction(fitButton_)) {
            // For a plain action QToolBar makes a QToolButton itself, which is what makes the
            // static_cast valid.
            static_cast<QToolButton*>(button)->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    }
    toolbar->addSeparator();
    description_ = new QLabel(toolbar);
    toolbar->addWidget(description_);
    // Called once the last widget is in the toolbar; the picture is placed below it, at the
    // toolbar height read afterwards.
    frame_.fitToolbar();

    pictureView_ = new PictureView(window());
    setContent(pictureView_, {kContentLeft, frame_.toolbarHeight()});
    // Fitting changes only how the picture is drawn; the working copy and what a take-over stores
    // stay as they are.
    QObject::connect(fitButton_, &QAction::toggled, pictureView_, &PictureView::setFit);

    initial_ = table_.content(column_);
    // QByteArray shares its bytes until one side changes them, which neither does: the working
    // copy costs no copy of a large picture.
    working_ = initial_;
    show(working_);
}

QString PictureContentDialog::description() const { return description_->text(); }

// Of these commands only a take-over can end the dialog; restoring and loading leave it open with
// the new working copy shown.
void PictureContentDialog::answerCommand(int command) {
    switch (command) {
        case CMD_TAKE_OVER:
            takeOver();
            break;
        case CMD_RESTORE:
            // What is shown is what a take-over stores.
            working_ = initial_;
            show(working_);
            break;
        case CMD_LOAD_FILE:
            // A cancelled or failed read gives none and leaves the working copy and its picture
            // alone. A file that was read becomes the working copy even when it is no picture; the
            // refusal comes at the take-over.
            if (auto loaded = readFileToBuffer(pictureFileFilter())) {
                working_ = std::move(loaded);
                show(working_);
            }
            break;
        default:
            break;
    }
}

// Must follow every assignment to working_: the three flags describe the bytes decoded last, and
// takeOver() trusts them without decoding again. Without a buffer the default DecodedPicture takes
// the place of a decoded one, so flags and texts of the previous picture don't linger.
void PictureContentDialog::show(const std::optional<ContentBuffer>& buffer) {
    DecodedPicture decoded;
    if (buffer) decoded = decodePicture(*buffer);
    workingIsPicture_ = !decoded.image.isNull();
    workingIsPartial_ = decoded.partial;
    workingTooLarge_ = decoded.tooLarge;
    pictureView_->setPicture(decoded.image);
    description_->setText(pictureDescription(decoded));
}

// Refusals come first, then the question about a cut picture, then the storing. Both checks are
// skipped when the working copy equals the initial content, so stored bytes that don't decode can
// still be taken over unchanged.
void PictureContentDialog::takeOver() {
    // Bytes that show no picture are never stored; taking over what was stored changes nothing.
    if (working_ && !workingIsPicture_ && working_ != initial_) {
        // Tells a real picture over the limits from bytes that are no picture. The limits are
        // turned into whole units for the message: shifting by 20 divides by 1,048,576, so
        // 3,145,728 bytes would read as 3 MB.
        if (workingTooLarge_.isValid()) {
            showMessage(tooLargeText(workingTooLarge_),
                        QStringLiteral("Die Datei ist ein Bild, aber zu groß: %1 × %2 Pixel; "
                                       "höchstens %3 Millionen Pixel und %4 MB zum Anzeigen "
                                       "gehen. Das gespeicherte Bild bleibt unverändert.")
                            .arg(workingTooLarge_.width())
                            .arg(workingTooLarge_.height())
                            .arg(kMaxPicturePixels / 1'000'000)
                            .arg(kMaxPictureBytes >> 20));
            return;
        }
        showMessage(QStringLiteral("Kein Bild"),
                    QStringLiteral("Die Datei ist kein Bild: Ihre Bytes lassen sich nicht als Bild "
                                   "anzeigen. Das gespeicherte Bild bleibt unverändert."));
        return;
    }
    // A cut file shows its missing part grey; that is stored only when the user says so.
    if (working_ && workingIsPartial_ && working_ != initial_ &&
        askQuestion(QStringLiteral("Bild unvollständig"),
                    QStringLiteral("Die Datei endet, bevor das Bild zu Ende ist: ein Teil des "
                                   "Bildes fehlt. Trotzdem übernehmen?"),
                    false, Answer::No) != Answer::Yes)
        return;
    // No picture removes the content; the dialog stays open for another one.
    const bool removed = !working_;
    // The take-over stands first in the condition so that it also runs for a removal; with the
    // operands swapped, the short circuit would skip it. A failed take-over leaves the dialog open
    // as well.
    if (taken(takeOverContent(table_, key_, column_, working_)) && !removed) finish();
}

// The check has to come before the dialog is built, since its constructor reads the column's
// content from the table at once. The dialog is a temporary that lives until run() returns.
void pictureContentDialog(TableSession& table, GridView& view, const RecordKey& key, int column) {
    if (!contentLoadedFor(table, key)) {
        refuseUnloadedContent(view);
        return;
    }
    PictureContentDialog(table, view, key, column).run();
}
