#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace rastek {

// A fixed set of worker threads that run queued tasks, oldest first. The program keeps its long
// work (the search, the writing of files) on the thread that started it; only pieces that need no
// shared state (decompressing a block, encoding a picture) are handed to a pool.
class WorkPool {
public:
    // `threads` workers, at least one.
    explicit WorkPool(unsigned threads);
    // Tasks not started yet are dropped; running ones are waited for. A pool outlives the work
    // queues that use it.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    unsigned threadCount() const { return unsigned(workers_.size()); }
    void post(std::function<void()> task);

    // The machine's cores, at least 1.
    static unsigned coreCount();

private:
    using Clock = std::chrono::steady_clock;
    // A task running longer than this may run much longer: its worker does not count as one
    // that will soon take the next task.
    static constexpr std::chrono::milliseconds kLongTask{1};
    static constexpr Clock::time_point kNotRunning = Clock::time_point::max();

    void work(std::stop_token stop, std::size_t index);
    std::size_t inLongTasks() const;  // under mutex_

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> queue_;
    std::size_t awake_ = 0;  // workers running a task or about to look for one
    std::vector<Clock::time_point> startedAt_;  // each worker's task, or kNotRunning
    std::vector<std::jthread> workers_;
};

// The pool for the thread count a user chose (--threads N, THREADS=N): N threads in all, the
// caller's among them, so N - 1 workers; 0 for every core; 1 for no pool at all (all work on the
// caller's thread).
std::unique_ptr<WorkPool> makeWorkPool(unsigned threads);

// Pieces of work run on a pool, at most `depth` at once, whose results come back in the order they
// were submitted. Without a pool each piece runs on the caller's thread when its result is taken,
// so that one thread means no thread at all. A piece may throw: taking its result throws it again.
// Destroying the queue drops the pieces not started and waits for those running, which may use
// what the caller owns.
template <class Result>
class OrderedWork {
public:
    OrderedWork(WorkPool* pool, std::size_t depth) : pool_(pool), depth_(depth < 1 ? 1 : depth) {}
    ~OrderedWork() { abandon(); }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // True while another piece may be submitted.
    bool hasRoom() const { return slots_.size() < depth_; }
    bool empty() const { return slots_.empty(); }
    std::size_t pending() const { return slots_.size(); }

    // A result that needs no work keeps its place in the order: it comes back after those
    // submitted before it, and costs no thread.
    void submitReady(Result result)
    {
        auto slot = std::make_shared<Slot>();
        slot->result.emplace(std::move(result));
        slot->started = slot->done = true;
        slots_.push_back(std::move(slot));
    }

    void submit(std::function<Result()> work)
    {
        auto slot = std::make_shared<Slot>();
        slot->work = std::move(work);
        slots_.push_back(slot);
        if (!pool_) return;
        pool_->post([slot, shared = shared_] {
            {
                std::lock_guard lock(shared->mutex);
                if (slot->abandoned) return;
                slot->started = true;
            }
            slot->run();
            std::lock_guard lock(shared->mutex);
            slot->done = true;
            shared->changed.notify_all();
        });
    }

    // The oldest piece's result, waiting for it.
    Result take()
    {
        std::optional<Result> result;
        while (!(result = takeFor(std::chrono::hours(1)))) {}
        return std::move(*result);
    }

    // The oldest piece's result, or nothing when it is not ready within `wait` (so that the caller
    // can look at Cancel meanwhile). A wait of zero only looks: a timed wait, however short,
    // sleeps for the timer's slack (50 µs), which asking after every piece can't afford.
    template <class Rep, class Period>
    std::optional<Result> takeFor(std::chrono::duration<Rep, Period> wait)
    {
        const std::shared_ptr<Slot> slot = slots_.front();
        if (!pool_) {
            if (!slot->done) slot->run();
        } else {
            std::unique_lock lock(shared_->mutex);
            if (!slot->done && (wait <= wait.zero() ||
                                !shared_->changed.wait_for(lock, wait, [&] { return slot->done; })))
                return std::nullopt;
        }
        slots_.pop_front();
        if (slot->error) std::rethrow_exception(slot->error);
        return std::move(slot->result);
    }

    // Drops the pieces not started and waits for those running.
    void abandon()
    {
        if (pool_) {
            std::unique_lock lock(shared_->mutex);
            for (const auto& slot : slots_)
                if (!slot->started) slot->abandoned = true;
            shared_->changed.wait(lock, [&] {
                for (const auto& slot : slots_)
                    if (slot->started && !slot->done) return false;
                return true;
            });
        }
        slots_.clear();
    }

private:
    struct Slot {
        std::function<Result()> work;
        std::optional<Result> result;
        std::exception_ptr error;
        // Under the shared mutex:
        bool started = false;
        bool done = false;
        bool abandoned = false;  // never to be started

        void run()
        {
            try {
                result.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            work = nullptr;
        }
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
    };

    WorkPool* pool_;
    std::size_t depth_;
    std::deque<std::shared_ptr<Slot>> slots_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace rastek
