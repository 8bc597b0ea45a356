#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

#include "dialogs/content_dialog.h"
#include "dialogs/text_decoding.h"
#include "formats/remark_text.h"
#include "table/table_session.h"

class QPlainTextEdit;
struct Event;

// Edits the multi-line text of a record's EDIT1 cell in a dialog of its own; only the cell text
// and the column's content buffer change, and the record remembers the change.
void textContentDialog(TableSession& table, GridView& view, const RecordKey& key, int column);

// Asks for a text file and gives its lines, each followed by a line feed; empty when nothing was
// read.
QString readTextFile();

// The same for a known path: empty when the file cannot be read, is empty or is too large to be
// stored (then the user is told).
QString readTextFile(const QString& path);

// One open text dialog, answered one event at a time; textContentDialog runs it to its end.
class TextContentDialog : public ContentDialog {
  public:
    TextContentDialog(TableSession& table, GridView& view, const RecordKey& key, int column);

    QPlainTextEdit* editor() const { return editor_; }
    // The editor's text as a take-over stores it.
    QString editorText() const;

    // As every content dialog answers, except that a close request (Escape or the close box)
    // while the text differs from the stored one first asks whether to discard the changes; "Nein"
    // keeps the dialog open with the text. These stand in for ContentDialog's answer and run,
    // which a close request always ends.
    bool answer(const Event& event);
    void run();

  protected:
    void answerCommand(int command) override;

  private:
    void showText(const QString& text);
    void takeOver();

    QPlainTextEdit* editor_;
    // The bytes the record held when the dialog opened, and their text as the editor gives it
    // back: a take-over of that text stores those bytes again, unchanged, whatever their form
    // (an odd length, no closing zero unit, a lone surrogate).
    std::optional<ContentBuffer> initialContent_;
    QString initialText_;
    // What the record holds now, as the editor shows it: the initial text, or none after an
    // empty take-over.
    QString storedText_;
};
