#include "scan_buffers.hpp"

#include <algorithm>
#include <new>

#include "sources/sector_layout.hpp"

namespace rastek {
namespace {

constexpr std::size_t kMaxWindow = 64 * 1024;
constexpr std::size_t kMaxStagedSectors = 64;

} // namespace

// The window and the staging buffer shrink with the block, so that tests with tiny blocks run
// through their edges too. A staging buffer of a few sectors stays in the processor's cache
// between the read into it and the gather out of it.
ScanMemory::ScanMemory(std::size_t blockSize)
{
    const std::size_t window = std::min(kMaxWindow, blockSize);
    const std::size_t windows = ReadAhead::kWindows * window;
    const std::size_t sectors = std::clamp<std::size_t>(blockSize / kSectorUserData, 1, kMaxStagedSectors);
    const std::size_t staging = sectors * kMaxSectorSize;
    // Candidates lie at least this far apart: a header's bytes 0 to 11 leave no room for another.
    const std::size_t entries = blockSize / kAheadRecordSize + 1;
    const std::size_t blockBuffer = blockSize + ReadAhead::kHeaderRoom;
    bytes_.reset(new (std::nothrow) std::uint8_t[2 * blockBuffer + windows + staging + window]);
    if (!bytes_) return;
    entries_.reset(new (std::nothrow) ReadAhead::Entry[entries]);
    if (!entries_) return;
    sortKeys_.reset(new (std::nothrow) std::uint64_t[2 * entries]);
    if (!sortKeys_) return;
    std::uint8_t* at = bytes_.get();
    const auto take = [&](std::size_t size) {
        const std::span<std::uint8_t> part(at, size);
        at += size;
        return part;
    };
    buffers_.blocks = {take(blockBuffer), take(blockBuffer)};
    buffers_.block = buffers_.blocks[0].first(blockSize);
    buffers_.lengths = take(windows);
    buffers_.sectors = take(staging);
    buffers_.lookout = take(window);
    buffers_.ahead = {entries_.get(), entries};
    buffers_.sortKeys = {sortKeys_.get(), 2 * entries};
}

} // namespace rastek
