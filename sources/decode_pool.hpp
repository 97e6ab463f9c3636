#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace rastek::sources {

// What decoding one block gave.
enum class BlockState : std::uint8_t {
    Good,
    Damaged,     // a CRC or the codec failed: its bytes read as zeros
    Unreadable,  // the file could not be read there
};

// Decodes the blocks of one container; one object serves one thread, and keeps its codecs'
// state from block to block.
class BlockWorker {
public:
    virtual ~BlockWorker() = default;
    // Decodes block `index` into `out` (blockBytes() long).
    virtual BlockState decode(std::uint64_t index, std::span<std::uint8_t> out) = 0;
};

// The blocks of a container: hunks of a CHD, blocks of 16 sectors of a PBP, runs of records of
// an ECM. Its workers read the file from the pool's threads at once.
class BlockSource {
public:
    virtual ~BlockSource() = default;
    virtual std::uint64_t blockCount() const = 0;
    virtual std::size_t blockBytes() const = 0;
    // The memory one worker keeps besides the block it decodes into.
    virtual std::size_t workerBytes() const = 0;
    virtual std::unique_ptr<BlockWorker> makeWorker() const = 0;
    // How far into the file the reading has come once block `index` is read: for progress.
    virtual std::uint64_t fileEnd(std::uint64_t index) const = 0;
};

// The memory a pool may take in all: blocks decoded ahead, the workers' buffers and codecs, its
// threads; with the search's own buffers the program stays under 48 MiB.
inline constexpr std::size_t kPoolMemoryBudget = std::size_t(32) << 20;

// Decodes a container's blocks ahead of the reader on threads of its own, in order: while the
// reader takes block n, the blocks of the next 2 MiB (and at least two a thread) are being decoded,
// and the blocks of its last few megabytes stay. Memory is bounded by a fixed number of blocks whatever the container.
// With one thread nothing runs beside the reader: each block is decoded when it is asked for.
// Threads start with the first read and stop when the pool goes, after the block each is decoding
// (a few milliseconds at most).
//
// Why not platform/work_pool, which writes PNG files beside the images: that pool runs
// independent tasks from a queue. Decoding needs what a queue does not give: each thread keeps its
// codecs' state from block to block (a zlib stream, a zstd context, a FLAC decoder), blocks land in
// a fixed ring that the reader's place moves over (so memory stays fixed however far ahead the
// threads could run), a reading that jumps elsewhere drops the work in flight, and a block the
// reader waits for wakes it alone.
class DecodePool {
public:
    struct Block {
        const std::uint8_t* bytes;  // blockBytes() of them, zeros unless Good
        BlockState state;
    };

    // `threads`: how many threads decode at once, the reader's own included, at most one a core;
    // 0 means one a core.
    DecodePool(const BlockSource& source, unsigned threads);
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // Block `index` for a reader going through the blocks in order: the blocks after it are
    // decoded ahead. The bytes stay valid until the next call.
    Block stream(std::uint64_t index);
    // Block `index` for a look aside (a few bytes far from the reading): decoded on the caller's
    // thread unless it is at hand, without moving the reading ahead.
    Block lookup(std::uint64_t index);

    // The threads that decode beside the reader (0 with one thread).
    unsigned backgroundThreads() const { return wantedThreads_; }
    // The most memory this pool holds in blocks and workers.
    std::size_t memoryBound() const;

private:
    struct Slot {
        enum class State : std::uint8_t { Empty, Decoding, Ready };
        std::vector<std::uint8_t> bytes;
        std::uint64_t block = UINT64_MAX;
        std::uint64_t generation = 0;
        State state = State::Empty;
        BlockState result = BlockState::Good;
    };
    struct Aside {
        std::vector<std::uint8_t> bytes;
        std::uint64_t block = UINT64_MAX;
        BlockState result = BlockState::Good;
        std::uint64_t used = 0;
    };

    void startThreads();
    // Waits for `done` while block `index` is being decoded: its worker wakes the reader alone.
    template <class Done>
    void awaitBlock(std::unique_lock<std::mutex>& lock, std::uint64_t index, Done done)
    {
        awaited_ = index;
        ready_.wait(lock, done);
        awaited_ = UINT64_MAX;
    }
    // The first block no worker may claim yet: `ahead_` beyond the reader's, within the ring.
    std::uint64_t claimLimit() const;
    void work(BlockWorker& worker);
    // Block `index` decoded by `worker` into `bytes`, which hold zeros unless it is Good.
    BlockState decodeInto(BlockWorker& worker, std::uint64_t index, std::vector<std::uint8_t>& bytes) const;
    Block decodeHere(std::vector<std::uint8_t>& bytes, std::uint64_t index, BlockState& result);
    Block fromSlot(Slot& slot) const;
    Slot& slotOf(std::uint64_t index) { return slots_[std::size_t(index % slots_.size())]; }

    const BlockSource& source_;
    std::size_t behind_;  // blocks kept behind the reader's
    std::size_t ahead_ = 0;  // blocks decoded ahead of it
    unsigned wantedThreads_;
    std::unique_ptr<BlockWorker> callerWorker_;
    std::vector<std::unique_ptr<BlockWorker>> workers_;
    std::vector<Slot> slots_;
    std::vector<Aside> asides_;
    std::uint64_t asideClock_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;       // workers: a block may be claimed, or the pool goes
    std::condition_variable ready_;      // the reader: the block it waits for is decoded
    std::uint64_t awaited_ = UINT64_MAX; // that block
    bool stopping_ = false;
    std::uint64_t windowStart_ = 0;      // the first block kept
    std::uint64_t nextClaim_ = 0;        // the first block no worker took yet
    std::uint64_t reading_ = 0;          // the block the reader took last
    std::uint64_t generation_ = 0;       // counts the times the reading moved elsewhere
    std::vector<std::jthread> threads_;  // last: they join before the rest goes
};

} // namespace rastek::sources
