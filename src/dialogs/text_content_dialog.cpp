#include "dialogs/text_content_dialog.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringDecoder>
#include <QTextDocument>
#include <QtEndian>

#include "dialogs/content_files.h"
#include "dialogs/dialog_closing.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/desktop/event_window.h"
#include "platform/desktop/icons.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"

namespace {

// A remark is text a person reads and edits: beyond this size the editor would take many seconds
// and gigabytes to lay the text out, and the window would freeze meanwhile. (The stored value, two
// bytes per UTF-16 unit, stays far below the database's limit for one value.)
constexpr qint64 kMaxTextFileBytes = 32 * 1024 * 1024;

void reportTextTooLarge(const QString& path) {
    showMessage(
        QStringLiteral("Datei zu groß"),
        QStringLiteral("Die Datei '%1' ist zu groß: Textdateien werden bis %2 Bytes bearbeitet.")
            .arg(QDir::toNativeSeparators(path),
                 QLocale(QLocale::German).toString(kMaxTextFileBytes)));
}

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F. Its five unassigned bytes there keep
// their Latin-1 meaning, as browsers read them, so that no byte is lost.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : bytes) {
        const auto b = static_cast<uchar>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? kWindows1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

// Stateless: a sequence cut off by the end of the file counts as an error, not as pending input.
// The mark itself has been cut off already; a second one belongs to the text.
QString decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes, bool* valid) {
    QStringDecoder decoder(
        encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (valid) *valid = !decoder.hasError();
    return text;
}

QString decodeText(QByteArrayView bytes) {
    // A file that names its encoding is read in it; what does not decode shows as U+FFFD.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeStrictly(QStringConverter::Utf8, bytes.sliced(3), nullptr);
    if (bytes.startsWith("\xFF\xFE"))
        return decodeStrictly(QStringConverter::Utf16LE, bytes.sliced(2), nullptr);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeStrictly(QStringConverter::Utf16BE, bytes.sliced(2), nullptr);
    // A UTF-8 file is valid UTF-8 from start to end; German text in Windows-1252 almost never is.
    // The whole file is read in one of the two.
    bool valid = false;
    QString text = decodeStrictly(QStringConverter::Utf8, bytes, &valid);
    return valid ? text : fromWindows1252(bytes);
}

// CR LF, a lone CR and a zero character become one line feed; an open last line gets one too.
void endLines(QString& text) {
    const qsizetype size = text.size();
    auto* units = reinterpret_cast<char16_t*>(text.data());
    qsizetype out = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = units[i];
        if (c == u'\r') {
            if (i + 1 < size && units[i + 1] == u'\n') ++i;
            c = u'\n';
        } else if (c == 0) {
            c = u'\n';
        }
        units[out++] = c;
    }
    text.truncate(out);
    if (out > 0 && text.back() != u'\n') text.append(u'\n');
}

// Ctrl+Z is the editor's own undo while it has something to undo. With nothing left, the key
// goes on to the dialog and restores the stored text, which also undoes a loaded file.
class RemarkEditor : public QPlainTextEdit {
  public:
    using QPlainTextEdit::QPlainTextEdit;

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) &&
            !document()->isUndoAvailable()) {
            event->ignore();
            return true;
        }
        return QPlainTextEdit::event(event);
    }
};

}  // namespace

QString bufferToText(const ContentBuffer& buffer) {
    const qsizetype units = buffer.size() / 2;
    const auto* bytes = reinterpret_cast<const uchar*>(buffer.constData());
    qsizetype length = 0;
    while (length < units && (bytes[2 * length] | bytes[2 * length + 1]) != 0)
        ++length;
    QString text(length, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes, length, text.data());
    return text;
}

ContentBuffer textToBuffer(const QString& text) {
    const qsizetype units = text.size();
    ContentBuffer buffer(2 * units + 2, '\0');
    qToLittleEndian<char16_t>(text.utf16(), units, buffer.data());
    return buffer;
}

QString decodeTextLines(QByteArrayView bytes) {
    QString text = decodeText(bytes);
    endLines(text);
    return text;
}

QString readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.size() > kMaxTextFileBytes) {
        reportTextTooLarge(path);
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return decodeTextLines(bytes);
}

QString readTextFile() {
    const QString path =
        askOpenFileName(contentFileDialogTitle(), QStringLiteral("Text Dateien|*.TXT;*.CSV;*.qz"));
    if (path.isEmpty()) return {};
    return readTextFile(path);
}

TextContentDialog::TextContentDialog(GridTable& table, GridView& view, const RecordKey& key,
                                     int column)
    : ContentDialog(table, view, key, column), editor_(nullptr) {
    frame_.addButton(CMD_TAKE_OVER, themeIcon("document-save", ":/images/document-save.png"),
                     QStringLiteral("angezeigten Text übernehmen; Ende Eingabe"),
                     QKeySequence(Qt::CTRL | Qt::Key_S));
    frame_.addButton(
        CMD_RESTORE, themeIcon("edit-undo", ":/images/edit-undo.png"),
        QStringLiteral("den ursprünglich gespeicherten Text wiederherstellen; Ende Eingabe"),
        QKeySequence(Qt::CTRL | Qt::Key_Z));
    frame_.addButton(CMD_LOAD_FILE, themeIcon("document-open", ":/images/document-open.png"),
                     QStringLiteral("Neue Textdatei einlesen"), QKeySequence(Qt::CTRL | Qt::Key_O));

    // A plain-text editor lays out only the lines it shows, so that a remark of many megabytes
    // jumps to its end or to any line at once.
    editor_ = new RemarkEditor(window());
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setContent(editor_, {kContentLeft, frame_.toolbarHeight()});

    const GridColumn& record = table_.column(column_);
    if (record.blobMem) initialText_ = bufferToText(*record.blobMem);
    showText(initialText_);
    editor_->setFocus();
}

QString TextContentDialog::editorText() const {
    // toPlainText would turn no-break spaces into spaces; only the block breaks are wanted.
    QString text = editor_->document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    }
    return text;
}

void TextContentDialog::answerCommand(int command) {
    switch (command) {
        case CMD_TAKE_OVER:
            takeOver();
            break;
        case CMD_RESTORE:
            showText(initialText_);
            break;
        case CMD_LOAD_FILE: {
            const QString text = readTextFile();
            if (!text.isEmpty()) showText(text);
            break;
        }
        default:
            break;
    }
}

void TextContentDialog::showText(const QString& text) {
    // Filled apart from the editor, a document of many lines is ready sooner: the editor follows no
    // change of it line by line.
    auto* document = new QTextDocument(editor_);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(editor_->font());
    document->setPlainText(text);
    // The editor frees only the document it made itself; those made here are freed here.
    const QPointer<QTextDocument> previous = editor_->document();
    editor_->setDocument(document);
    if (previous && previous->parent() == editor_) delete previous;
}

void TextContentDialog::takeOver() {
    const QString text = editorText();
    // An empty text removes the content; the dialog stays open for another text.
    std::optional<ContentBuffer> content;
    if (!text.isEmpty()) content = textToBuffer(text);
    if (taken(takeOverContent(table_, key_, column_, std::move(content))) && !text.isEmpty())
        finish();
}

void textContentDialog(GridTable& table, GridView& view, const RecordKey& key, int column) {
    if (!contentLoadedFor(table, key)) {
        refuseUnloadedContent(view, column);
        return;
    }
    TextContentDialog(table, view, key, column).run();
}
