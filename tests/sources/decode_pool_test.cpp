// The decode pool on blocks whose bytes tell their number: whatever the order of the reads (on
// in order, jumps back and ahead, looks aside), each read gets its block's bytes; one thread
// means none beside the reader; the memory stays bounded for any block size and thread count;
// a pool destroyed mid-reading stops its threads after the blocks they are decoding.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "sources/decode_pool.hpp"

namespace rastek::test {
namespace {

using sources::BlockState;

class NumberedBlocks final : public sources::BlockSource {
public:
    NumberedBlocks(std::uint64_t count, std::size_t bytes, std::chrono::microseconds pause = {})
        : count_(count), bytes_(bytes), pause_(pause), timesDecoded_(count)
    {
    }

    std::uint64_t blockCount() const override { return count_; }
    std::size_t blockBytes() const override { return bytes_; }
    std::size_t workerBytes() const override { return 0; }
    std::uint64_t fileEnd(std::uint64_t index) const override { return index; }
    std::unique_ptr<sources::BlockWorker> makeWorker() const override
    {
        struct Worker final : sources::BlockWorker {
            explicit Worker(const NumberedBlocks& source) : blocks(source) {}
            BlockState decode(std::uint64_t index, std::span<std::uint8_t> out) override
            {
                ++blocks.decoded;
                ++blocks.timesDecoded_[index];
                if (blocks.pause_.count() > 0) std::this_thread::sleep_for(blocks.pause_);
                for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::uint8_t(index * 7 + i);
                return index % 13 == 5 ? BlockState::Damaged : BlockState::Good;
            }
            const NumberedBlocks& blocks;
        };
        return std::make_unique<Worker>(*this);
    }

    mutable std::atomic<std::uint64_t> decoded{0};
    unsigned timesDecoded(std::uint64_t index) const { return timesDecoded_[index]; }

private:
    std::uint64_t count_;
    std::size_t bytes_;
    std::chrono::microseconds pause_;
    mutable std::vector<std::atomic<unsigned>> timesDecoded_;
};

void expectBlock(const sources::DecodePool::Block& block, std::uint64_t index, std::size_t bytes)
{
    const bool damaged = index % 13 == 5;
    ASSERT_EQ(block.state, damaged ? BlockState::Damaged : BlockState::Good) << index;
    for (std::size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(block.bytes[i], damaged ? 0 : std::uint8_t(index * 7 + i)) << index << "@" << i;
}

TEST(DecodePoolTest, EveryReadGetsItsBlockInAnyOrder)
{
    const NumberedBlocks blocks(500, 100);
    for (const unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        sources::DecodePool pool(blocks, threads);
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        EXPECT_EQ(pool.backgroundThreads(), std::min(threads, cores) - 1) << "the reader is one of the threads";
        std::mt19937 random(threads);
        std::uint64_t at = 0;
        for (int step = 0; step < 3000; ++step) {
            const auto move = unsigned(random() % 20);
            if (move == 0) at = random() % 500;                       // a jump
            else if (move == 1 && at > 0) --at;                        // one back
            else if (move == 2) {                                      // a look aside
                const std::uint64_t aside = random() % 500;
                expectBlock(pool.lookup(aside), aside, 100);
                continue;
            } else at = (at + 1) % 500;                                // on
            expectBlock(pool.stream(at), at, 100);
        }
    }
}

// The listing reads the disc's file names where an image it found begins, after the reading has
// moved on: the reader's last megabytes are not decoded again.
TEST(DecodePoolTest, LooksBackAtTheLastMegabytesWithoutDecodingAgain)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const NumberedBlocks blocks(1000, 19584);
        sources::DecodePool pool(blocks, threads);
        for (std::uint64_t i = 0; i < 200; ++i) expectBlock(pool.stream(i), i, 19584);
        // The threads go on decoding ahead meanwhile: only the blocks behind the reader are counted.
        for (std::uint64_t i = 200 - 3 * 1024 * 1024 / 19584; i < 200; ++i) {
            expectBlock(pool.lookup(i), i, 19584);
            EXPECT_EQ(blocks.timesDecoded(i), 1u) << i;
        }
        expectBlock(pool.lookup(20), 20, 19584);
        EXPECT_EQ(blocks.timesDecoded(20), 2u) << "a block further back is decoded aside";
    }
}

TEST(DecodePoolTest, MemoryStaysBoundedForAnyBlockSizeAndThreadCount)
{
    for (const std::size_t bytes : {std::size_t(37632), std::size_t(1) << 20}) {
        for (const unsigned threads : {1u, 15u, 64u, 1024u}) {
            const NumberedBlocks blocks(10, bytes);
            sources::DecodePool pool(blocks, threads);
            EXPECT_LE(pool.memoryBound(), sources::kPoolMemoryBudget) << bytes << " bytes, " << threads << " threads";
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            EXPECT_GE(pool.backgroundThreads(), threads == 1 || cores == 1 ? 0u : 1u);
            EXPECT_LT(pool.backgroundThreads(), cores) << "more threads than cores decode no faster";
        }
    }
}

TEST(DecodePoolTest, DestroyedMidReadingItStopsItsThreads)
{
    const NumberedBlocks blocks(1'000'000, 64, std::chrono::microseconds(2000));
    {
        sources::DecodePool pool(blocks, 8);
        for (std::uint64_t i = 0; i < 5; ++i) expectBlock(pool.stream(i), i, 64);
    }
    // The threads decoded what the window ahead holds, not the million blocks.
    const std::uint64_t decoded = blocks.decoded;
    EXPECT_LT(decoded, 100u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(blocks.decoded, decoded) << "a thread still decodes";
}

} // namespace
} // namespace rastek::test
