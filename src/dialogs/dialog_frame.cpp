/*
 * Builds the window and toolbar of a content dialog and turns what the user does there into
 * events. Buttons and their keys post a command that carries the dialog window as source, and
 * owns() later uses that source to pick out this dialog's events. The frame owns the window until
 * release() hands it on; the toolbar is the window's child and goes with it.
 */
#include "dialogs/dialog_frame.h"

#include <QAction>
#include <QShortcut>
#include <QToolBar>

#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/desktop/event_window.h"
#include "platform/desktop/user_dialogs.h"

DialogFrame::DialogFrame(QWidget* mainWindow, WindowPreparation prepare)
    // A dialog of the main window: the window manager keeps it over that window, never behind it.
    : window_(new EventWindow(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint |
                                              Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                              Qt::WindowCloseButtonHint |
                                              Qt::WindowMaximizeButtonHint)),
      toolbar_(nullptr) {
    window_->setWindowTitle(QStringLiteral("Editor"));
    window_->setWindowModality(Qt::WindowModal);
    window_->resize(kInnerWidth, kInnerHeight);
    centreOver(window_, mainWindow);
    if (prepare) prepare(window_);
    window_->show();

    // Without a main window nothing was disabled, so nothing needs undoing.
    if (mainWindow) {
        mainWindow->setEnabled(false);
        // A child window shares its parent's disabled state; the dialog itself must take input.
        window_->setEnabled(true);
    }

    toolbar_ = new QToolBar(window_);
    setControlNumber(toolbar_, DIALOG_TOOLBAR);
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_->show();
    fitToolbar();

    // Through close(), so that Escape and the close box reach the dialog's loop the same way.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window_);
    QObject::connect(escape, &QShortcut::activated, window_,
                     [window = window_] { window->close(); });
}

// After release() the pointer is null and this deletes nothing.
DialogFrame::~DialogFrame() { delete window_; }

// Taken from the size hint, not the current height, since fitToolbar() sets the height from this
// value.
int DialogFrame::toolbarHeight() const { return toolbar_->sizeHint().height(); }

QAction* DialogFrame::addButton(int command, const QIcon& icon, const QString& tooltip,
                                const QKeySequence& key) {
    QAction* action = toolbar_->addAction(icon, QString());
    if (key.isEmpty()) {
        action->setToolTip(tooltip);
    } else {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(tooltip + QStringLiteral(" (") + germanKeyName(key) + QLatin1Char(')'));
    }
    action->setData(command);
    QWidget* source = window_;
    // The window is the connection's context, so the lambda cannot run once the window is deleted.
    QObject::connect(action, &QAction::triggered, window_, [command, source] {
        // Queued instead of answered on the spot, so a command reaches the dialog through the same
        // event loop as a resize or close request.
        postEvent({EventKind::Command, command, source, {}});
    });
    // A new button can change the size hint, and with it the strip's height.
    fitToolbar();
    return action;
}

// The null test keeps an event without a source from matching after release().
bool DialogFrame::owns(const Event& event) const { return window_ && event.source == window_; }

// Needs the window, so it must not be called after release().
void DialogFrame::fitToolbar() { toolbar_->setGeometry(0, 0, window_->width(), toolbarHeight()); }

EventWindow* DialogFrame::release() {
    EventWindow* window = window_;
    window_ = nullptr;
    return window;
}

QString germanKeyName(const QKeySequence& key) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"Ctrl", "Strg"}, {"Shift", "Umschalt"}, {"Left", "Links"}, {"Right", "Rechts"},
        {"Del", "Entf"},  {"Ins", "Einfg"},      {"Home", "Pos1"},  {"End", "Ende"},
    };
    // The portable text has English names whatever the system language. "Ctrl+Shift+Left" becomes
    // "Strg+Umschalt+Links"; parts not in the table, such as "S", stay. For "Ctrl++" the split
    // leaves two empty parts, which the join turns back into "Strg++".
    QStringList parts = key.toString(QKeySequence::PortableText).split(QLatin1Char('+'));
    for (QString& part : parts) {
        for (const auto& [english, german] : kNames) {
            if (part == QLatin1String(english)) {
                part = QString::fromUtf8(german);
                break;
            }
        }
    }
    return parts.join(QLatin1Char('+'));
}

QAction* dialogButton(const QWidget* dialogWindow, int command) {
    const auto* toolbar = controlOf<QToolBar>(dialogWindow, DIALOG_TOOLBAR);
    if (!toolbar) return nullptr;
    for (QAction* action : toolbar->actions()) {
        // An action without data would read as 0 through toInt(), so it is ruled out before the
        // numbers are compared.
        if (action->data().isValid() && action->data().toInt() == command) return action;
    }
    return nullptr;
}
