#include "platform/work_pool.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace rastek {
namespace {

// Pieces that finish in the reverse of their order still come back in order, with a pool of any
// size and without one.
TEST(OrderedWork, ResultsComeBackInTheOrderSubmitted)
{
    for (unsigned threads : {0u, 1u, 4u}) {
        std::optional<WorkPool> pool;
        if (threads > 0) pool.emplace(threads);
        OrderedWork<int> work(pool ? &*pool : nullptr, 8);
        for (int i = 0; i < 8; ++i)
            work.submit([i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(8 - i));
                return i;
            });
        EXPECT_FALSE(work.hasRoom());
        for (int i = 0; i < 8; ++i) EXPECT_EQ(work.take(), i) << threads << " threads";
        EXPECT_TRUE(work.empty());
    }
}

TEST(OrderedWork, WithoutAPoolAPieceRunsOnTheCallersThreadWhenTaken)
{
    OrderedWork<std::thread::id> work(nullptr, 2);
    bool ran = false;
    work.submit([&] {
        ran = true;
        return std::this_thread::get_id();
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(work.take(), std::this_thread::get_id());
}

TEST(OrderedWork, APieceThatThrowsThrowsWhenItsResultIsTaken)
{
    WorkPool pool(2);
    OrderedWork<int> work(&pool, 4);
    work.submit([] { return 1; });
    work.submit([]() -> int { throw std::bad_alloc(); });
    work.submit([] { return 3; });
    EXPECT_EQ(work.take(), 1);
    EXPECT_THROW(work.take(), std::bad_alloc);
    EXPECT_EQ(work.take(), 3);
}

// The caller looks at Cancel while a slow piece runs.
TEST(OrderedWork, TakingWithATimeLimitGivesNothingUntilThePieceIsDone)
{
    WorkPool pool(1);
    OrderedWork<int> work(&pool, 1);
    std::atomic<bool> release = false;
    work.submit([&] {
        while (!release) std::this_thread::sleep_for(1ms);
        return 7;
    });
    EXPECT_EQ(work.takeFor(20ms), std::nullopt);
    release = true;
    EXPECT_EQ(work.take(), 7);
}

// Abandoning waits for the running piece (it may use what the caller owns) and never starts the
// others, also once a worker is free again.
TEST(OrderedWork, AbandoningWaitsForRunningPiecesAndDropsTheRest)
{
    WorkPool pool(1);
    std::atomic<int> started = 0;
    std::atomic<bool> finished = false;
    {
        OrderedWork<int> work(&pool, 4);
        for (int i = 0; i < 4; ++i)
            work.submit([&] {
                ++started;
                std::this_thread::sleep_for(30ms);
                finished = true;
                return 0;
            });
        while (started == 0) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(finished);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(started, 1);
}

TEST(WorkPool, RunsEveryTaskPostedAndCountsItsThreads)
{
    std::atomic<int> ran = 0;
    {
        WorkPool pool(3);
        EXPECT_EQ(pool.threadCount(), 3u);
        OrderedWork<int> work(&pool, 100);
        for (int i = 0; i < 100; ++i) work.submit([&] { return ++ran; });
        while (!work.empty()) work.take();
    }
    EXPECT_EQ(ran, 100);
    EXPECT_GE(WorkPool::coreCount(), 1u);
}

} // namespace
} // namespace rastek
