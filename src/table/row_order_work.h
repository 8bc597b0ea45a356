#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "table/row_order.h"

class GridModel;

// A sort of the grid's rows on a thread of its own, so that the window answers while it runs. The
// thread reads a snapshot of the rows (row_snapshot.h), never the grid; its order goes into the
// grid on the main thread, and only while the grid still has the rows it was computed for. A
// newer sort replaces one that runs: the older thread ends on its own and its order is dropped.
class RowOrderWork {
  public:
    // Sorts of fewer rows are done at once, in a few hundredths of a second and without a note
    // that comes and goes. Tests lower it.
    static inline int threadFromRows = 100000;
    // Runs on the thread before its work; a test holds the thread there to act meanwhile.
    static inline std::function<void()> beforeWork;

    RowOrderWork();
    // Waits for the threads still running: they read only their snapshots, but use the
    // program's collation until they are done.
    ~RowOrderWork();
    RowOrderWork(const RowOrderWork&) = delete;
    RowOrderWork& operator=(const RowOrderWork&) = delete;

    // Starts sorting the model's rows; `finished` is called on this thread once the order is
    // ready (not for a sort replaced or forgotten meanwhile).
    void start(GridModel& model, const RowOrderRequest& request, std::function<void()> finished);
    bool running() const { return static_cast<bool>(current_); }
    const RowOrderRequest& request() const { return request_; }
    // Drops the sort that runs, if any.
    void forget();

    enum class Outcome {
        Running,  // no order yet (or no sort at all)
        Applied,  // the rows stand in the new order
        Stale,    // rows came, went or moved meanwhile: the order is dropped
        Failed    // the thread found no memory for the sort
    };
    // Puts the finished order into the model, which must be the one the sort started on.
    Outcome finish(GridModel& model);

  private:
    struct Shared {
        std::shared_ptr<RowSnapshot> rows;
        std::vector<std::uint32_t> order;
        std::atomic<bool> done{false};
        bool failed = false;
    };
    struct Job {
        std::thread thread;
        std::shared_ptr<Shared> shared;
    };
    // Joins the threads of replaced sorts that have ended.
    void joinEnded(bool all);

    std::unique_ptr<QObject> context_;  // finished calls reach the main thread through it
    std::unique_ptr<Job> current_;
    std::vector<Job> replaced_;
    RowOrderRequest request_;
    std::uint64_t rowsVersion_ = 0;
};
