/*
 * Holds the program's events in one queue, first in, first out, and runs Qt's event processing
 * from inside the functions that wait or poll. Qt's handlers call postEvent during that
 * processing, which is what ends the loop in waitEvent. The queue and the idle work have no lock,
 * so they belong to the user-interface thread.
 */
#include "platform/desktop/event_queue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <deque>

namespace {

std::deque<Event>& queue() {
    static std::deque<Event> events;
    return events;
}

std::function<bool()>& idleWork() {
    static std::function<bool()> work;
    return work;
}

}  // namespace

void postEvent(const Event& event) { queue().push_back(event); }

void setIdleWork(std::function<bool()> work) { idleWork() = std::move(work); }

Event waitEvent() {
    while (queue().empty()) {
        if (idleWork()) {
            // Qt first (painting what the last slice brought, the user's input), then a slice.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // processEvents leaves deleteLater requests undone, so they are carried out here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Checked again because the processing above may have queued an event or stopped the
            // work.
            if (queue().empty() && idleWork() && !idleWork()()) {
                idleWork() = nullptr;
                queue().push_back({EventKind::IdleDone, -1, nullptr, {}, -1, -1});
            }
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Event event = queue().front();
    queue().pop_front();
    return event;
}

std::optional<Event> takeEvent() {
    if (queue().empty()) return std::nullopt;
    Event event = queue().front();
    queue().pop_front();
    return event;
}

std::optional<Event> pollEvent() {
    if (queue().empty()) QCoreApplication::processEvents();
    return takeEvent();
}

void clearEvents() { queue().clear(); }

bool newerEventQueued(EventKind kind) {
    // Handlers can run in here, so the caller's state may have changed on return.
    QCoreApplication::processEvents();
    return std::any_of(queue().begin(), queue().end(),
                       [kind](const Event& event) { return event.kind == kind; });
}
