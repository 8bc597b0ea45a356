#pragma once

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Parts of one job worked on by threads of their own, handed back in the order they were given:
// the thread that gives them takes each back once it is done, and stays free to answer meanwhile.
// The threads are as many as the cores the program may run on.
template <typename Part>
class OrderedWork {
  public:
    // `work` runs on the threads, on one part at a time; it should end soon once stopping() says
    // so.
    explicit OrderedWork(std::function<void(Part&)> work) : work_(std::move(work)) {
        const int threads = std::max(1, QThread::idealThreadCount());
        for (int k = 0; k < threads; ++k)
            threads_.emplace_back([this] { serve(); });
    }
    ~OrderedWork() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        given_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    int threads() const { return static_cast<int>(threads_.size()); }
    bool stopping() const { return stopping_; }
    // Parts given and not taken back yet.
    std::size_t pending() const {
        const std::lock_guard lock(mutex_);
        return inOrder_.size();
    }
    void give(std::unique_ptr<Part> part) {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(part.get());
            inOrder_.push_back({std::move(part), false});
        }
        given_.notify_one();
    }
    // The oldest part once it is done, waiting for it at most `wait`; none when it is not done by
    // then (or none is pending).
    std::unique_ptr<Part> takeOldest(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        const auto oldestDone = [this] { return !inOrder_.empty() && inOrder_.front().done; };
        if (inOrder_.empty() || !done_.wait_for(lock, wait, oldestDone)) return nullptr;
        std::unique_ptr<Part> part = std::move(inOrder_.front().part);
        inOrder_.pop_front();
        return part;
    }

  private:
    struct Given {
        std::unique_ptr<Part> part;
        bool done;
    };

    void serve() {
        for (;;) {
            Part* part = nullptr;
            {
                std::unique_lock lock(mutex_);
                given_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                if (stopping_) return;
                part = waiting_.front();
                waiting_.pop_front();
            }
            work_(*part);
            {
                const std::lock_guard lock(mutex_);
                for (Given& given : inOrder_) {
                    if (given.part.get() == part) given.done = true;
                }
            }
            done_.notify_one();
        }
    }

    std::function<void(Part&)> work_;
    mutable std::mutex mutex_;
    std::condition_variable given_;
    std::condition_variable done_;
    std::deque<Part*> waiting_;
    std::deque<Given> inOrder_;
    std::atomic<bool> stopping_ = false;
    std::vector<std::thread> threads_;
};
