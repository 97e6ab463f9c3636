#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "sector_layout.hpp"

namespace rastek {

// Which sectors of a raw disc image hold data, in file order, and so which sector holds each
// data offset. Two bits a sector in 64-bit words (does it hold data; which of its layout's two
// user data starts it has), and with each word the count of data sectors before it: a data
// offset finds its word by a binary search and its sector by a count of bits. That is 24 bytes
// for 64 sectors whatever the sectors are, so a file judged to its end costs well under 1 MiB
// for a DVD's size. Words behind the search can be forgotten.
//
// Every data sector holds 2,048 bytes of data but the last, which may be cut short: a data
// sector cut short ends the map.
class SectorMap {
public:
    // A data sector of the map: the `index`-th one, whose data is data offsets
    // [index x 2,048, + dataBytes), at `userData` in file sector `sector`.
    struct DataSector {
        std::uint64_t sector;
        std::uint64_t index;
        std::uint32_t userData;
        std::size_t dataBytes;

        std::uint64_t dataBegin() const { return index * kSectorUserData; }
    };

    // The two places where a data sector's user data can begin in this layout (the same one
    // twice when it has only one).
    explicit SectorMap(std::array<std::uint32_t, 2> userDataStarts) : starts_(userDataStarts) {}

    // The next sector of the file: one that holds no data, or `dataBytes` (1 to 2,048) at
    // `userData`, one of the two starts. Nothing more is taken once a data sector came short.
    void addOtherSector();
    void addDataSector(std::uint32_t userData, std::size_t dataBytes);

    std::uint64_t sectors() const { return sectors_; }
    // Data bytes mapped so far: no offset beyond them has a sector yet.
    std::uint64_t dataEnd() const { return dataEnd_; }
    // A data sector came short: nothing can follow it.
    bool ended() const { return ended_; }
    // The first data offset that was not forgotten.
    std::uint64_t firstKept() const;

    // The data sector that holds `offset`; nothing when it is not mapped yet or forgotten.
    std::optional<DataSector> sectorHolding(std::uint64_t offset) const;
    // The data sector after `sector`; nothing when it is not mapped yet.
    std::optional<DataSector> nextAfter(const DataSector& sector) const;

    // Nothing before `offset` will be asked for again: the words wholly before it go.
    void forgetBefore(std::uint64_t offset);

    // The memory the map's words take.
    std::size_t bytes() const { return words_.size() * sizeof(Word); }

private:
    struct Word {
        std::uint64_t data = 0;         // bit i: sector 64 w + i holds data
        std::uint64_t laterStart = 0;   // bit i: its user data begins at the second start
        std::uint64_t dataBefore = 0;   // data sectors before this word's first sector
    };

    void add(bool data, bool laterStart);
    DataSector dataSector(std::size_t word, unsigned bit, std::uint64_t index) const;

    std::array<std::uint32_t, 2> starts_;
    std::deque<Word> words_;
    std::uint64_t firstWord_ = 0;  // the word number of words_.front()
    std::uint64_t sectors_ = 0;
    std::uint64_t dataSectors_ = 0;
    std::uint64_t dataEnd_ = 0;
    bool ended_ = false;
};

} // namespace rastek
