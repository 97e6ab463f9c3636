#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "sector_layout.hpp"

namespace rastek {

// Which sectors of a raw disc image hold data, in file order, and so which sector holds each
// data offset. Three bits a sector in 64-bit words (does it hold data; which of its layout's two
// user data starts it has; was its header damaged), and with each word the count of data sectors before it: a data
// offset finds its word by a binary search and its sector by counting bits; the data sectors
// that follow come out in runs read off the bits. That is 32 bytes for 64 sectors however data
// and other sectors alternate, so a file judged to its end costs well under 1 MiB for a DVD's
// size. Words behind the search can be forgotten.
//
// Every data sector holds 2,048 bytes of data but the last, which may be cut short: a data
// sector cut short ends the map.
class SectorMap {
public:
    // Data sectors in a row within one word, their user data at the same place: data offsets
    // from dataBegin() lie in file sectors [firstSector, firstSector + sectors), 2,048 bytes
    // each, up to the end of the map's data.
    struct Run {
        std::uint64_t firstSector;
        std::uint64_t firstIndex;  // how many data sectors come before it
        std::uint64_t sectors;
        std::uint32_t userData;

        std::uint64_t dataBegin() const { return firstIndex * kSectorUserData; }
    };

    // The two places where a data sector's user data can begin in this layout (the same one
    // twice when it has only one).
    explicit SectorMap(std::array<std::uint32_t, 2> userDataStarts) : starts_(userDataStarts) {}

    // The map begins at file sector `sector` instead of 0 (before anything is added): data
    // offsets count from there.
    void beginAt(std::uint64_t sector);

    // The next sector of the file: one that holds no data, or `dataBytes` (1 to 2,048) at
    // `userData`, one of the two starts. Nothing more is taken once a data sector came short.
    void addOtherSector();
    void addDataSector(std::uint32_t userData, std::size_t dataBytes, bool damaged = false);

    std::uint64_t sectors() const { return sectors_; }
    // Data bytes mapped so far: no offset beyond them has a sector yet.
    std::uint64_t dataEnd() const { return dataEnd_; }
    // A data sector came short: nothing can follow it.
    bool ended() const { return ended_; }
    // The first data offset that was not forgotten.
    std::uint64_t firstKept() const;

    // The run from the data sector that holds `offset` on; nothing when that is not mapped yet
    // or forgotten.
    std::optional<Run> runHolding(std::uint64_t offset) const;
    // The run after `run`; nothing when it is not mapped yet.
    std::optional<Run> runAfter(const Run& run) const;

    // The damaged data sectors (read at their neighbours' place, see kMaxDamagedRun) among those
    // that hold the data [begin, end), all mapped and kept: how many, and the file sector numbers
    // of the first `firstWanted` of them.
    SectorDamage damageIn(std::uint64_t begin, std::uint64_t end, std::size_t firstWanted) const;

    // Nothing before `offset` will be asked for again: the words wholly before it go.
    void forgetBefore(std::uint64_t offset);

    // The memory the map's words take.
    std::size_t bytes() const { return words_.size() * sizeof(Word); }

private:
    struct Word {
        std::uint64_t data = 0;         // bit i: sector 64 w + i holds data
        std::uint64_t laterStart = 0;   // bit i: its user data begins at the second start
        std::uint64_t damaged = 0;      // bit i: a data sector whose header was damaged
        std::uint64_t dataBefore = 0;   // data sectors before this word's first sector
    };

    void add(bool data, bool laterStart, bool damaged);
    Run runFrom(std::size_t word, unsigned bit, std::uint64_t index) const;

    std::array<std::uint32_t, 2> starts_;
    std::deque<Word> words_;
    std::uint64_t firstWord_ = 0;  // the word number of words_.front()
    std::uint64_t sectors_ = 0;
    std::uint64_t dataSectors_ = 0;
    std::uint64_t dataEnd_ = 0;
    bool ended_ = false;
};

} // namespace rastek
