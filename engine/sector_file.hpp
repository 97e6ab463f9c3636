#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "data_source.hpp"
#include "sector_layout.hpp"

namespace rastek {

// A disc image ripped as raw sectors, read as the user data of its data sectors. Sectors are
// read into a staging buffer a run at a time and judged in file order as far as a read or a
// question about the data's end reaches; data sectors in a row form one run of the map from
// data offsets to sectors. Runs behind the search are forgotten, so memory grows with the
// breaks between data sectors ahead of it, not with the file.
class SectorFile final : public DataSource {
public:
    // `staging` holds at least one sector of the largest layout.
    SectorFile(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout,
               std::span<std::uint8_t> staging);

    std::uint64_t fileSize() const override { return size_; }
    std::uint64_t sizeLimit() const override { return sectorCount_ * kSectorUserData; }
    bool holds(std::uint64_t end) override;
    ssize_t read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset) override;
    std::uint64_t fileOffset(std::uint64_t offset) override;
    void forgetBefore(std::uint64_t offset) override;

private:
    // Data sectors in a row: data offsets [dataBegin, dataBegin + sectors x 2,048) lie in file
    // sectors [firstSector, firstSector + sectors), each at `userData` within its sector.
    struct Run {
        std::uint64_t dataBegin;
        std::uint64_t firstSector;
        std::uint64_t sectors;
        std::uint32_t userData;
    };
    struct Place {
        std::uint64_t sector;
        std::uint32_t inSector;  // from the sector's first byte
        std::size_t dataLeft;    // data bytes from here to the end of the sector's data
    };

    bool judgeMoreSectors();
    void addSector(std::uint64_t sector, std::uint32_t userData, std::size_t dataBytes);
    std::deque<Run>::const_iterator runAfter(std::uint64_t offset) const;
    Place placeOf(std::uint64_t offset) const;
    // The staged bytes of `sector` (staging it when needed) and how many the file holds.
    const std::uint8_t* stagedSector(std::uint64_t sector, std::size_t& available);

    FileLayer& files_;
    int fd_;
    std::uint64_t size_;
    SectorLayout layout_;
    std::uint32_t sectorSize_;
    std::uint64_t sectorCount_;  // the last one may be cut short
    std::span<std::uint8_t> staging_;
    std::uint64_t stagedFirst_ = 0;
    std::uint64_t stagedBytes_ = 0;
    bool staged_ = false;
    std::deque<Run> runs_;
    std::uint64_t judged_ = 0;     // sectors judged so far, from the first
    std::uint64_t dataEnd_ = 0;    // data bytes mapped so far
    bool readFailed_ = false;
};

} // namespace rastek
