#pragma once

#include <cstdint>
#include <span>

#include "data_source.hpp"
#include "sector_layout.hpp"
#include "sector_map.hpp"

namespace rastek {

// A disc image ripped as raw sectors, read as the user data of its data sectors. Sectors are
// read into a staging buffer a run at a time and judged in file order as far as a read or a
// question about the data's end reaches, into a map of two bits a sector; the map's words behind
// the search are forgotten.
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
    void forgetBefore(std::uint64_t offset) override { map_.forgetBefore(offset); }

    // The memory the map of data sectors takes now.
    std::size_t mapBytes() const { return map_.bytes(); }

private:
    bool judgeMoreSectors();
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
    std::uint64_t stagedBytes_ = 0;  // none: nothing staged
    SectorMap map_;
    bool readFailed_ = false;
};

} // namespace rastek
