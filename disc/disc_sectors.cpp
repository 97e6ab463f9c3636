/*
 * Reads a disc image by sector number and maps file offsets to disc bytes, for plain images and
 * raw sectors alike. Both open functions hand out an object only after findDescriptor has accepted
 * sector 16, which also sets the data start used for sectors with unclear headers. read and
 * discByteAt then ask dataStart about each raw sector. The descriptor is closed here only if it
 * was opened here, and moves pass that duty on.
 */
#include "disc_sectors.hpp"

#include <cdio/iso9660.h>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace rastek::disc {
namespace {

// Enough of a raw sector's start to tell its mode: sync, header and Mode 2 subheader.
constexpr std::size_t kSectorHead = 24;

bool isPrimaryDescriptor(const std::uint8_t* data)
{
    return data[0] == ISO_VD_PRIMARY && std::memcmp(data + 1, ISO_STANDARD_ID, 5) == 0;
}

} // namespace

std::optional<DiscSectors> DiscSectors::open(const std::string& path, SectorLayout layout,
                                             std::uint64_t fileSize)
{
    // Sectors 0 to 16 must fit: 17 x 2,048 = 34,816 bytes for a plain image.
    if (fileSize < std::uint64_t(kPrimaryDescriptor + 1) * sectorSize(layout)) return std::nullopt;
    // Not blocking: a FIFO that replaced the file meanwhile must not hang the run.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // From here `disc` owns the descriptor, so the failure return below closes it through the
    // destructor.
    DiscSectors disc(posixFileLayer(), fd, true, layout);
    if (!disc.findDescriptor(fileSize)) return std::nullopt;
    return disc;
}

std::optional<DiscSectors> DiscSectors::open(FileLayer& files, int fd, SectorLayout layout,
                                             std::uint64_t fileSize)
{
    // The descriptor stays the caller's: it is not closed here, even on failure.
    DiscSectors disc(files, fd, false, layout);
    if (!disc.findDescriptor(fileSize)) return std::nullopt;
    return disc;
}

// The primary volume descriptor's own header tells where its data begins; a damaged one leaves
// both places.
bool DiscSectors::findDescriptor(std::uint64_t fileSize)
{
    const std::uint32_t size = sectorSize(layout_);
    if (fileSize < std::uint64_t(kPrimaryDescriptor + 1) * size) return false;
    std::uint8_t sector[kMaxSectorSize];
    if (readAt(sector, size, std::uint64_t(kPrimaryDescriptor) * size) != ssize_t(size)) return false;
    for (const std::uint32_t start : userDataStarts(layout_)) {
        // A header that names a data start rules out the other candidates; without one, each is
        // tried until the descriptor's mark is found.
        const auto headerSays = userDataStart(layout_, sector, size);
        if (headerSays && *headerSays != start) continue;
        if (isPrimaryDescriptor(sector + start)) {
            fallbackStart_ = start;
            return true;
        }
    }
    return false;
}

DiscSectors::DiscSectors(FileLayer& files, int fd, bool ownsFd, SectorLayout layout)
    : files_(&files), fd_(fd), ownsFd_(ownsFd), layout_(layout)
{
}

DiscSectors::DiscSectors(DiscSectors&& other) noexcept
    : files_(other.files_), fd_(std::exchange(other.fd_, -1)), ownsFd_(std::exchange(other.ownsFd_, false)),
      layout_(other.layout_), fallbackStart_(other.fallbackStart_)
{
}

DiscSectors& DiscSectors::operator=(DiscSectors&& other) noexcept
{
    if (this != &other) {
        // The old descriptor is closed before it is replaced; the self-check above keeps a
        // self-move from closing the one still in use.
        if (ownsFd_) ::close(fd_);
        files_ = other.files_;
        fd_ = std::exchange(other.fd_, -1);
        ownsFd_ = std::exchange(other.ownsFd_, false);
        layout_ = other.layout_;
        fallbackStart_ = other.fallbackStart_;
    }
    return *this;
}

DiscSectors::~DiscSectors()
{
    if (ownsFd_) ::close(fd_);
}

ssize_t DiscSectors::readAt(void* buffer, std::size_t count, std::uint64_t offset) const
{
    return files_->readAt(fd_, buffer, count, offset);
}

std::uint32_t DiscSectors::dataStart(const std::uint8_t* sector, std::size_t available) const
{
    return userDataStart(layout_, sector, available).value_or(fallbackStart_);
}

bool DiscSectors::read(std::uint64_t lsn, std::uint8_t (&data)[kDiscSector]) const
{
    const std::uint32_t size = sectorSize(layout_);
    if (layout_ == SectorLayout::Plain)
        return readAt(data, kDiscSector, lsn * size) == ssize_t(kDiscSector);
    std::uint8_t sector[kMaxSectorSize];
    const ssize_t got = readAt(sector, size, lsn * size);
    if (got < ssize_t(kSectorHead)) return false;
    const std::uint32_t start = dataStart(sector, std::size_t(got));
    // A last sector cut short still reads if its user data is whole: data starting at 24 needs 24
    // + 2,048 = 2,072 bytes, not the full raw sector.
    if (start + kDiscSector > std::size_t(got)) return false;
    std::memcpy(data, sector + start, kDiscSector);
    return true;
}

std::optional<std::uint64_t> DiscSectors::discByteAt(std::uint64_t fileOffset) const
{
    if (layout_ == SectorLayout::Plain) return fileOffset;
    const std::uint32_t size = sectorSize(layout_);
    // With 2,352-byte sectors and data at 24, file offset 4,804 is sector 2, place 100, which
    // gives disc byte 2 x 2,048 + 76 = 4,172.
    const std::uint64_t lsn = fileOffset / size, inSector = fileOffset % size;
    std::uint8_t head[kSectorHead];
    const ssize_t got = readAt(head, sizeof head, lsn * size);
    if (got < 0) return std::nullopt;
    const std::uint32_t start = dataStart(head, std::size_t(got));
    // Bytes before the user data (sync, headers) or after it have no place on the disc as the file
    // system counts it.
    if (inSector < start || inSector >= start + kDiscSector) return std::nullopt;
    return lsn * kDiscSector + (inSector - start);
}

} // namespace rastek::disc
