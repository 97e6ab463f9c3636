#include "work_pool.hpp"

namespace rastek {

WorkPool::WorkPool(unsigned threads)
{
    if (threads < 1) threads = 1;
    awake_ = threads;  // each worker counts itself asleep when it first finds nothing to do
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        workers_.emplace_back([this](std::stop_token stop) { work(stop); });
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

// A worker that is awake takes the next task when it finishes its own, so one is woken only
// when the tasks waiting outnumber those awake: waking a sleeping thread costs the poster more
// than many a small task itself.
void WorkPool::post(std::function<void()> task)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        wake = queue_.size() > awake_;
    }
    if (wake) wake_.notify_one();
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

void WorkPool::work(std::stop_token stop)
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
        lock.unlock();
        task();
        task = nullptr;  // what it holds goes before the lock is taken again
        lock.lock();
    }
}

} // namespace rastek
