#include "decode_pool.hpp"

#include <algorithm>

namespace rastek::sources {
namespace {

// Blocks looked at aside from the reading (records far ahead), kept in case they are asked for
// again.
constexpr std::size_t kAsides = 4;

// The reader's last few megabytes stay decoded: the search looks back at them (where an image it
// found begins, which the listing reads the disc's file names from) after its blocks moved on.
constexpr std::size_t kKeptBehind = std::size_t(3) << 20;

// What a thread holds besides its worker: the part of its stack it touches and its allocator's
// arena, where its block is decoded first.
constexpr std::size_t kThreadBytes = std::size_t(256) << 10;

// The search takes a megabyte of data at a time, then searches it: the threads decode on
// meanwhile, as far as its next such piece, so that it waits for none of them.
constexpr std::size_t kDecodedAhead = std::size_t(2) << 20;

std::size_t blocksFor(std::size_t bytes, std::size_t blockBytes)
{
    return (bytes + blockBytes - 1) / blockBytes;
}

// Two blocks for every thread keep each busy while the reader takes one.
std::size_t blocksAhead(unsigned threads, std::size_t blockBytes)
{
    return threads == 0 ? 0 : std::max(2 * std::size_t(threads), blocksFor(kDecodedAhead, blockBytes));
}

// The blocks ahead, the reader's own and those behind it.
std::size_t slotsFor(unsigned threads, std::size_t blockBytes)
{
    return blocksAhead(threads, blockBytes) + 1 + blocksFor(kKeptBehind, blockBytes);
}

std::size_t memoryFor(unsigned threads, std::size_t blockBytes, std::size_t workerBytes)
{
    return (slotsFor(threads, blockBytes) + kAsides + threads) * blockBytes +
           (std::size_t(threads) + 1) * workerBytes + threads * kThreadBytes;
}

} // namespace

// More threads than cores would decode no faster, each holding its blocks and codecs all the same.
DecodePool::DecodePool(const BlockSource& source, unsigned threads)
    : source_(source), behind_(blocksFor(kKeptBehind, source.blockBytes()))
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = threads == 0 ? cores : std::min(threads, cores);
    unsigned background = wanted - 1;
    while (background > 0 && memoryFor(background, source.blockBytes(), source.workerBytes()) > kPoolMemoryBudget)
        --background;
    wantedThreads_ = background;
    ahead_ = blocksAhead(background, source.blockBytes());
    slots_.resize(slotsFor(background, source.blockBytes()));
    asides_.resize(kAsides);
    callerWorker_ = source.makeWorker();
}

DecodePool::~DecodePool()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

std::size_t DecodePool::memoryBound() const
{
    return memoryFor(wantedThreads_, source_.blockBytes(), source_.workerBytes());
}

void DecodePool::startThreads()
{
    for (unsigned i = 0; i < wantedThreads_; ++i) {
        workers_.push_back(source_.makeWorker());
        BlockWorker& worker = *workers_.back();
        threads_.emplace_back([this, &worker] { work(worker); });
    }
}

// The mutex is taken twice a block by each thread: a condition variable of its own (not one that
// takes a stop token) and a reader woken only for the block it waits for keep it short.
void DecodePool::work(BlockWorker& worker)
{
    std::vector<std::uint8_t> own;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || nextClaim_ < claimLimit(); });
        if (stopping_) return;
        const std::uint64_t index = nextClaim_++;
        const std::uint64_t generation = generation_;
        Slot& slot = slotOf(index);
        slot.block = index;
        slot.generation = generation;
        slot.state = Slot::State::Decoding;
        lock.unlock();
        const BlockState result = decodeInto(worker, index, own);
        lock.lock();
        // The reading may have moved elsewhere meanwhile and given the slot to another block.
        if (slot.block == index && slot.generation == generation && slot.state == Slot::State::Decoding) {
            slot.bytes.swap(own);
            slot.result = result;
            slot.state = Slot::State::Ready;
            if (awaited_ == index) ready_.notify_one();
        }
    }
}

DecodePool::Block DecodePool::fromSlot(Slot& slot) const
{
    return {slot.bytes.data(), slot.result};
}

BlockState DecodePool::decodeInto(BlockWorker& worker, std::uint64_t index, std::vector<std::uint8_t>& bytes) const
{
    bytes.resize(source_.blockBytes());
    const BlockState result = worker.decode(index, bytes);
    if (result != BlockState::Good) std::fill(bytes.begin(), bytes.end(), std::uint8_t(0));
    return result;
}

DecodePool::Block DecodePool::decodeHere(std::vector<std::uint8_t>& bytes, std::uint64_t index,
                                         BlockState& result)
{
    result = decodeInto(*callerWorker_, index, bytes);
    return {bytes.data(), result};
}

DecodePool::Block DecodePool::stream(std::uint64_t index)
{
    if (wantedThreads_ == 0) {
        Slot& slot = slotOf(index);
        if (slot.block == index && slot.state == Slot::State::Ready) return fromSlot(slot);
        slot.block = index;
        slot.state = Slot::State::Ready;
        return decodeHere(slot.bytes, index, slot.result);
    }
    if (threads_.empty()) startThreads();
    std::unique_lock lock(mutex_);
    const std::uint64_t limit = claimLimit();
    // A reading that moved back behind the blocks kept, or on past those being decoded, starts anew.
    const bool jumped = index < windowStart_ || index > nextClaim_;
    if (jumped) {
        ++generation_;
        windowStart_ = index;
        nextClaim_ = index;
    }
    reading_ = index;
    // The blocks just behind this one stay; those further behind may be taken for blocks ahead.
    windowStart_ = std::max(windowStart_, index - std::min<std::uint64_t>(index, behind_));
    // A worker for each block that became claimable: waking them all for one block would have them
    // queue for the lock, and go back to sleep but one.
    const std::uint64_t claimable = jumped ? wantedThreads_ : claimLimit() - std::min(limit, claimLimit());
    if (claimable >= wantedThreads_) wake_.notify_all();
    else
        for (std::uint64_t i = 0; i < claimable; ++i) wake_.notify_one();
    Slot& slot = slotOf(index);
    awaitBlock(lock, index, [&] {
        return slot.block == index && slot.generation == generation_ && slot.state == Slot::State::Ready;
    });
    return fromSlot(slot);
}

DecodePool::Block DecodePool::lookup(std::uint64_t index)
{
    {
        std::unique_lock lock(mutex_);
        Slot& slot = slotOf(index);
        // A slot behind the window may be taken for a block ahead at any moment.
        const bool kept = wantedThreads_ == 0 || (slot.generation == generation_ && index >= windowStart_ &&
                                                  index < windowStart_ + slots_.size());
        if (slot.block == index && kept && slot.state != Slot::State::Empty) {
            awaitBlock(lock, index, [&] { return slot.block != index || slot.state == Slot::State::Ready; });
            if (slot.block == index) return fromSlot(slot);
        }
    }
    ++asideClock_;
    for (Aside& aside : asides_) {
        if (aside.block != index) continue;
        aside.used = asideClock_;
        return {aside.bytes.data(), aside.result};
    }
    Aside& oldest = *std::min_element(asides_.begin(), asides_.end(),
                                      [](const Aside& a, const Aside& b) { return a.used < b.used; });
    oldest.block = index;
    oldest.used = asideClock_;
    return decodeHere(oldest.bytes, index, oldest.result);
}

std::uint64_t DecodePool::claimLimit() const
{
    return std::min({reading_ + ahead_ + 1, windowStart_ + slots_.size(),
                     source_.blockCount()});
}

} // namespace rastek::sources
