#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "data_source.hpp"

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
// inside it. Where records of one block lie far apart (candidates whose lengths point
// alternately at places megabytes apart, so that every window read misses), the records of the
// rest of the block are gathered first and read in one sorted sweep: a read per cluster of
// positions instead of a read per candidate.
class ReadAhead {
public:
    // A gathered record and where it lies.
    struct Entry {
        std::uint64_t position;
        AheadRecord record;
    };

    // `window`: the window's bytes; `entries`: room for the records of one block.
    ReadAhead(std::span<std::uint8_t> window, std::span<Entry> entries);

    // A new file: nothing read yet.
    void forget();
    // A new block: what was gathered for the last one is no longer asked for.
    void startBlock();

    // The record at `position`, from what was gathered, the window, or a new read of the window.
    std::optional<AheadRecord> recordAt(DataSource& data, std::uint64_t position);

    // True when the window has missed often enough in this block that gathering pays.
    bool shouldGather() const { return !gathered_ && misses_ >= kMissesBeforeGathering; }
    // Room for the positions of the records to gather, at most one a candidate of the block.
    std::span<Entry> gatherSpace() const { return entries_; }
    // Reads the records at the first `count` positions put into gatherSpace(), in any order,
    // duplicates allowed, in one sorted sweep.
    void gather(DataSource& data, std::size_t count);

    // Reads of the file made for records since the last forget(), for tests.
    std::uint64_t reads() const { return reads_; }

private:
    static constexpr int kMissesBeforeGathering = 3;

    std::optional<AheadRecord> fromWindow(std::uint64_t position) const;
    std::optional<AheadRecord> fromGathered(std::uint64_t position) const;

    std::span<std::uint8_t> window_;
    std::span<Entry> entries_;
    std::uint64_t start_ = 0;
    std::size_t count_ = 0;
    bool windowEndsData_ = false;
    std::size_t gatheredCount_ = 0;
    bool gathered_ = false;
    int misses_ = 0;
    std::uint64_t reads_ = 0;
};

} // namespace rastek
