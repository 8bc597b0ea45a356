/*
 * Measures start and load for benchmarks: each function does nothing unless its environment
 * variable is set, and otherwise hooks into Qt, prints one line with the resident memory and ends
 * the process. One waits for a paint with rows present, the other for the event dispatcher about
 * to block.
 */
#include "app/first_paint_report.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:   5124 kB" loses its six-character label, is trimmed and split at the space,
        // which gives 5124.
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

class FirstPaintWatch : public QObject {
  public:
    explicit FirstPaintWatch(QAbstractItemView* view) : QObject(view), view_(view) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && view_->model() && view_->model()->rowCount() > 0 &&
            !reported_) {
            // Further paints can arrive before the timer fires; the flag keeps them from starting
            // another.
            reported_ = true;
            // After this paint has reached the screen.
            QTimer::singleShot(0, [] {
                std::printf("first-paint %ld\n", residentKb());
                std::fflush(stdout);
                // _Exit skips destructors and does not flush stdio, hence the fflush before it.
                std::_Exit(0);
            });
        }
        return false;
    }

  private:
    QAbstractItemView* view_;
    bool reported_ = false;
};

}  // namespace

void reportFirstPaintIfAsked(QWidget* grid) {
    auto* view = qobject_cast<QAbstractItemView*>(grid);
    if (!view || qEnvironmentVariableIsEmpty("GRIDEDIT_REPORT_FIRST_PAINT")) return;
    // An item view paints on its viewport, so the filter is installed there.
    view->viewport()->installEventFilter(new FirstPaintWatch(view));
}

void reportLoadedIfAsked(QWidget* grid) {
    auto* view = qobject_cast<QAbstractItemView*>(grid);
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!view || !dispatcher || qEnvironmentVariableIsEmpty("GRIDEDIT_REPORT_LOADED")) return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, view, [view] {
        if (!view->model() || view->model()->rowCount() == 0) return;
        std::printf("loaded %d %ld\n", view->model()->rowCount(), residentKb());
        std::fflush(stdout);
        std::_Exit(0);
    });
}
