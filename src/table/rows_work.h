#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class GridModel;
class RowSnapshot;

// Work over the grid's rows (a sort, a filter) on a thread of its own, so that the window answers
// while it runs. The thread reads a snapshot of the rows (row_snapshot.h), never the grid; what it
// finds goes into the grid on the main thread, and only while the grid still has the rows it was
// found for. Newer work replaces work that runs: the older thread ends on its own, unheeded.
class RowsWork {
  public:
    // Runs on the thread before its work; a test holds the thread there to act meanwhile.
    static inline std::function<void()> beforeWork;

    // Whether the work's result still holds after cells changed (a sort's order does; the rows a
    // filter keeps may not).
    enum class Cells { DoNotMatter, Matter };
    explicit RowsWork(Cells cells);
    // Waits for the threads still running: they read only their snapshots, but use the
    // program's collation until they are done.
    ~RowsWork();
    RowsWork(const RowsWork&) = delete;
    RowsWork& operator=(const RowsWork&) = delete;

    // Runs work on a snapshot of the model's rows, on a thread; the work keeps its result itself.
    // `finished` is called on this thread once it has ended (also for work replaced meanwhile).
    void start(GridModel& model, std::function<void(RowSnapshot&)> work,
               std::function<void()> finished);
    bool running() const { return static_cast<bool>(current_); }
    // Drops the work that runs, if any.
    void forget();

    enum class Outcome {
        Running,  // not ended yet (or no work at all)
        Ready,    // ended, and its result holds for the model's rows now
        Stale,    // rows came, went or moved meanwhile (or cells changed, where they matter)
        Failed    // the work failed (no memory for it)
    };
    // Once the work has ended it is no longer running, whatever the outcome.
    Outcome finish(const GridModel& model);

  private:
    struct Shared {
        std::shared_ptr<RowSnapshot> rows;
        std::atomic<bool> done{false};
        bool failed = false;
    };
    struct Job {
        std::thread thread;
        std::shared_ptr<Shared> shared;
    };
    // Joins the threads of replaced work that have ended (all: waits for every one).
    void joinEnded(bool all);
    std::uint64_t versionOf(const GridModel& model) const;

    const Cells cells_;
    std::unique_ptr<QObject> context_;  // finished calls reach the main thread through it
    std::unique_ptr<Job> current_;
    std::vector<Job> replaced_;
    std::uint64_t version_ = 0;
};
