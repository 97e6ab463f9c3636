#include "work_pool.hpp"

#include <algorithm>

namespace rastek {

WorkPool::WorkPool(unsigned threads)
{
    if (threads < 1) threads = 1;
    awake_ = threads;  // each worker counts itself asleep when it first finds nothing to do
    startedAt_.assign(threads, kNotRunning);
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        workers_.emplace_back([this, i](std::stop_token stop) { work(stop, i); });
}

WorkPool::~WorkPool()
{
    {
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
    }
    for (auto& worker : workers_) worker.request_stop();
    wake_.notify_all();
    workers_.clear();  // joins
}

// Waking a sleeping thread costs more than many a small task itself, and the poster is the
// search's thread. A worker that is awake takes the next task when it finishes its own, and
// wakes another when the tasks it leaves waiting outnumber the other workers awake; the poster
// wakes one only when the tasks waiting outnumber the workers awake that will soon be free (a
// worker in a long task, such as a huge picture, is not).
void WorkPool::post(std::function<void()> task)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        wake = queue_.size() + inLongTasks() > awake_;
    }
    if (wake) wake_.notify_one();
}

std::size_t WorkPool::inLongTasks() const
{
    const auto longAgo = std::chrono::steady_clock::now() - kLongTask;
    return std::size_t(std::count_if(startedAt_.begin(), startedAt_.end(),
                                     [&](const auto& started) { return started < longAgo; }));
}

unsigned WorkPool::coreCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

std::unique_ptr<WorkPool> makeWorkPool(unsigned threads)
{
    if (threads == 0) threads = WorkPool::coreCount();
    if (threads <= 1) return nullptr;
    return std::make_unique<WorkPool>(threads - 1);
}

void WorkPool::work(std::stop_token stop, std::size_t index)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            --awake_;
            const bool woken = wake_.wait(lock, stop, [&] { return !queue_.empty(); });
            ++awake_;
            if (!woken) return;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        const bool wakeAnother = queue_.size() + inLongTasks() >= awake_;
        startedAt_[index] = std::chrono::steady_clock::now();
        lock.unlock();
        if (wakeAnother) wake_.notify_one();
        task();
        task = nullptr;  // what it holds goes before the lock is taken again
        lock.lock();
        startedAt_[index] = kNotRunning;
    }
}

} // namespace rastek
