/*
 * Shows the program's messages, questions, file dialogs and print preview. Each of these first
 * looks for a handler and, if one is set, lets it answer in place of the dialog; setting an empty
 * handler brings the dialog back. The dialogs take their parent from dialogOwner and block the
 * caller until the user has answered. Handlers and owner are state shared by the whole program.
 */
#include "platform/desktop/user_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QToolBar>
#include <algorithm>
#include <vector>

namespace {

// Kept inside a function so that it exists from its first use, whatever the order in which globals
// are made. The reference lets the setter replace it. It starts empty, which means the real
// dialog; the other handlers work the same way.
MessageHandler& messageHandler() {
    static MessageHandler handler;
    return handler;
}

OpenFileHandler& openFileHandler() {
    static OpenFileHandler handler;
    return handler;
}

QuestionHandler& questionHandler() {
    static QuestionHandler handler;
    return handler;
}

ChoiceHandler& choiceHandler() {
    static ChoiceHandler handler;
    return handler;
}

SaveFileHandler& saveFileHandler() {
    static SaveFileHandler handler;
    return handler;
}

PrintPreviewHandler& printPreviewHandler() {
    static PrintPreviewHandler handler;
    return handler;
}

// A QPointer turns null when the window is destroyed, so a later dialog does not get a dead
// parent.
QPointer<QWidget>& owner() {
    static QPointer<QWidget> window;
    return window;
}

QWidget* dialogParent() { return dialogOwner(); }

}  // namespace

void setDialogOwner(QWidget* window) { owner() = window; }

// An open modal dialog comes first: a new dialog must lie over it, as it blocks the windows
// beneath. Next comes the active window, and the one set by setDialogOwner only when the program
// has no active window. The result can be null.
QWidget* dialogOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return owner();
}

void centreOver(QWidget* window, const QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    QRect area(QPoint(), size);
    area.moveCenter(owner ? owner->frameGeometry().center() : room.center());
    // Keeps the window on the screen when its owner is near an edge: on a screen from 0 to 1919, a
    // window 400 wide can start at 1519 at most. The inner max matters for a window larger than
    // the screen: clamp needs a lower bound not above the upper one, and the window then starts at
    // the left or top edge.
    area.moveLeft(
        std::clamp(area.left(), room.left(), std::max(room.left(), room.right() - size.width())));
    area.moveTop(
        std::clamp(area.top(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    window->move(area.topLeft());
}

void showMessage(const QString& title, const QString& text) {
    if (messageHandler()) {
        messageHandler()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, dialogParent());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }

// Without a Cancel button the dialog never gives Cancel: Escape and a default of Cancel both go to
// No. With one, both go to it.
Answer askQuestion(const QString& title, const QString& text, bool offerCancel,
                   Answer defaultAnswer) {
    if (questionHandler()) return questionHandler()(title, text, offerCancel, defaultAnswer);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, dialogParent());
    box.setWindowModality(Qt::ApplicationModal);
    // The answers are the program's own words, whatever translations the system has.
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    QPushButton* cancel = offerCancel
                              ? box.addButton(QStringLiteral("&Abbrechen"), QMessageBox::RejectRole)
                              : nullptr;
    box.setEscapeButton(cancel ? cancel : no);
    box.setDefaultButton(defaultAnswer == Answer::Yes  ? yes
                         : defaultAnswer == Answer::No ? no
                                                       : (cancel ? cancel : no));
    box.exec();
    if (box.clickedButton() == yes) return Answer::Yes;
    if (box.clickedButton() == no) return Answer::No;
    return offerCancel ? Answer::Cancel : Answer::No;
}

void setQuestionHandler(QuestionHandler handler) { questionHandler() = std::move(handler); }

// Gives the index of the clicked label in `buttons`: the second one gives 1. An index out of range
// sets no default or escape button, so a caller may pass -1. If none of the buttons was clicked,
// escapeIndex comes back as it was passed.
int askChoice(const QString& title, const QString& text, const QStringList& buttons,
              int defaultIndex, int escapeIndex) {
    if (choiceHandler()) return choiceHandler()(title, text, buttons, defaultIndex);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, dialogParent());
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<QPushButton*> pushButtons;
    for (const QString& label : buttons)
        pushButtons.push_back(box.addButton(label, QMessageBox::ActionRole));
    if (defaultIndex >= 0 && defaultIndex < std::ssize(pushButtons))
        box.setDefaultButton(pushButtons[static_cast<std::size_t>(defaultIndex)]);
    if (escapeIndex >= 0 && escapeIndex < std::ssize(pushButtons))
        box.setEscapeButton(pushButtons[static_cast<std::size_t>(escapeIndex)]);
    box.exec();
    for (std::size_t n = 0; n < pushButtons.size(); ++n) {
        if (box.clickedButton() == pushButtons[n]) return static_cast<int>(n);
    }
    return escapeIndex;
}

void setChoiceHandler(ChoiceHandler handler) { choiceHandler() = std::move(handler); }

QString toQtFileFilter(const QString& filterText) {
    const QStringList parts = filterText.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << pattern;
            for (const QString& variant : {pattern.toLower(), pattern.toUpper()}) {
                if (!patterns.contains(variant)) patterns << variant;
            }
        }
        entries << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString askOpenFileName(const QString& title, const QString& filterText) {
    if (openFileHandler()) return openFileHandler()(title, filterText);
    return QFileDialog::getOpenFileName(dialogParent(), title, QDir::currentPath(),
                                        toQtFileFilter(filterText));
}

void setOpenFileHandler(OpenFileHandler handler) { openFileHandler() = std::move(handler); }

QString askSaveFileName(const QString& title, const QString& filterText) {
    if (saveFileHandler()) return saveFileHandler()(title, filterText);
    QString picked;
    QString path = QFileDialog::getSaveFileName(dialogParent(), title, QDir::currentPath(),
                                                toQtFileFilter(filterText), &picked);
    // An empty path is a cancel and must stay empty. A name with any suffix is kept as typed.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    // "Excel-Arbeitsmappe (*.xlsx *.XLSX)": the entry's first pattern gives the extension.
    const qsizetype star = picked.indexOf(QStringLiteral("*."));
    if (star < 0) return path;
    const qsizetype end = picked.indexOf(QRegularExpression(QStringLiteral("[ )]")), star);
    // From the dot after the star up to the next blank or bracket: "Liste" with the entry above
    // becomes "Liste.xlsx". An entry such as "Alle (*)" has no "*." and has already left the name
    // unchanged.
    return path + picked.mid(star + 1, end < 0 ? -1 : end - star - 1).toLower();
}

void setSaveFileHandler(SaveFileHandler handler) { saveFileHandler() = std::move(handler); }

bool showPrintPreview(QPrinter& printer, const PaintPages& paint,
                      const std::optional<PreviewSwitch>& option) {
    if (printPreviewHandler())
        return printPreviewHandler()(printer, paint, option ? &*option : nullptr);
    QPrintPreviewDialog dialog(&printer, dialogParent());
    // These are children that Qt makes inside its own dialog, so each may be missing; the preview
    // then works without the switch or without the view's protection.
    auto* toolBar = dialog.findChild<QToolBar*>();
    auto* preview = dialog.findChild<QPrintPreviewWidget*>();
    auto* view = preview ? preview->findChild<QGraphicsView*>() : nullptr;
    // `paint` is captured by reference, which holds because exec below returns only after the last
    // painting.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint, view](QPrinter* target) {
                         // Painting the preview anew deletes its old pages while the view still
                         // shows them; should a progress dialog let a repaint through meanwhile,
                         // the view must have nothing to draw.
                         QGraphicsScene* scene = view ? view->scene() : nullptr;
                         if (view) view->setScene(nullptr);
                         paint(target);
                         if (view) view->setScene(scene);
                     });
    // Pages are read best large: most of the screen rather than Qt's small default.
    if (const QScreen* screen = dialog.screen()) dialog.resize(screen->availableSize() * 4 / 5);
    if (option && toolBar && preview) {
        toolBar->addSeparator();
        QAction* action = toolBar->addAction(option->text);
        action->setCheckable(true);
        // The switch is told first, then the preview asks for its pages again, so that they are
        // painted with the new setting.
        QObject::connect(action, &QAction::toggled, preview, [&option, preview](bool on) {
            option->flipped(on);
            preview->updatePreview();
        });
    }
    // Qt closes the preview as accepted when the user prints from it; closing it otherwise gives
    // false.
    return dialog.exec() == QDialog::Accepted;
}

void setPrintPreviewHandler(PrintPreviewHandler handler) {
    printPreviewHandler() = std::move(handler);
}
