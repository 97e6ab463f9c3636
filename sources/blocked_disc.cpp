/*
 * Serves byte reads of a decoded disc by mapping each offset through a run of sectors to a source
 * block and copying from that block's decoded bytes. A read goes through runHolding() and
 * blockFor(), which asks the decode pool and records by block what was taken and damaged;
 * damageIn() turns those records into sector numbers. The runs must ascend without gaps, since
 * they are searched by bisection and a read ends at a gap.
 */
#include "blocked_disc.hpp"

#include <algorithm>
#include <cstring>

namespace rastek::sources {

// The pool is given *source_, so source_ has to stay declared before pool_: members are
// initialised in declaration order.
BlockedDisc::BlockedDisc(Description description, std::unique_ptr<BlockSource> source, unsigned threads)
    : description_(std::move(description)),
      source_(std::move(source)),
      pool_(std::make_unique<DecodePool>(*source_, threads)),
      damaged_(std::size_t(source_->blockCount()), false),
      taken_(damaged_.size(), false)
{
    for (const SectorRun& run : description_.runs)
        decodedSize_ = std::max(decodedSize_, run.begin + run.sectors * run.decodedBytes);
}

// The pool's threads stop before the source they read goes.
BlockedDisc::~BlockedDisc()
{
    pool_.reset();
}

const SectorRun* BlockedDisc::runHolding(std::uint64_t offset) const
{
    const auto& runs = description_.runs;
    // Finds the first run beginning after the offset, which leaves the one before it as the only
    // candidate. With runs at 0 and 4704, offset 4704 gives the second and 4703 the first.
    auto after = std::upper_bound(runs.begin(), runs.end(), offset,
                                  [](std::uint64_t at, const SectorRun& run) { return at < run.begin; });
    if (after == runs.begin()) return nullptr;
    const SectorRun& run = *(after - 1);
    return offset < run.begin + run.sectors * run.decodedBytes ? &run : nullptr;
}

std::optional<DecodePool::Block> BlockedDisc::blockFor(std::uint64_t block, bool streaming)
{
    // A small read next to the last streamed block still belongs to the reading: with streamed_ at
    // 10, blocks 9 to 11 are streamed and block 12 is looked up aside.
    const bool onTheWay = streamed_ != UINT64_MAX && block + 1 >= streamed_ && block <= streamed_ + 1;
    DecodePool::Block taken{};
    if (streaming || onTheWay) {
        taken = pool_->stream(block);
        streamed_ = block;
        fileDone_ = std::max(fileDone_, source_->fileEnd(block));
    } else {
        taken = pool_->lookup(block);
    }
    taken_[std::size_t(block)] = true;
    if (taken.state == BlockState::Unreadable) return std::nullopt;
    if (taken.state == BlockState::Damaged) damaged_[std::size_t(block)] = true;
    return taken;
}

ssize_t BlockedDisc::read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset)
{
    if (offset >= decodedSize_) return 0;
    count = std::size_t(std::min<std::uint64_t>(count, decodedSize_ - offset));
    const bool streaming = count > kStreamingRead;
    const std::size_t blockBytes = source_->blockBytes();
    std::uint64_t heldBlock = UINT64_MAX;
    const std::uint8_t* held = nullptr;
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        const SectorRun* run = runHolding(at);
        if (!run) break;
        const std::uint64_t inRun = at - run->begin;
        const std::uint64_t sector = inRun / run->decodedBytes;
        const auto within = std::size_t(inRun % run->decodedBytes);
        // With 2,448 stored bytes a sector and blocks of 19,584, stored sector 10 starts at
        // 24,480: block 1, 4,896 bytes in.
        const std::uint64_t stored = (run->firstStored + sector) * run->storedBytes;
        const std::uint64_t block = stored / blockBytes;
        if (block != heldBlock) {
            const auto taken = blockFor(block, streaming);
            // Bytes already copied are returned as a short count; the error shows only when the
            // first block fails. Damaged blocks are still delivered.
            if (!taken) return done > 0 ? ssize_t(done) : -1;
            held = taken->bytes;
            heldBlock = block;
        }
        const std::uint8_t* from = held + stored % blockBytes;
        const std::size_t n = std::min(run->decodedBytes - within, count - done);
        if (run->swapPairs) {
            // The flip is on the position in the sector, not in the buffer, so a read starting at
            // an odd byte still gets the right half of each sample.
            for (std::size_t i = 0; i < n; ++i) buffer[done + i] = from[(within + i) ^ 1];
        } else {
            std::memcpy(buffer + done, from + within, n);
        }
        done += n;
    }
    return ssize_t(done);
}

// Blocks that no read took yet (those of an image that a listing passes over) are decoded aside:
// the answer must not depend on how far the reading has come.
DamagedSectors BlockedDisc::damageIn(std::uint64_t begin, std::uint64_t end)
{
    DamagedSectors damage;
    const std::size_t blockBytes = source_->blockBytes();
    for (const SectorRun& run : description_.runs) {
        const std::uint64_t runEnd = run.begin + run.sectors * run.decodedBytes;
        if (runEnd <= begin || run.begin >= end) continue;
        const std::uint64_t first = (std::max(begin, run.begin) - run.begin) / run.decodedBytes;
        const std::uint64_t last = (std::min(end, runEnd) - run.begin - 1) / run.decodedBytes;
        const std::uint64_t perBlock = std::max<std::uint64_t>(1, blockBytes / run.storedBytes);
        for (std::uint64_t sector = first; sector <= last;) {
            const std::uint64_t stored = run.firstStored + sector;
            const std::uint64_t block = stored * run.storedBytes / blockBytes;
            // The first sector of the run past this block. With 8 sectors a block and firstStored
            // 4, block 0 ends at the run's sector 4.
            const std::uint64_t blockEnd = std::min(last + 1, (block + 1) * perBlock - run.firstStored);
            if (!taken_[std::size_t(block)]) blockFor(block, false);
            if (damaged_[std::size_t(block)]) {
                for (std::uint64_t s = sector; s < blockEnd; ++s) {
                    if (damage.first.size() < DamagedSectors::kNamed) damage.first.push_back(run.firstSector + s);
                    ++damage.count;
                }
            }
            sector = std::max(blockEnd, sector + 1);
        }
    }
    return damage;
}

} // namespace rastek::sources
