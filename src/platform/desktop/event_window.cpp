/*
 * Turns resizes and close requests into queued events that carry the window as their source.
 */
#include "platform/desktop/event_window.h"

#include <QCloseEvent>
#include <QResizeEvent>

#include "platform/desktop/event_queue.h"

EventWindow::EventWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window) {}

void EventWindow::resizeEvent(QResizeEvent* event) {
    // The first resize event on showing has no valid old size and is not reported.
    if (event->oldSize().isValid() && event->oldSize() != event->size()) {
        postEvent({EventKind::Size, -1, this, {}});
    }
    QWidget::resizeEvent(event);
}

void EventWindow::closeByProgram() {
    // close() calls closeEvent before it returns, so the flag need only be set around it.
    closingByProgram_ = true;
    close();
    closingByProgram_ = false;
}

void EventWindow::closeEvent(QCloseEvent* event) {
    if (closingByProgram_) {
        event->accept();
        return;
    }
    event->ignore();
    postEvent({EventKind::CloseRequest, -1, this, {}});
}
