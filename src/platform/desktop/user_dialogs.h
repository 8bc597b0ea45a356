#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QPrinter;
class QWidget;

// Message boxes, the open-file dialog, the print dialog and the print preview go through
// replaceable handlers, so that tests can record and answer them. An empty handler restores the
// real Qt dialog.

// Every box and dialog belongs to a window, which the window manager keeps it over (centred on
// it, never behind it): the modal dialog open now, else the active window, else the program's
// main window, which sets itself as the owner.
void setDialogOwner(QWidget* window);
QWidget* dialogOwner();
// Moves a window of the given size to the middle of its owner (of the screen without one), kept
// within the screen.
void centreOver(QWidget* window, const QWidget* owner);

// A modal message box with a title, a text and one OK button, over the active window.
void showMessage(const QString& title, const QString& text);
using MessageHandler = std::function<void(const QString& title, const QString& text)>;
void setMessageHandler(MessageHandler handler);

// A question with the buttons "Ja" and "Nein", and "Abbrechen" when cancel is offered; the default
// button is the answer Return gives. Closing the box answers Cancel (No without cancel).
enum class Answer { Yes, No, Cancel };
Answer askQuestion(const QString& title, const QString& text, bool offerCancel,
                   Answer defaultAnswer);
using QuestionHandler = std::function<Answer(const QString& title, const QString& text,
                                             bool offerCancel, Answer defaultAnswer)>;
void setQuestionHandler(QuestionHandler handler);

// A question with buttons of its own words; gives the index of the button pressed. Escape and
// closing the box give `escapeIndex`; Return gives `defaultIndex`.
int askChoice(const QString& title, const QString& text, const QStringList& buttons,
              int defaultIndex, int escapeIndex);
using ChoiceHandler = std::function<int(const QString& title, const QString& text,
                                        const QStringList& buttons, int defaultIndex)>;
void setChoiceHandler(ChoiceHandler handler);

// filterText lists entry names and pattern lists alternately, separated by "|", the patterns of
// one entry by ";" ("Text Dateien|*.TXT;*.CSV"). Gives the chosen path, or an empty text on cancel.
QString askOpenFileName(const QString& title, const QString& filterText);
using OpenFileHandler = std::function<QString(const QString& title, const QString& filterText)>;
void setOpenFileHandler(OpenFileHandler handler);

// The save-file dialog, filters as for askOpenFileName. Gives the chosen path, with the picked
// entry's first extension added when the name has none, or an empty text on cancel.
QString askSaveFileName(const QString& title, const QString& filterText);
using SaveFileHandler = std::function<QString(const QString& title, const QString& filterText)>;
void setSaveFileHandler(SaveFileHandler handler);

// An on/off switch the print preview offers in its toolbar (say, only the selected records). The
// preview is painted again whenever it is flipped, after `flipped` has been told.
struct PreviewSwitch {
    QString text;
    std::function<void(bool on)> flipped;
};
using PaintPages = std::function<void(QPrinter* printer)>;
// The print preview of what `paint` draws on a printer, from which the user prints or saves a
// PDF. `paint` runs for the preview and again for the print. True when printed.
bool showPrintPreview(QPrinter& printer, const PaintPages& paint,
                      const std::optional<PreviewSwitch>& option = std::nullopt);
using PrintPreviewHandler =
    std::function<bool(QPrinter& printer, const PaintPages& paint, const PreviewSwitch* option)>;
void setPrintPreviewHandler(PrintPreviewHandler handler);

// "Text Dateien|*.TXT;*.CSV" -> "Text Dateien (*.TXT *.txt *.CSV *.csv)": Qt's filter syntax,
// with each pattern also in the other letter case since Linux file names are case-sensitive.
QString toQtFileFilter(const QString& filterText);
