/*
 * Keeps one process-wide first-in, first-out queue that postEvent fills and the program empties by
 * pulling; Qt's own events run here only while that queue is empty.
 */
#include "platform/event_queue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <deque>

namespace {

std::deque<Event>& queue() {
    static std::deque<Event> events;
    return events;
}

}  // namespace

void postEvent(const Event& event) { queue().push_back(event); }

Event waitEvent() {
    while (queue().empty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // processEvents does not carry out deferred deletes, so without this call objects given to
        // deleteLater would pile up while the program waits here.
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
