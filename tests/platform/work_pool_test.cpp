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

// A result that needs no work waits behind slow pieces submitted before it, and those after it
// wait behind it; it never reaches a worker.
TEST(OrderedWork, AReadyResultKeepsItsPlace)
{
    for (unsigned threads : {0u, 2u}) {
        std::optional<WorkPool> pool;
        if (threads > 0) pool.emplace(threads);
        OrderedWork<int> work(pool ? &*pool : nullptr, 4);
        std::atomic<bool> release = threads == 0;
        work.submit([&] {
            while (!release) std::this_thread::sleep_for(1ms);
            return 1;
        });
        work.submitReady(2);
        work.submit([] { return 3; });
        if (threads > 0) {
            EXPECT_EQ(work.takeFor(10ms), std::nullopt);
            release = true;
        }
        EXPECT_EQ(work.take(), 1) << threads << " threads";
        EXPECT_EQ(work.take(), 2);
        EXPECT_EQ(work.take(), 3);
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

// Tasks posted one at a time with pauses shorter and longer than an idle worker looks for the
// next before it sleeps: none is left waiting for a worker that is not woken.
TEST(WorkPool, TasksPostedApartAreAllRun)
{
    WorkPool pool(3);
    OrderedWork<int> work(&pool, 1);
    for (int i = 0; i < 300; ++i) {
        work.submit([i] { return i; });
        ASSERT_EQ(work.takeFor(5s), std::optional(i));
        std::this_thread::sleep_for(std::chrono::microseconds((i * 37) % 500));
    }
}

// A worker held by a long task (a huge picture) is not waited for: a task posted meanwhile goes
// to another worker, also when it is the only one waiting.
TEST(WorkPool, ATaskIsNotLeftBehindALongOne)
{
    WorkPool pool(2);
    OrderedWork<int> slow(&pool, 1);
    OrderedWork<int> quick(&pool, 1);
    std::atomic<bool> release = false;
    slow.submit([&] {
        while (!release) std::this_thread::sleep_for(1ms);
        return 1;
    });
    std::this_thread::sleep_for(20ms);
    quick.submit([] { return 2; });
    EXPECT_EQ(quick.takeFor(5s), std::optional(2));
    release = true;
    EXPECT_EQ(slow.take(), 1);
}

// --threads N counts the caller's thread: N - 1 workers, none for 1.
TEST(WorkPool, AThreadCountIncludesTheCallers)
{
    EXPECT_EQ(makeWorkPool(1), nullptr);
    EXPECT_EQ(makeWorkPool(2)->threadCount(), 1u);
    EXPECT_EQ(makeWorkPool(5)->threadCount(), 4u);
    const std::unique_ptr<WorkPool> everyCore = makeWorkPool(0);
    EXPECT_EQ(everyCore ? everyCore->threadCount() : 0u, WorkPool::coreCount() - 1);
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
