#pragma once

#include <QByteArrayView>
#include <QString>

#include "binding/grid_table.h"
#include "dialogs/content_dialog.h"
#include "dialogs/text_decoding.h"

class QPlainTextEdit;
struct Event;

// Edits the multi-line text of a record's EDIT1 cell in a dialog of its own; only the cell text
// and the column's content buffer change, and the record remembers the change.
void textContentDialog(GridTable& table, GridView& view, const RecordKey& key, int column);

// The stored text encoding: UTF-16LE code units followed by one zero unit.
QString bufferToText(const ContentBuffer& buffer);
ContentBuffer textToBuffer(const QString& text);

// Asks for a text file and gives its lines, each followed by a line feed; empty when nothing was
// read.
QString readTextFile();

// The same for a known path: empty when the file cannot be read, is empty or is too large to be
// stored (then the user is told).
QString readTextFile(const QString& path);

// One open text dialog, answered one event at a time; textContentDialog runs it to its end.
class TextContentDialog : public ContentDialog {
  public:
    TextContentDialog(GridTable& table, GridView& view, const RecordKey& key, int column);

    QPlainTextEdit* editor() const { return editor_; }
    // The editor's text as a take-over stores it.
    QString editorText() const;

  protected:
    void answerCommand(int command) override;

  private:
    void showText(const QString& text);
    void takeOver();

    QPlainTextEdit* editor_;
    QString initialText_;
};
