/*
 * Maps disc sectors to positions in an image file and back, for plain sectors and for raw ones
 * whose user data may begin at a different place in each. open() checks the descriptor's sector
 * and settles the fallback start; read() and discByteAt() then ask each raw sector's header and
 * take the fallback when it gives no answer. The object owns the file descriptor, and pread leaves
 * no file position for the calls to share.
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
    const std::uint32_t size = sectorSize(layout);
    // The descriptor is sector 16, so 17 whole sectors must be there: 34,816 bytes when each takes
    // 2,048.
    if (fileSize < std::uint64_t(kPrimaryDescriptor + 1) * size) return std::nullopt;
    // Not blocking: a FIFO that replaced the file meanwhile must not hang the run.
    DiscSectors disc(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), layout, 0);
    // The object already owns the descriptor, so the early returns below close it through the
    // destructor.
    if (disc.fd_ < 0) return std::nullopt;
    std::uint8_t sector[kMaxSectorSize];
    const ssize_t got = ::pread(disc.fd_, sector, size, off_t(std::uint64_t(kPrimaryDescriptor) * size));
    if (got != ssize_t(size)) return std::nullopt;
    // The descriptor's own header tells where its data begins; a damaged one leaves both places.
    for (const std::uint32_t start : userDataStarts(layout)) {
        const auto headerSays = userDataStart(layout, sector, size);
        if (headerSays && *headerSays != start) continue;
        if (isPrimaryDescriptor(sector + start)) {
            disc.fallbackStart_ = start;
            return disc;
        }
    }
    return std::nullopt;
}

DiscSectors::DiscSectors(int fd, SectorLayout layout, std::uint32_t fallbackStart)
    : fd_(fd), layout_(layout), fallbackStart_(fallbackStart)
{
}

DiscSectors::DiscSectors(DiscSectors&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), layout_(other.layout_), fallbackStart_(other.fallbackStart_)
{
}

DiscSectors& DiscSectors::operator=(DiscSectors&& other) noexcept
{
    // Without this test, a self-assignment would close the very descriptor it goes on holding.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        layout_ = other.layout_;
        fallbackStart_ = other.fallbackStart_;
    }
    return *this;
}

DiscSectors::~DiscSectors()
{
    if (fd_ >= 0) ::close(fd_);
}

std::uint32_t DiscSectors::dataStart(const std::uint8_t* sector, std::size_t available) const
{
    return userDataStart(layout_, sector, available).value_or(fallbackStart_);
}

bool DiscSectors::read(std::uint64_t lsn, std::uint8_t (&data)[kDiscSector]) const
{
    const std::uint32_t size = sectorSize(layout_);
    if (layout_ == SectorLayout::Plain)
        return ::pread(fd_, data, kDiscSector, off_t(lsn * size)) == ssize_t(kDiscSector);
    std::uint8_t sector[kMaxSectorSize];
    const ssize_t got = ::pread(fd_, sector, size, off_t(lsn * size));
    if (got < ssize_t(kSectorHead)) return false;
    const std::uint32_t start = dataStart(sector, std::size_t(got));
    // A sector cut short by the file's end still counts when its user data is whole: with data at
    // byte 24, 2,072 bytes are enough.
    if (start + kDiscSector > std::size_t(got)) return false;
    std::memcpy(data, sector + start, kDiscSector);
    return true;
}

std::optional<std::uint64_t> DiscSectors::discByteAt(std::uint64_t fileOffset) const
{
    if (layout_ == SectorLayout::Plain) return fileOffset;
    const std::uint32_t size = sectorSize(layout_);
    const std::uint64_t lsn = fileOffset / size, inSector = fileOffset % size;
    std::uint8_t head[kSectorHead];
    const ssize_t got = ::pread(fd_, head, sizeof head, off_t(lsn * size));
    if (got < 0) return std::nullopt;
    const std::uint32_t start = dataStart(head, std::size_t(got));
    // Headers and the bytes after the user data have no place on the disc. With 2,352-byte sectors
    // and data at 24, file offset 23,644 is byte 124 of sector 10, so disc byte 20,480 + 100 =
    // 20,580.
    if (inSector < start || inSector >= start + kDiscSector) return std::nullopt;
    return lsn * kDiscSector + (inSector - start);
}

} // namespace rastek::disc
