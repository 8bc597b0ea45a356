#include "dialogs/dialog_frame.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

#include "app/commands.h"
#include "binding/grid_model.h"
#include "platform/control_numbers.h"
#include "platform/event_queue.h"
#include "platform/event_window.h"

DialogFrame::DialogFrame(GridTable& grid)
    : window_(new EventWindow(grid.window, Qt::Window | Qt::CustomizeWindowHint |
                                               Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                               Qt::WindowCloseButtonHint |
                                               Qt::WindowMaximizeButtonHint)),
      toolbar_(nullptr) {
    window_->setWindowTitle(QStringLiteral("Editor"));
    window_->setWindowModality(Qt::WindowModal);
    window_->resize(kInnerWidth, kInnerHeight);
    QScreen* screen = grid.window ? grid.window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        window_->move(screen->availableGeometry().center() -
                      QPoint(kInnerWidth / 2, kInnerHeight / 2));
    }
    window_->show();

    if (grid.window) {
        grid.window->setEnabled(false);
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
}

DialogFrame::~DialogFrame() { delete window_; }

int DialogFrame::toolbarHeight() const { return toolbar_->sizeHint().height(); }

QAction* DialogFrame::addButton(int command, const QIcon& icon, const QString& tooltip) {
    QAction* action = toolbar_->addAction(icon, QString());
    action->setToolTip(tooltip);
    action->setData(command);
    QWidget* source = window_;
    QObject::connect(action, &QAction::triggered, window_, [command, source] {
        postEvent({EventKind::Command, command, source, {}});
    });
    fitToolbar();
    return action;
}

bool DialogFrame::owns(const Event& event) const { return window_ && event.source == window_; }

void DialogFrame::fitToolbar() { toolbar_->setGeometry(0, 0, window_->width(), toolbarHeight()); }

EventWindow* DialogFrame::release() {
    EventWindow* window = window_;
    window_ = nullptr;
    return window;
}

QAction* dialogButton(const QWidget* dialogWindow, int command) {
    const auto* toolbar = controlOf<QToolBar>(dialogWindow, DIALOG_TOOLBAR);
    if (!toolbar) return nullptr;
    for (QAction* action : toolbar->actions()) {
        if (action->data().isValid() && action->data().toInt() == command) return action;
    }
    return nullptr;
}
