#include "work_pool.hpp"

namespace rastek {

WorkPool::WorkPool(unsigned threads)
{
    if (threads < 1) threads = 1;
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

void WorkPool::post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

unsigned WorkPool::coreCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

void WorkPool::work(std::stop_token stop)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

} // namespace rastek
