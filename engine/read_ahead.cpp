#include "read_ahead.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace rastek {
namespace {

// Filled in place: a record returned by value goes through the stack in pieces that the
// processor can't forward to the copy after it, which cost gathering a third of its time.
void copyRecord(AheadRecord& record, const std::uint8_t* bytes, std::size_t available)
{
    if (available >= kAheadRecordSize) {  // nearly always: a copy of fixed size, inlined
        std::memcpy(record.bytes.data(), bytes, kAheadRecordSize);
        record.size = kAheadRecordSize;
        return;
    }
    record = {};
    std::memcpy(record.bytes.data(), bytes, available);
    record.size = std::uint8_t(available);
}

} // namespace

ReadAhead::ReadAhead(std::array<std::span<std::uint8_t>, 2> blocks, std::span<std::uint8_t> windows,
                     std::span<Entry> entries, std::span<std::uint64_t> sortKeys)
    : blocks_(blocks),
      blockSize_(blocks[0].size() - kHeaderRoom),
      windowBytes_(windows),
      windowSize_(windows.size() / kWindows),
      entries_(entries),
      sortKeys_(sortKeys)
{
}

void ReadAhead::forget()
{
    windows_.fill({});
    latest_ = 0;
    reads_ = 0;
    startBlock(0);
}

void ReadAhead::startBlock(std::uint64_t blockEnd)
{
    next_ = {blockEnd - std::min<std::uint64_t>(blockEnd, kHeaderRoom), 0, false, 0};
    nextTried_ = false;
    gathered_ = false;
    gatheredCount_ = 0;
    cursor_ = 0;
    misses_ = 0;
    lookups_ = 0;
}

std::optional<std::size_t> ReadAhead::takeNextBlock(std::uint64_t offset, std::span<std::uint8_t>& block)
{
    if (offset < next_.start || offset - next_.start > kHeaderRoom || offset - next_.start >= next_.count)
        return std::nullopt;
    const auto skipped = std::size_t(offset - next_.start);
    const std::size_t count = std::min(next_.count - skipped, blockSize_);
    std::swap(blocks_[0], blocks_[1]);
    block = blocks_[0].subspan(skipped, blockSize_);
    next_.count = 0;
    return count;
}

const std::uint8_t* ReadAhead::recordIn(const Window& window, const std::uint8_t* bytes,
                                        std::uint64_t position, std::size_t& available)
{
    if (position < window.start || position >= window.start + window.count) return nullptr;
    const auto at = std::size_t(position - window.start);
    if (at + kAheadRecordSize > window.count && !window.endsData) return nullptr;
    available = std::min(window.count - at, kAheadRecordSize);
    return bytes + at;
}

// The next block is read on the first record asked for in it.
const std::uint8_t* ReadAhead::fromNextBlock(DataSource& data, std::uint64_t position,
                                             std::size_t& available)
{
    if (!nextTried_ && inNextBlock(position)) {
        nextTried_ = true;
        ++reads_;
        const ssize_t got = data.read(blocks_[1].data(), blocks_[1].size(), next_.start);
        next_.count = got > 0 ? std::size_t(got) : 0;
        next_.endsData = next_.count < blocks_[1].size();
    }
    return recordIn(next_, blocks_[1].data(), position, available);
}

const std::uint8_t* ReadAhead::fromWindow(std::uint64_t position, std::size_t& available)
{
    for (std::size_t w = 0; w < kWindows; ++w) {
        const std::uint8_t* bytes = recordIn(windows_[w], bytesOf(w), position, available);
        if (!bytes) continue;
        windows_[w].lastUse = ++uses_;
        latest_ = w;
        return bytes;
    }
    return nullptr;
}

// A miss: the window used least recently is read again from `position` on.
const std::uint8_t* ReadAhead::readWindow(DataSource& data, std::uint64_t position,
                                          std::size_t& available)
{
    ++misses_;
    ++reads_;
    const auto oldest = std::min_element(windows_.begin(), windows_.end(), [](const Window& a, const Window& b) {
        return a.lastUse < b.lastUse;
    });
    const auto w = std::size_t(oldest - windows_.begin());
    const ssize_t got = data.read(bytesOf(w), windowSize_, position);
    Window& window = *oldest;
    window.start = position;
    window.count = got > 0 ? std::size_t(got) : 0;
    window.endsData = window.count < windowSize_;
    window.lastUse = ++uses_;
    latest_ = w;
    if (window.count == 0) return nullptr;
    available = std::min(window.count, kAheadRecordSize);
    return bytesOf(w);
}

const std::uint8_t* ReadAhead::find(DataSource& data, std::uint64_t position,
                                    std::size_t candidate, std::size_t& available)
{
    if (const std::uint8_t* bytes = fromNextBlock(data, position, available)) return bytes;
    if (gathered_) {
        if (const std::uint8_t* bytes = fromGathered(position, candidate, available)) return bytes;
    }
    if (const std::uint8_t* bytes = fromWindow(position, available)) return bytes;
    return readWindow(data, position, available);
}

std::optional<AheadRecord> ReadAhead::recordAt(DataSource& data, std::uint64_t position,
                                               std::size_t candidate)
{
    if (!gathered_) ++lookups_;
    std::size_t available = 0;
    const std::uint8_t* bytes = find(data, position, candidate, available);
    if (!bytes) return std::nullopt;
    AheadRecord record;
    copyRecord(record, bytes, available);
    return record;
}

std::optional<std::uint32_t> ReadAhead::le32Found(DataSource& data, std::uint64_t position,
                                                  std::size_t candidate)
{
    std::size_t available = 0;
    const std::uint8_t* bytes = find(data, position, candidate, available);
    if (!bytes || available < 4) return std::nullopt;
    return readLe32(bytes);
}

// Sorts the entries' indexes by position, radix-sorting numbers that hold the position (less
// the lowest) above the index: a block's records, tens of thousands, sort in a tenth of a
// millisecond, where a comparison sort takes twenty times as long.
std::span<const std::uint64_t> ReadAhead::sortedByPosition(std::size_t count)
{
    std::uint64_t low = entries_[0].position;
    std::uint64_t high = low;
    for (std::size_t e = 1; e < count; ++e) {
        low = std::min(low, entries_[e].position);
        high = std::max(high, entries_[e].position);
    }
    const auto indexBits = int(std::bit_width(count));
    const auto positionBits = int(std::bit_width(high - low));
    std::uint64_t* keys = sortKeys_.data();
    std::uint64_t* spare = keys + count;
    for (std::size_t e = 0; e < count; ++e) keys[e] = (entries_[e].position - low) << indexBits | e;
    constexpr int kDigitBits = 11;
    constexpr std::size_t kDigits = std::size_t(1) << kDigitBits;
    for (int shift = indexBits; shift < indexBits + positionBits; shift += kDigitBits) {
        std::array<std::uint32_t, kDigits> starts{};
        for (std::size_t e = 0; e < count; ++e) ++starts[(keys[e] >> shift) & (kDigits - 1)];
        std::uint32_t sum = 0;
        for (std::uint32_t& start : starts) sum += std::exchange(start, sum);
        for (std::size_t e = 0; e < count; ++e) spare[starts[(keys[e] >> shift) & (kDigits - 1)]++] = keys[e];
        std::swap(keys, spare);
    }
    for (std::size_t e = 0; e < count; ++e) keys[e] &= (std::uint64_t(1) << indexBits) - 1;
    return {keys, count};
}

void ReadAhead::readRun(DataSource& data, std::span<const std::uint64_t> keys, std::uint64_t low,
                        std::uint64_t high)
{
    ++reads_;
    const auto wanted = std::size_t(high - low + kAheadRecordSize);
    std::uint8_t* bytes = bytesOf(kGatherWindow);
    const ssize_t got = data.read(bytes, wanted, low);
    const std::size_t n = got > 0 ? std::size_t(got) : 0;
    for (const std::uint64_t e : keys) {
        const auto at = std::size_t(entries_[e].position - low);
        if (at < n) copyRecord(entries_[e].record, bytes + at, n - at);
        else entries_[e].record = {};
    }
}

// Sorted, the positions fall into runs that one read each covers: positions whose gap is small
// enough that copying the bytes between them costs less than a read of its own (a read costs
// about as much as copying 12 KiB), within one window. The entries stay in the order of their
// candidates, which the search asks for.
void ReadAhead::gather(DataSource& data, std::size_t count)
{
    constexpr std::uint64_t kNearby = 12 * 1024;
    const std::span<const std::uint64_t> sorted = count > 0 ? sortedByPosition(count) : std::span<const std::uint64_t>{};
    for (std::size_t first = 0; first < count;) {
        const std::uint64_t low = entries_[sorted[first]].position;
        std::uint64_t high = low;
        std::size_t last = first + 1;
        for (; last < count; ++last) {
            const std::uint64_t next = entries_[sorted[last]].position;
            if (next - high > kNearby || next - low + kAheadRecordSize > windowSize_) break;
            high = next;
        }
        readRun(data, sorted.subspan(first, last - first), low, high);
        first = last;
    }
    // The window read for the runs holds the last one only as far as it was read.
    windows_[kGatherWindow] = {};
    gatheredCount_ = count;
    cursor_ = 0;
    gathered_ = true;
}

} // namespace rastek
