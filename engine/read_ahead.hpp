#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sources/data_source.hpp"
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

// Reads the records that lie beyond the block. Those in the next block, where the lengths of
// every real image lead (a colour table is never larger than the console's video memory, 1 MiB),
// come from the next block itself: read once, when a record first lies in it, and then handed to
// the search as its next block, so that they cost no read at all. The next block is read from a
// header's size before the block's end on, so that it serves too when the search reads again
// from a header cut by the block's end.
//
// Beyond it, one read of a window serves every later record inside it, and a few windows are
// kept, so that lengths pointing in turn at a few places far apart (megabytes) each keep their
// own window. Where the records of one block lie at more places than that (every window read
// misses), the records that the rest of the block's candidates need are gathered first: sorted
// by position, then read with one read for each run of positions close together, each place in
// the file read once a block. Positions scattered at random over the file still cost a read of
// the file's rest per block, or a read each where they lie far apart: within a fixed memory,
// reading values at random places of a file costs a read each, or a pass over the file for
// every batch of them that the memory holds.
class ReadAhead {
public:
    // A record to gather: the candidate (its place in the block) and where its record lies.
    struct Entry {
        std::uint64_t position;
        std::uint32_t candidate;
        AheadRecord record;
    };

    // How many windows are kept: places that lengths may point at in turn without gathering.
    // Each such place costs a read of a block's size for every block searched, about a fifth of
    // a memchr pass. Lengths pointing at more places in turn miss every window (the one used
    // least recently is the next one wanted) and are gathered.
    static constexpr std::size_t kWindows = 8;

    // Room before a block's end that the next block is read from.
    static constexpr std::size_t kHeaderRoom = kTimHeaderSize;

    // `blocks`: two buffers of the block's size and kHeaderRoom bytes more, the search's block
    // at the start of the first; `windows`: the bytes of kWindows windows; `entries`: room for
    // the records of one block, and `sortKeys` twice as many numbers to sort them by.
    ReadAhead(std::array<std::span<std::uint8_t>, 2> blocks, std::span<std::uint8_t> windows,
              std::span<Entry> entries, std::span<std::uint64_t> sortKeys);

    // A new file: nothing read yet.
    void forget();
    // A new block, which ends at `blockEnd`: what was gathered for the last one is no longer
    // asked for, and the next block is the one read from kHeaderRoom bytes before `blockEnd` on.
    void startBlock(std::uint64_t blockEnd);
    // The block from `offset` on, when the next block was read and holds it: `block` becomes it
    // (the search's block, whose buffer is taken for the block after it) and the number of
    // bytes of data in it is returned; nothing otherwise.
    std::optional<std::size_t> takeNextBlock(std::uint64_t offset, std::span<std::uint8_t>& block);
    // Whether the record at `position` is one that the next block holds (or will hold when read).
    bool inNextBlock(std::uint64_t position) const
    {
        return position >= next_.start && position + kAheadRecordSize <= next_.start + blocks_[1].size();
    }

    // The record at `position` that the candidate at `candidate` in the block needs: from the
    // next block (read on the first record in it), what was gathered, a window, or a new read of
    // the window used least recently.
    std::optional<AheadRecord> recordAt(DataSource& data, std::uint64_t position,
                                        std::size_t candidate);
    // The same record's first four bytes, little-endian (a second length), without a copy. A
    // hit in a window or in what was gathered, the common cases, is decided here, inlined into
    // the search.
    __attribute__((always_inline)) std::optional<std::uint32_t> le32At(DataSource& data,
                                                                       std::uint64_t position,
                                                                       std::size_t candidate)
    {
        if (holds(next_, position)) return readLe32(blocks_[1].data() + (position - next_.start));
        if (gathered_) {
            std::size_t available = 0;
            if (const std::uint8_t* bytes = fromGathered(position, candidate, available); bytes && available >= 4)
                return readLe32(bytes);
        } else {
            ++lookups_;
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

    // True when the windows have missed so often in this block that gathering pays: a window
    // read (a copy of 64 KiB) costs what reading a few records on their own does, so it must
    // serve more than kRecordsAWindowPays of the records asked for, and a few misses at least
    // have been seen. Lengths pointing at as many places as there are windows miss once a
    // window's size at each, serving hundreds each; more places, or scattered lengths, miss
    // nearly every time, however sparse their candidates.
    bool shouldGather() const
    {
        return !gathered_ && misses_ >= kFewMisses && misses_ * kRecordsAWindowPays > lookups_;
    }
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

    static constexpr std::size_t kFewMisses = 16;
    static constexpr std::size_t kRecordsAWindowPays = 4;
    // The window whose bytes the gathered records are read into.
    static constexpr std::size_t kGatherWindow = 0;

    // The record's bytes and how many there are (kAheadRecordSize at most), or nullptr when
    // nothing can be read there.
    const std::uint8_t* find(DataSource& data, std::uint64_t position, std::size_t candidate,
                             std::size_t& available);
    // The record's bytes in `window`, whose bytes are `bytes`, if it holds them.
    static const std::uint8_t* recordIn(const Window& window, const std::uint8_t* bytes,
                                        std::uint64_t position, std::size_t& available);
    const std::uint8_t* fromNextBlock(DataSource& data, std::uint64_t position, std::size_t& available);
    const std::uint8_t* fromWindow(std::uint64_t position, std::size_t& available);
    const std::uint8_t* readWindow(DataSource& data, std::uint64_t position, std::size_t& available);
    static bool holds(const Window& window, std::uint64_t position)
    {
        return position >= window.start && position + kAheadRecordSize <= window.start + window.count;
    }
    std::uint8_t* bytesOf(std::size_t window) const { return windowBytes_.data() + window * windowSize_; }
    std::optional<std::uint32_t> le32Found(DataSource& data, std::uint64_t position,
                                           std::size_t candidate);
    // The search asks for the candidates' records in the order they were gathered, skipping
    // those inside images it found.
    const std::uint8_t* fromGathered(std::uint64_t position, std::size_t candidate, std::size_t& available)
    {
        while (cursor_ < gatheredCount_ && entries_[cursor_].candidate < candidate) ++cursor_;
        if (cursor_ == gatheredCount_) return nullptr;
        const Entry& entry = entries_[cursor_];
        if (entry.candidate != candidate || entry.position != position) return nullptr;
        available = entry.record.size;
        return entry.record.bytes.data();
    }
    // The first `count` entries' indexes in the order of their positions.
    std::span<const std::uint64_t> sortedByPosition(std::size_t count);
    // One read for the entries of `keys` (sorted), whose positions lie within a window.
    void readRun(DataSource& data, std::span<const std::uint64_t> keys, std::uint64_t low,
                 std::uint64_t high);

    // The buffer of the search's block, then the one of the next block.
    std::array<std::span<std::uint8_t>, 2> blocks_;
    std::size_t blockSize_;
    Window next_;  // the next block: `count` 0 until it was read
    bool nextTried_ = false;  // read for this block, or the data ends before it
    std::span<std::uint8_t> windowBytes_;
    std::size_t windowSize_;
    std::span<Entry> entries_;
    std::span<std::uint64_t> sortKeys_;
    std::array<Window, kWindows> windows_{};
    std::size_t latest_ = 0;  // the window that answered last, tried first
    std::uint64_t uses_ = 0;
    std::size_t gatheredCount_ = 0;
    std::size_t cursor_ = 0;
    bool gathered_ = false;
    std::size_t misses_ = 0;
    std::size_t lookups_ = 0;  // records asked of the windows in this block
    std::uint64_t reads_ = 0;
};

} // namespace rastek
