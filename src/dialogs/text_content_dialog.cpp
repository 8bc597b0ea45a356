#include "dialogs/text_content_dialog.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>

#include "dialogs/content_files.h"
#include "dialogs/dialog_closing.h"
#include "dialogs/text_decoding.h"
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

TextContentDialog::TextContentDialog(TableSession& table, GridView& view, const RecordKey& key,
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

    initialContent_ = table_.content(column_);
    showText(initialContent_ ? bufferToText(*initialContent_) : QString());
    initialText_ = editorText();
    storedText_ = initialText_;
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

bool TextContentDialog::answer(const Event& event) {
    if (event.kind == EventKind::CloseRequest && isOpen() && frame_.owns(event) &&
        editorText() != storedText_ &&
        askQuestion(QStringLiteral("Änderungen verwerfen?"),
                    QStringLiteral("Änderungen verwerfen?"), false, Answer::No) != Answer::Yes) {
        editor_->setFocus();
        return true;
    }
    return ContentDialog::answer(event);
}

void TextContentDialog::run() {
    while (answer(waitEvent())) {
    }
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
    // An empty text removes the content; the dialog stays open for another text. The text as it
    // came is the stored bytes as they came: nothing is written for it.
    std::optional<ContentBuffer> content;
    if (text == initialText_ && initialContent_)
        content = initialContent_;
    else if (!text.isEmpty())
        content = textToBuffer(text);
    const bool kept = content.has_value();
    if (!taken(takeOverContent(table_, key_, column_, std::move(content)))) return;
    storedText_ = text;
    if (kept) finish();
}

void textContentDialog(TableSession& table, GridView& view, const RecordKey& key, int column) {
    if (!contentLoadedFor(table, key)) {
        refuseUnloadedContent(view);
        return;
    }
    TextContentDialog(table, view, key, column).run();
}
