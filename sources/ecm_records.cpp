/*
 * Reads an ECM file through a sliding buffer, parses its record headers and rebuilds the sectors
 * they hold. Seeking only changes the cursor's position; the buffer is filled again when a read
 * falls outside it. Parsing a header leaves the cursor at the first stored item, and the caller
 * then reads the items or steps over them. Rebuilding works on bytes in memory alone.
 */
#include "ecm_records.hpp"

#include <algorithm>
#include <cstring>

#include "sources/data_source.hpp"
#include "sector_codes.hpp"
#include "sector_layout.hpp"

namespace rastek::sources {

// The buffer counts as empty until the first read fills it; its size must be above 0.
FileCursor::FileCursor(FileLayer& files, int fd, std::uint64_t fileSize, std::size_t bufferBytes)
    : files_(files), fd_(fd), fileSize_(fileSize), buffer_(bufferBytes)
{
}

bool FileCursor::fill()
{
    if (position_ >= fileSize_) return false;
    const auto wanted = std::size_t(std::min<std::uint64_t>(buffer_.size(), fileSize_ - position_));
    const ssize_t got = readFully(files_, fd_, buffer_.data(), wanted, position_);
    if (got <= 0) {
        // The position is before the stated end here, so getting no bytes at all is a failure too:
        // the file is shorter than `fileSize_` says.
        failed_ = got < 0 || position_ < fileSize_;
        return false;
    }
    bufferStart_ = position_;
    // A short read is kept as it is; the next read beyond it fills again from there.
    bufferBytes_ = std::size_t(got);
    return true;
}

bool FileCursor::next(std::uint8_t& byte)
{
    if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferBytes_) {
        if (!fill()) return false;
    }
    byte = buffer_[std::size_t(position_ - bufferStart_)];
    ++position_;
    return true;
}

// Copies piece by piece, so `count` may exceed the buffer. When it fails, the pieces already
// copied stay in `buffer` and the position stands after them.
bool FileCursor::read(std::uint8_t* buffer, std::size_t count)
{
    while (count > 0) {
        if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferBytes_) {
            if (!fill()) return false;
        }
        const std::size_t inBuffer = std::size_t(position_ - bufferStart_);
        const std::size_t n = std::min(count, bufferBytes_ - inBuffer);
        std::memcpy(buffer, buffer_.data() + inBuffer, n);
        buffer += n;
        count -= n;
        position_ += n;
    }
    return true;
}

std::variant<EcmRecord, std::nullopt_t, std::string> readEcmRecord(FileCursor& cursor)
{
    const std::uint64_t at = cursor.position();
    const auto cutShort = [&] {
        return cursor.failed() ? std::string("it can't be read")
                               : std::string("it is cut short: its records end before their end mark");
    };
    std::uint8_t byte = 0;
    if (!cursor.next(byte)) return cutShort();
    // The low two bits are the type, the next five the count's lowest bits. Bytes 0x85 0x03 give
    // type 1 and 1 + (3 << 5) = 97, thus 98 items.
    const auto type = EcmType(byte & 3);
    std::uint64_t value = byte >> 2 & 0x1F;
    // Bit 7 says a byte of seven more bits follows; five bytes give 33 bits.
    for (unsigned shift = 5; byte & 0x80; shift += 7) {
        if (shift > 26) return "the record at " + std::to_string(at) + " has a count beyond 32 bits";
        if (!cursor.next(byte)) return cutShort();
        value |= std::uint64_t(byte & 0x7F) << shift;
    }
    // The end mark is tested before 1 is added, and whatever the type bits say.
    if (value == 0xFFFFFFFF) return std::nullopt;
    if (value > 0xFFFFFFFF) return "the record at " + std::to_string(at) + " has a count beyond 32 bits";
    const EcmRecord record{type, value + 1, cursor.position()};
    const std::uint64_t stored = record.count * kEcmStoredBytes[std::size_t(type)];
    // The header's bytes were read within the file's size, so the subtraction can't wrap; the
    // product of a 32-bit count and at most 2,328 fits 64 bits.
    if (stored > cursor.fileSize() - record.dataStart)
        return "it is cut short: the record at " + std::to_string(at) + " runs past the end of the file";
    return record;
}

void rebuildEcmSector(EcmType type, const std::uint8_t* stored, std::uint8_t* out)
{
    // Each type is built as a full raw sector, since the codes are computed at their places in it.
    // For Mode 2 the address stays zero, and the first 16 bytes are left out of the result.
    std::uint8_t sector[kRawSectorBytes] = {};
    std::memcpy(sector, kSectorSync, sizeof kSectorSync);
    if (type == EcmType::Mode1) {
        std::memcpy(sector + 12, stored, 3);
        sector[15] = 1;
        std::memcpy(sector + 16, stored + 3, 2048);
        writeSectorCodes(sector, DataSectorKind::Mode1);
        std::memcpy(out, sector, kRawSectorBytes);
        return;
    }
    sector[15] = 2;
    std::memcpy(sector + 16, stored, 4);
    // The subheader is stored once but stands twice in the sector.
    std::memcpy(sector + 20, stored, 4);
    if (type == EcmType::Form1) {
        std::memcpy(sector + 24, stored + 4, 2048);
        writeSectorCodes(sector, DataSectorKind::Form1);
    } else {
        std::memcpy(sector + 24, stored + 4, 2324);
        // Covers both subheaders and the data, 8 + 2,324 bytes, and goes right after them at 16 +
        // 2,332 = 2,348, lowest byte first.
        const std::uint32_t edc = sectorEdc(sector + 16, 2332);
        for (int i = 0; i < 4; ++i) sector[2348 + i] = std::uint8_t(edc >> (8 * i));
    }
    std::memcpy(out, sector + 16, 2336);
}

} // namespace rastek::sources
