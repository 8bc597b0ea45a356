/*
 * Hands a snapshot of the model's rows to a thread and later decides whether the result still fits
 * the model. start notes the model's version beside the snapshot, the thread sets done and queues
 * the finished call, and finish joins the thread and compares versions. A replaced job moves to a
 * list, where its thread is joined once it has ended, or in the destructor at the latest.
 */
#include "table/rows_work.h"

#include <new>
#include <utility>

#include "platform/grid/grid_model.h"

RowsWork::RowsWork(Cells cells) : cells_(cells), context_(std::make_unique<QObject>()) {}

RowsWork::~RowsWork() {
    forget();
    joinEnded(true);
}

std::uint64_t RowsWork::versionOf(const GridModel& model) const {
    // Both counters only grow: their sum changes whenever either does.
    return model.rowsVersion() + (cells_ == Cells::Matter ? model.cellsVersion() : 0);
}

void RowsWork::start(GridModel& model, std::function<void(RowSnapshot&)> work,
                     std::function<void()> finished) {
    forget();
    joinEnded(false);
    auto shared = std::make_shared<Shared>();
    shared->rows = model.cells().snapshot();
    version_ = versionOf(model);
    QObject* context = context_.get();
    auto job = std::make_unique<Job>();
    job->shared = shared;
    job->thread = std::thread([shared, context, before = beforeWork, work = std::move(work),
                               finished = std::move(finished)] {
        if (before) before();
        try {
            work(*shared->rows);
        } catch (...) {
            shared->failed = true;
        }
        // The records are let go here, not on the main thread, which need not wait for it.
        shared->rows.reset();
        // Stored after failed and after the rows are released, so whoever reads done as true with
        // acquire also sees the final value of failed.
        shared->done.store(true, std::memory_order_release);
        // The context outlives every thread; a call still queued when it goes is dropped.
        QMetaObject::invokeMethod(context, finished, Qt::QueuedConnection);
    });
    current_ = std::move(job);
}

void RowsWork::forget() {
    if (!current_) return;
    replaced_.push_back(std::move(*current_));
    current_.reset();
}

void RowsWork::joinEnded(bool all) {
    std::erase_if(replaced_, [all](Job& job) {
        if (!all && !job.shared->done.load(std::memory_order_acquire)) return false;
        // Destroying a std::thread that is still joinable ends the program, so the join comes
        // before the job is erased.
        job.thread.join();
        return true;
    });
}

RowsWork::Outcome RowsWork::finish(const GridModel& model) {
    joinEnded(false);
    if (!current_ || !current_->shared->done.load(std::memory_order_acquire))
        return Outcome::Running;
    const std::unique_ptr<Job> job = std::move(current_);
    job->thread.join();
    if (job->shared->failed) return Outcome::Failed;
    return versionOf(model) == version_ ? Outcome::Ready : Outcome::Stale;
}
