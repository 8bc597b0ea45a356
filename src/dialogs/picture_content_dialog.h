#pragma once

#include <QSize>
#include <QString>
#include <optional>

#include "dialogs/content_dialog.h"
#include "platform/pictures/picture_decoder.h"
#include "table/table_session.h"

class PictureView;
class QAction;
class QLabel;
struct Event;

// Shows the picture of a record's PIC cell and lets the user replace it by an image file's bytes;
// only the cell text and the column's content buffer change, and the record remembers the change.
// Bytes that are no picture are shown as "kein Bild" and never taken over.
void pictureContentDialog(TableSession& table, GridView& view, const RecordKey& key, int column);

// Asks for a file and gives all its bytes; none when cancelled, unreadable, empty or too large.
std::optional<ContentBuffer> readFileToBuffer(const QString& filterText);

// The same for a known path, without asking.
std::optional<ContentBuffer> readFileBytes(const QString& path);

// The open-file filter of the picture dialog: one entry for every format the dialog shows, one for
// all files.
QString pictureFileFilter();

// What the dialog tells of a picture: "PNG, 320 × 240 Pixel", or "kein Bild".
QString pictureDescription(const QString& format, const QSize& size);
// The same for a decoded picture: "JPEG, 320 × 240 Pixel, unvollständig" when its bytes end before
// the picture does, "Bild zu groß (12000 × 12000)" when it is refused as too large.
QString pictureDescription(const DecodedPicture& picture);

// One open picture dialog, answered one event at a time; pictureContentDialog runs it to its end.
class PictureContentDialog : public ContentDialog {
  public:
    PictureContentDialog(TableSession& table, GridView& view, const RecordKey& key, int column);

    PictureView* view() const { return pictureView_; }
    QAction* fitButton() const { return fitButton_; }
    QString description() const;
    // The bytes a take-over would store.
    const std::optional<ContentBuffer>& workingCopy() const { return working_; }

  protected:
    void answerCommand(int command) override;

  private:
    void show(const std::optional<ContentBuffer>& buffer);
    void takeOver();

    PictureView* pictureView_;
    QAction* fitButton_;
    QLabel* description_;
    std::optional<ContentBuffer> initial_;
    std::optional<ContentBuffer> working_;
    // How the working copy decodes.
    bool workingIsPicture_ = false;
    bool workingIsPartial_ = false;
    QSize workingTooLarge_;
};
