#include "dialogs/text_content_dialog.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTextDocument>
#include <QTextEdit>
#include <QtEndian>

#include "app/commands.h"
#include "dialogs/content_files.h"
#include "dialogs/dialog_closing.h"
#include "platform/event_queue.h"
#include "platform/event_window.h"
#include "platform/grid_control.h"
#include "platform/icons.h"
#include "platform/user_dialogs.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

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
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype end = bytes.size();
    // No byte gives more than one unit; the last line's feed may add one.
    QString text(end + 1, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const start = out;
    bool lineOpen = false;
    qsizetype i = 0;
    while (i < end) {
        const uchar b = in[i];
        if (b < 0x80) {
            ++i;
            if (b == '\n' || b == '\0') {
                *out++ = u'\n';
                lineOpen = false;
            } else if (b == '\r') {
                if (i < end && in[i] == '\n') ++i;
                *out++ = u'\n';
                lineOpen = false;
            } else {
                *out++ = b;
                lineOpen = true;
            }
            continue;
        }
        lineOpen = true;
        int continuations = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            continuations = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            continuations = 2;
            if (b == 0xE0) low = 0xA0;   // overlong
            if (b == 0xED) high = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            continuations = 3;
            if (b == 0xF0) low = 0x90;   // overlong
            if (b == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            *out++ = u'?';
            ++i;
            continue;
        }
        char32_t code = b & (0x3F >> continuations);
        qsizetype j = i + 1;
        bool complete = true;
        for (int k = 0; k < continuations; ++k, ++j) {
            if (j >= end || in[j] < low || in[j] > high) {
                complete = false;
                break;
            }
            code = (code << 6) | (in[j] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        // A broken sequence is replaced as far as it went; the byte that broke it is read anew.
        i = j;
        if (!complete) {
            *out++ = kReplacement;
        } else if (code >= 0x10000) {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        } else {
            *out++ = static_cast<char16_t>(code);
        }
    }
    if (lineOpen) *out++ = u'\n';
    text.truncate(out - start);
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

TextContentDialog::TextContentDialog(GridTable& grid, int row, int column)
    : grid_(grid), row_(row), column_(column), frame_(grid), editor_(nullptr) {
    frame_.addButton(CMD_TAKE_OVER, themeIcon("document-save", ":/images/document-save.png"),
                     QStringLiteral("angezeigten Text übernehmen; Ende Eingabe"));
    frame_.addButton(
        CMD_RESTORE, themeIcon("edit-undo", ":/images/edit-undo.png"),
        QStringLiteral("den ursprünglich gespeicherten Text wiederherstellen; Ende Eingabe"));
    frame_.addButton(CMD_LOAD_FILE, themeIcon("document-open", ":/images/document-open.png"),
                     QStringLiteral("Neue Textdatei einlesen"));

    editor_ = new QTextEdit(window());
    editor_->setAcceptRichText(false);
    editor_->setLineWrapMode(QTextEdit::NoWrap);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setGeometry(10, frame_.toolbarHeight(), DialogFrame::kInnerWidth - 10,
                         DialogFrame::kInnerHeight - 50);

    const GridColumn& record = grid_.columns[static_cast<std::size_t>(column_)];
    if (record.blobMem) initialText_ = bufferToText(*record.blobMem);
    editor_->setPlainText(initialText_);
    editor_->show();
    editor_->setFocus();
}

TextContentDialog::~TextContentDialog() {
    if (open_) finish();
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
    if (!open_ || !frame_.owns(event)) return open_;
    switch (event.kind) {
        case EventKind::Size:
            layout();
            break;
        case EventKind::CloseRequest:
            finish();
            break;
        case EventKind::Command:
            switch (event.command) {
                case CMD_TAKE_OVER:
                    takeOver();
                    break;
                case CMD_RESTORE:
                    editor_->setPlainText(initialText_);
                    break;
                case CMD_LOAD_FILE: {
                    const QString text = readTextFile();
                    if (!text.isEmpty()) editor_->setPlainText(text);
                    break;
                }
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return open_;
}

void TextContentDialog::layout() {
    frame_.fitToolbar();
    editor_->resize(window()->width() - 20, window()->height() - frame_.toolbarHeight() - 10);
}

void TextContentDialog::takeOver() {
    GridColumn& record = grid_.columns[static_cast<std::size_t>(column_)];
    const QString text = editorText();
    if (text.isEmpty()) {
        record.blobMem.reset();
        grid_.gridControl->setCellValue(row_, column_, QString());
        return;
    }
    record.blobMem = textToBuffer(text);
    grid_.gridControl->setCellValue(row_, column_,
                                    QString::fromLatin1(contentLabel(GridKind::Edit1)));
    finish();
}

void TextContentDialog::finish() {
    open_ = false;
    finishContentDialog(grid_, frame_.release(), row_, column_);
}

void textContentDialog(GridTable& grid, int row, int column) {
    if (!contentLoadedForRow(grid, row)) {
        refuseUnloadedContent(grid, column);
        return;
    }
    TextContentDialog dialog(grid, row, column);
    while (dialog.answer(waitEvent())) {
    }
}
