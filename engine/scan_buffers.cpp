#include "scan_buffers.hpp"

#include <algorithm>
#include <new>

#include "sector_layout.hpp"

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
    bytes_.reset(new (std::nothrow) std::uint8_t[blockSize + windows + staging + window]);
    if (!bytes_) return;
    entries_.reset(new (std::nothrow) ReadAhead::Entry[entries]);
    if (!entries_) return;
    sortKeys_.reset(new (std::nothrow) std::uint64_t[2 * entries]);
    if (!sortKeys_) return;
    std::uint8_t* at = bytes_.get();
    buffers_ = {{at, blockSize},          {at + blockSize, windows},
                {entries_.get(), entries}, {sortKeys_.get(), 2 * entries},
                {at + blockSize + windows, staging}, {at + blockSize + windows + staging, window}};
}

} // namespace rastek
