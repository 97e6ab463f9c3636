#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_layer.hpp"
#include "sources/sector_layout.hpp"

namespace rastek::disc {

inline constexpr std::uint32_t kDiscSector = 2048;

// The 2,048-byte sectors of a disc image file: a plain image's own bytes, or the user data of
// raw sectors. Each raw sector's header tells where its data begins (Mode 1 after the header,
// Mode 2 after the subheader), so a disc that mixes the two modes reads right; a sector whose
// header says neither (damaged) is read where the primary volume descriptor's sector has its data.
class DiscSectors {
public:
    // The image file at `path` (`fileSize` bytes, framed as `layout`) when it can hold an ISO 9660
    // file system: large enough for the volume descriptors, and its first one a primary volume
    // descriptor ("CD001"). A smaller file is not opened.
    static std::optional<DiscSectors> open(const std::string& path, SectorLayout layout,
                                           std::uint64_t fileSize);
    // The same of an image read through `files` as `fd` (the decoded disc of a container), which
    // must stay readable while the object is used.
    static std::optional<DiscSectors> open(FileLayer& files, int fd, SectorLayout layout,
                                           std::uint64_t fileSize);

    DiscSectors(DiscSectors&& other) noexcept;
    DiscSectors& operator=(DiscSectors&& other) noexcept;
    DiscSectors(const DiscSectors&) = delete;
    DiscSectors& operator=(const DiscSectors&) = delete;
    ~DiscSectors();

    // Reads the user data of sector `lsn`; false when the file does not hold all of it.
    bool read(std::uint64_t lsn, std::uint8_t (&data)[kDiscSector]) const;

    // Where the byte at `fileOffset` of the file lies on the disc (sector number x 2,048 plus its
    // place in the sector's user data), or nothing when it lies in no sector's user data.
    std::optional<std::uint64_t> discByteAt(std::uint64_t fileOffset) const;

    static constexpr std::uint32_t kPrimaryDescriptor = 16;

private:
    DiscSectors(FileLayer& files, int fd, bool ownsFd, SectorLayout layout);
    bool findDescriptor(std::uint64_t fileSize);
    std::uint32_t dataStart(const std::uint8_t* sector, std::size_t available) const;
    ssize_t readAt(void* buffer, std::size_t count, std::uint64_t offset) const;

    FileLayer* files_ = nullptr;
    int fd_ = -1;
    bool ownsFd_ = false;
    SectorLayout layout_ = SectorLayout::Plain;
    std::uint32_t fallbackStart_ = 0;
};

} // namespace rastek::disc
