// PNG files written on a pool: outcomes and follow-ups in the order the files were given,
// whatever finishes first; the caller's events while it waits; a disk that fills; a batch given
// up while full. Real files in a temporary directory, PNG files read back through libpng.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <map>
#include <set>
#include <thread>

#include "decode/png_batch.hpp"
#include "decode/tim_decoder.hpp"
#include "tests/engine/test_support.hpp"
#include "tests/support/pictures.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::decode {
namespace {

namespace fs = std::filesystem;
using timgen::Bytes;

// Every name in `directory`, hidden ones included.
std::set<std::string> namesIn(const fs::path& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

class PngBatchTest : public ::testing::Test {
protected:
    // `count` TIM files of every kind, most small, every tenth large enough to be finished after
    // those given after it, one that is no picture; their paths.
    std::vector<std::string> writeImages(std::size_t count)
    {
        static constexpr std::uint8_t kModes[] = {2, 3, 8, 9};
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i) {
            timgen::TimSpec spec{kModes[i % 4], 6, 3, 2, true, std::uint32_t(i + 1)};
            if (i % 10 == 0) spec = {2, 512, 256, 1, true, std::uint32_t(i + 1)};
            if (i == 5) spec = {3, 5, 1, 1, true, 5};  // a width field of no whole pixels
            images_.push_back(timgen::makeTim(spec));
            paths.push_back((dir_ / ("IMG" + std::to_string(1000 + i) + ".TIM")).string());
            test::writeFile(paths.back(), images_.back());
        }
        return paths;
    }

    bool holdsItsImage(std::size_t index, const std::string& pngPath) const
    {
        return test::pngPixels(pngPath) == decodeTim(images_[index], 0).picture->rgba;
    }

    test::TempDirectory scratch_{"rastek-png-batch"};
    const fs::path& dir_ = scratch_.path();
    std::vector<Bytes> images_;
};

// The same files and follow-ups with no pool and with pools of one and of several threads; the
// PNG files are byte for byte the same.
TEST_F(PngBatchTest, FollowUpsRunInTheOrderGiven)
{
    const std::vector<std::string> paths = writeImages(60);
    test::writeFile(dir_ / "IMG1007.PNG", {'k'});  // a PNG name taken before the batch
    std::map<std::string, Bytes> firstFiles;
    for (const unsigned workers : {0u, 1u, 6u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        std::optional<WorkPool> pool;
        if (workers > 0) pool.emplace(workers);
        std::vector<std::size_t> order;
        std::vector<BesideOutcome::Kind> kinds;
        {
            PngBatch batch(pool ? &*pool : nullptr);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                const auto then = [&, i](const BesideOutcome* png) {
                    order.push_back(i);
                    if (png) kinds.push_back(png->kind);
                    return true;
                };
                // Every seventh file keeps its place without a PNG.
                if (i % 7 == 3) batch.addWithoutPng(then);
                else batch.add(paths[i], then);
            }
            batch.finish();
            EXPECT_TRUE(batch.empty());
            EXPECT_EQ(batch.takeFailure(), std::nullopt);
        }
        ASSERT_EQ(order.size(), paths.size());
        for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
        std::size_t kind = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i % 7 == 3) continue;
            const std::string png = pngNameFor(paths[i]);
            const BesideOutcome::Kind expected = i == 5   ? BesideOutcome::Kind::NoPicture
                                                 : i == 7 ? BesideOutcome::Kind::Exists
                                                          : BesideOutcome::Kind::Written;
            EXPECT_EQ(kinds[kind++], expected) << i;
            if (expected != BesideOutcome::Kind::Written) continue;
            EXPECT_TRUE(holdsItsImage(i, png)) << i;
            const Bytes bytes = test::readFile(png);
            if (workers == 0) firstFiles[png] = bytes;
            else EXPECT_TRUE(bytes == firstFiles[png]) << i;
            fs::remove(png);
        }
        EXPECT_EQ(test::readFile(dir_ / "IMG1007.PNG"), Bytes{'k'});
    }
}

// One thread busy with a large picture: the batch, full, waits for it and lets the caller's
// events through meanwhile.
TEST_F(PngBatchTest, WaitingForRoomLetsEventsThrough)
{
    images_.push_back(timgen::makeTim({2, 2048, 1024, 1, true, 1}));
    images_.push_back(timgen::makeTim({9, 3, 2, 1, true, 2}));
    const std::string large = (dir_ / "LARGE.TIM").string(), small = (dir_ / "SMALL.TIM").string();
    test::writeFile(large, images_[0]);
    test::writeFile(small, images_[1]);
    WorkPool pool(1);
    int waits = 0;
    int done = 0;
    PngBatch batch(&pool, [&] { ++waits; });
    const auto then = [&](const BesideOutcome*) { return ++done, true; };
    batch.add(large, then);
    batch.add(small, then);
    EXPECT_EQ(done, 0);
    batch.addWithoutPng(then);  // no room before the large one is done
    EXPECT_GE(waits, 1);
    EXPECT_GE(done, 1);
    batch.finish();
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(holdsItsImage(0, pngNameFor(large)));
}

// A disk that is full after `budget` bytes, shared by every thread: the write that crosses it is
// cut short, every later one fails with ENOSPC.
class FillingDisk : public FileLayer {
public:
    explicit FillingDisk(std::size_t budget) : left_(budget) {}

    ssize_t write(int fd, const void* data, std::size_t count) override
    {
        std::size_t granted = 0;
        {
            std::lock_guard lock(mutex_);
            granted = std::min(count, left_);
            left_ -= granted;
        }
        if (granted == 0) {
            errno = ENOSPC;
            return -1;
        }
        return FileLayer::write(fd, data, granted);
    }

private:
    std::mutex mutex_;
    std::size_t left_;
};

// The disk fills while several threads write: the PNG files that fit are whole, the others leave
// nothing (no part of a file, no temporary file), and the first failure is reported once.
TEST_F(PngBatchTest, ADiskThatFillsLeavesOnlyWholeFiles)
{
    const std::vector<std::string> paths = writeImages(80);
    const std::set<std::string> before = namesIn(dir_);
    // About half of what the PNG files take.
    FillingDisk disk(80 * 400 + 8 * 300 * 1024);
    WorkPool pool(4);
    std::vector<BesideOutcome> outcomes;
    {
        PngBatch batch(&pool, {}, disk);
        for (const std::string& path : paths)
            batch.add(path, [&](const BesideOutcome* png) {
                outcomes.push_back(*png);
                errno = png->error;
                return png->kind != BesideOutcome::Kind::Failed;
            });
        batch.finish();
        EXPECT_EQ(batch.takeFailure(), ENOSPC);
        EXPECT_EQ(batch.takeFailure(), std::nullopt);
    }
    ASSERT_EQ(outcomes.size(), paths.size());
    std::size_t written = 0, failed = 0;
    std::set<std::string> expected = before;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const BesideOutcome& outcome = outcomes[i];
        EXPECT_EQ(outcome.pngPath, pngNameFor(paths[i]));
        if (outcome.kind == BesideOutcome::Kind::Written) {
            ++written;
            EXPECT_TRUE(holdsItsImage(i, outcome.pngPath)) << i;
            expected.insert(fs::path(outcome.pngPath).filename().string());
        } else if (outcome.kind == BesideOutcome::Kind::Failed) {
            ++failed;
            EXPECT_EQ(outcome.error, ENOSPC) << i;
        }
    }
    EXPECT_GT(written, 0u);
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(namesIn(dir_), expected);
}

// Holds every write back until it is opened.
class GatedDisk : public FileLayer {
public:
    ssize_t write(int fd, const void* data, std::size_t count) override
    {
        while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FileLayer::write(fd, data, count);
    }
    std::atomic<bool> open = false;
};

// Given up while full (a run that ends before its PNG files are finished): those being written
// are finished whole, the others are not begun, and no follow-up runs.
TEST_F(PngBatchTest, GivenUpWhileFullLeavesOnlyWholeFiles)
{
    const std::vector<std::string> paths = writeImages(40);
    const std::set<std::string> before = namesIn(dir_);
    GatedDisk disk;
    int followUps = 0;
    {
        WorkPool pool(2);
        std::atomic<bool> givingUp = false;
        // Opens the gate once the batch is being given up, while it waits for the files begun.
        std::jthread opener([&] {
            while (!givingUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            disk.open = true;
        });
        PngBatch batch(&pool, {}, disk);
        for (std::size_t i = 0; i < 4; ++i)
            batch.add(paths[10 * i], [&](const BesideOutcome*) { return ++followUps, true; });
        givingUp = true;
    }
    EXPECT_EQ(followUps, 0);
    std::set<std::string> after = namesIn(dir_);
    for (const std::string& name : before) after.erase(name);
    EXPECT_LE(after.size(), 2u);
    for (const std::string& name : after) {
        const auto index = std::size_t(std::stoi(name.substr(3, 4)) - 1000);
        EXPECT_TRUE(holdsItsImage(index, (dir_ / name).string())) << name;
    }
}

} // namespace
} // namespace rastek::decode
