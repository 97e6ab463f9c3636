#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "data_source.hpp"
#include "tim_header.hpp"

namespace rastek {

// The bytes at a position beyond the search block that a candidate's test needs: the record that
// follows the colour table block (the pixel block's length, its place and its size). Fewer bytes
// only where the data ends.
inline constexpr std::size_t kAheadRecordSize = 12;

// Left uninitialised when default-constructed, so that the room for a block's records costs
// memory only where records are gathered.
struct AheadRecord {
    std::array<std::uint8_t, kAheadRecordSize> bytes;
    std::uint8_t size;
};

// Reads the records that lie beyond the block. One read of a window serves every later record
// inside it, and a few windows are kept, so that lengths pointing in turn at a few places far
// apart (megabytes) each keep their own window and cost no more than lengths pointing at one.
// Where the records of one block lie at more places than that (every window read misses), the
// records that the rest of the block's candidates need are gathered first and read a cluster at
// a time: a read per window's worth of positions instead of a read per candidate. Positions
// scattered at random over the file are sorted first, so that each window is read once a block;
// they still cost a read of the file's rest per block (no memory of a fixed size can do better).
class ReadAhead {
public:
    // A record to gather: the candidate (its place in the block) and where its record lies.
    struct Entry {
        std::uint64_t position;
        std::uint32_t candidate;
        std::uint32_t next;  // the next entry of its cluster
        AheadRecord record;
    };
    // Positions that one read of the window covers.
    struct Cluster {
        std::uint64_t low;
        std::uint64_t high;
        std::uint32_t first;  // its entries, chained through Entry::next
        // The cluster that the position after its latest one joined: where lengths point at a
        // few places in turn, the one the next position joins.
        std::uint32_t follower;
    };

    // How many windows are kept: places that lengths may point at in turn without gathering.
    static constexpr std::size_t kWindows = 4;

    // `windows`: the bytes of kWindows windows; `entries` and `clusters`: room for the records
    // of one block of `blockSize` bytes.
    ReadAhead(std::span<std::uint8_t> windows, std::span<Entry> entries, std::span<Cluster> clusters,
              std::size_t blockSize);

    // A new file: nothing read yet.
    void forget();
    // A new block: what was gathered for the last one is no longer asked for.
    void startBlock();

    // The record at `position` that the candidate at `candidate` in the block needs: from what
    // was gathered, a window, or a new read of the window used least recently.
    std::optional<AheadRecord> recordAt(DataSource& data, std::uint64_t position,
                                        std::size_t candidate);
    // The same record's first four bytes, little-endian (a second length), without a copy. A
    // hit in a window, the common case, is decided here, inlined into the search.
    std::optional<std::uint32_t> le32At(DataSource& data, std::uint64_t position,
                                        std::size_t candidate)
    {
        if (!gathered_) {
            if (holds(windows_[latest_], position))
                return readLe32(bytesOf(latest_) + (position - windows_[latest_].start));
            for (std::size_t w = 0; w < kWindows; ++w) {
                if (!holds(windows_[w], position)) continue;
                windows_[w].lastUse = ++uses_;
                latest_ = w;
                return readLe32(bytesOf(w) + (position - windows_[w].start));
            }
        }
        return le32Found(data, position, candidate);
    }

    // True when the windows have missed often enough in this block that gathering pays.
    bool shouldGather() const { return !gathered_ && misses_ >= missesBeforeGathering_; }
    // Room for the records to gather, at most one a candidate of the block.
    std::span<Entry> gatherSpace() const { return entries_; }
    // Reads the records of the first `count` entries put into gatherSpace() (their position and
    // candidate set, candidates in increasing order).
    void gather(DataSource& data, std::size_t count);

    // Reads of the file made for records since the last forget().
    std::uint64_t reads() const { return reads_; }

private:
    // What one window holds: `count` bytes of the data from `start` on.
    struct Window {
        std::uint64_t start = 0;
        std::size_t count = 0;
        bool endsData = false;  // the data ends where the window does
        std::uint64_t lastUse = 0;
    };

    static constexpr std::uint32_t kNoEntry = ~std::uint32_t(0);
    // The window whose bytes the clusters are read into.
    static constexpr std::size_t kClusterWindow = 0;
    // How many of the latest clusters a position is tried against before it starts a new one.
    static constexpr std::size_t kClustersTried = 8;
    // More clusters than this (and than one for eight records) are read after sorting.
    static constexpr std::size_t kScatteredClusters = 64;

    // The record's bytes and how many there are (kAheadRecordSize at most), or nullptr when
    // nothing can be read there.
    const std::uint8_t* find(DataSource& data, std::uint64_t position, std::size_t candidate,
                             std::size_t& available);
    const std::uint8_t* fromWindow(std::uint64_t position, std::size_t& available);
    const std::uint8_t* readWindow(DataSource& data, std::uint64_t position, std::size_t& available);
    static bool holds(const Window& window, std::uint64_t position)
    {
        return position >= window.start && position + kAheadRecordSize <= window.start + window.count;
    }
    std::uint8_t* bytesOf(std::size_t window) const { return windowBytes_.data() + window * windowSize_; }
    std::optional<std::uint32_t> le32Found(DataSource& data, std::uint64_t position,
                                           std::size_t candidate);
    const std::uint8_t* fromGathered(std::uint64_t position, std::size_t candidate,
                                     std::size_t& available);
    bool widen(Cluster& cluster, std::uint64_t position) const;
    std::size_t clusterFor(std::uint64_t position, std::size_t clusters, std::size_t previous);
    void readCluster(DataSource& data, const Cluster& cluster);
    void readSorted(DataSource& data, std::size_t count);

    std::span<std::uint8_t> windowBytes_;
    std::size_t windowSize_;
    std::span<Entry> entries_;
    std::span<Cluster> clusters_;
    // A window read per window's size of the block is what second lengths just beyond it cost,
    // at each of the places the windows keep; more misses than that mean more places.
    std::size_t missesBeforeGathering_;
    std::array<Window, kWindows> windows_{};
    std::size_t latest_ = 0;  // the window that answered last, tried first
    std::uint64_t uses_ = 0;
    std::size_t gatheredCount_ = 0;
    std::size_t cursor_ = 0;
    bool gathered_ = false;
    std::size_t misses_ = 0;
    std::uint64_t reads_ = 0;
};

} // namespace rastek
