/*
 * Sorts a snapshot of the grid's rows on a worker thread and brings the order back to the model. A
 * block shared by both threads carries snapshot, order and flags; finish applies the order only
 * when the model's row version is still the one start noted.
 */
#include "table/row_order_work.h"

#include <new>
#include <utility>

#include "platform/grid/grid_model.h"

RowOrderWork::RowOrderWork() : context_(std::make_unique<QObject>()) {}

// Joining here, before the members go, keeps context_ alive for threads that still post to it.
RowOrderWork::~RowOrderWork() {
    forget();
    joinEnded(true);
}

void RowOrderWork::start(GridModel& model, const RowOrderRequest& request,
                         std::function<void()> finished) {
    forget();
    joinEnded(false);
    auto shared = std::make_shared<Shared>();
    shared->rows = model.cells().snapshot();
    request_ = request;
    rowsVersion_ = model.rowsVersion();
    QObject* context = context_.get();
    std::function<void()> before = beforeWork;
    auto job = std::make_unique<Job>();
    job->shared = shared;
    job->thread = std::thread(
        [shared, request, context, before = std::move(before), finished = std::move(finished)] {
            if (before) before();
            // An exception leaving a thread's function would end the program, so missing memory
            // travels back as a flag.
            try {
                shared->order = computeRowOrder(*shared->rows, request);
            } catch (const std::bad_alloc&) {
                shared->order.clear();
                shared->failed = true;
            }
            // The records are let go here, not on the main thread, which need not wait for it.
            shared->rows.reset();
            // Set last: the acquire load in finish then also sees order and failed, which are not
            // atomic.
            shared->done.store(true, std::memory_order_release);
            // The context outlives every thread; a call still queued when it goes is dropped.
            QMetaObject::invokeMethod(context, finished, Qt::QueuedConnection);
        });
    current_ = std::move(job);
}

// The job moves aside unjoined, since destroying a joinable std::thread terminates the program.
void RowOrderWork::forget() {
    if (!current_) return;
    replaced_.push_back(std::move(*current_));
    current_.reset();
}

void RowOrderWork::joinEnded(bool all) {
    std::erase_if(replaced_, [all](Job& job) {
        if (!all && !job.shared->done.load(std::memory_order_acquire)) return false;
        job.thread.join();
        return true;
    });
}

RowOrderWork::Outcome RowOrderWork::finish(GridModel& model) {
    joinEnded(false);
    if (!current_ || !current_->shared->done.load(std::memory_order_acquire))
        return Outcome::Running;
    // Taken out first, so running() is false after any outcome below.
    const std::unique_ptr<Job> job = std::move(current_);
    job->thread.join();
    if (job->shared->failed) return Outcome::Failed;
    if (model.rowsVersion() != rowsVersion_) return Outcome::Stale;
    applyRowOrder(model, job->shared->order);
    return Outcome::Applied;
}
