#include "read_ahead.hpp"

#include <algorithm>
#include <cstring>

namespace rastek {
namespace {

AheadRecord recordFrom(const std::uint8_t* bytes, std::size_t available)
{
    AheadRecord record;
    if (available >= kAheadRecordSize) {  // nearly always: a copy of fixed size, inlined
        std::memcpy(record.bytes.data(), bytes, kAheadRecordSize);
        record.size = kAheadRecordSize;
        return record;
    }
    record = {};
    std::memcpy(record.bytes.data(), bytes, available);
    record.size = std::uint8_t(available);
    return record;
}

} // namespace

ReadAhead::ReadAhead(std::span<std::uint8_t> windows, std::span<Entry> entries,
                     std::span<Cluster> clusters, std::size_t blockSize)
    : windowBytes_(windows),
      windowSize_(windows.size() / kWindows),
      entries_(entries),
      clusters_(clusters),
      missesBeforeGathering_(kWindows * (blockSize / windowSize_ + 1))
{
}

void ReadAhead::forget()
{
    windows_.fill({});
    latest_ = 0;
    reads_ = 0;
    startBlock();
}

void ReadAhead::startBlock()
{
    gathered_ = false;
    gatheredCount_ = 0;
    cursor_ = 0;
    misses_ = 0;
}

const std::uint8_t* ReadAhead::fromWindow(std::uint64_t position, std::size_t& available)
{
    for (std::size_t w = 0; w < kWindows; ++w) {
        Window& window = windows_[w];
        if (position < window.start || position >= window.start + window.count) continue;
        const auto at = std::size_t(position - window.start);
        if (at + kAheadRecordSize > window.count && !window.endsData) continue;
        available = std::min(window.count - at, kAheadRecordSize);
        window.lastUse = ++uses_;
        latest_ = w;
        return bytesOf(w) + at;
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

// The search asks for the candidates' records in the order they were gathered, skipping those
// inside images it found.
const std::uint8_t* ReadAhead::fromGathered(std::uint64_t position, std::size_t candidate,
                                            std::size_t& available)
{
    while (cursor_ < gatheredCount_ && entries_[cursor_].candidate < candidate) ++cursor_;
    if (cursor_ == gatheredCount_) return nullptr;
    const Entry& entry = entries_[cursor_];
    if (entry.candidate != candidate || entry.position != position) return nullptr;
    available = entry.record.size;
    return entry.record.bytes.data();
}

const std::uint8_t* ReadAhead::find(DataSource& data, std::uint64_t position,
                                    std::size_t candidate, std::size_t& available)
{
    if (gathered_) {
        if (const std::uint8_t* bytes = fromGathered(position, candidate, available)) return bytes;
    }
    if (const std::uint8_t* bytes = fromWindow(position, available)) return bytes;
    return readWindow(data, position, available);
}

std::optional<AheadRecord> ReadAhead::recordAt(DataSource& data, std::uint64_t position,
                                               std::size_t candidate)
{
    std::size_t available = 0;
    const std::uint8_t* bytes = find(data, position, candidate, available);
    if (!bytes) return std::nullopt;
    return recordFrom(bytes, available);
}

std::optional<std::uint32_t> ReadAhead::le32Found(DataSource& data, std::uint64_t position,
                                                  std::size_t candidate)
{
    std::size_t available = 0;
    const std::uint8_t* bytes = find(data, position, candidate, available);
    if (!bytes || available < 4) return std::nullopt;
    return readLe32(bytes);
}

// Whether one read of the window can take `position` along with the cluster's; if so the
// cluster is widened to it.
bool ReadAhead::widen(Cluster& cluster, std::uint64_t position) const
{
    const std::uint64_t low = std::min(cluster.low, position);
    const std::uint64_t high = std::max(cluster.high, position);
    if (high - low + kAheadRecordSize > windowSize_) return false;
    cluster.low = low;
    cluster.high = high;
    return true;
}

// The cluster that followed the previous position's last time, one of the latest clusters, or
// a new one, whichever first can take `position` within one window's read.
std::size_t ReadAhead::clusterFor(std::uint64_t position, std::size_t clusters, std::size_t previous)
{
    if (previous < clusters) {
        const std::uint32_t follower = clusters_[previous].follower;
        if (follower != kNoEntry && widen(clusters_[follower], position)) return follower;
    }
    for (std::size_t c = clusters; c > 0 && clusters - c < kClustersTried; --c)
        if (widen(clusters_[c - 1], position)) return c - 1;
    clusters_[clusters] = {position, position, kNoEntry, kNoEntry};
    return clusters;
}

void ReadAhead::readCluster(DataSource& data, const Cluster& cluster)
{
    ++reads_;
    const auto wanted = std::size_t(cluster.high - cluster.low + kAheadRecordSize);
    std::uint8_t* bytes = bytesOf(kClusterWindow);
    const ssize_t got = data.read(bytes, wanted, cluster.low);
    const std::size_t n = got > 0 ? std::size_t(got) : 0;
    for (std::uint32_t e = cluster.first; e != kNoEntry; e = entries_[e].next) {
        const auto at = std::size_t(entries_[e].position - cluster.low);
        entries_[e].record = at < n ? recordFrom(bytes + at, n - at) : AheadRecord{};
    }
}

// Sorted, the positions fall into windows that one read each covers; each is read only as far
// as its last record reaches.
void ReadAhead::readSorted(DataSource& data, std::size_t count)
{
    const auto begin = entries_.begin();
    const auto end = begin + std::ptrdiff_t(count);
    std::sort(begin, end, [](const Entry& a, const Entry& b) { return a.position < b.position; });
    for (auto first = begin; first != end;) {
        Cluster cluster{first->position, first->position, kNoEntry, kNoEntry};
        auto last = first;
        for (; last != end && last->position + kAheadRecordSize - cluster.low <= windowSize_; ++last) {
            cluster.high = last->position;
            last->next = cluster.first;
            cluster.first = std::uint32_t(last - begin);
        }
        readCluster(data, cluster);
        first = last;
    }
}

// First without sorting: each position joins one of the latest clusters or starts its own, so
// positions that run up or down together, or in a few interleaved runs, share reads and keep
// the order of their candidates. Many clusters mean scattered positions: they are sorted, read,
// and put back in the order of their candidates, which the search asks for.
void ReadAhead::gather(DataSource& data, std::size_t count)
{
    const std::size_t scattered = std::max<std::size_t>(kScatteredClusters, count / 8);
    std::size_t clusters = 0;
    std::size_t previous = kNoEntry;
    for (std::size_t e = 0; e < count && clusters <= scattered; ++e) {
        const std::size_t c = clusterFor(entries_[e].position, clusters, previous);
        if (c == clusters) ++clusters;
        if (previous != kNoEntry) clusters_[previous].follower = std::uint32_t(c);
        previous = c;
        entries_[e].next = clusters_[c].first;
        clusters_[c].first = std::uint32_t(e);
    }
    if (clusters > scattered) {
        readSorted(data, count);
        std::sort(entries_.begin(), entries_.begin() + std::ptrdiff_t(count),
                  [](const Entry& a, const Entry& b) { return a.candidate < b.candidate; });
    } else {
        for (std::size_t c = 0; c < clusters; ++c) readCluster(data, clusters_[c]);
    }
    // The window read for the clusters holds the last one only as far as it was read.
    windows_[kClusterWindow] = {};
    gatheredCount_ = count;
    cursor_ = 0;
    gathered_ = true;
}

} // namespace rastek
