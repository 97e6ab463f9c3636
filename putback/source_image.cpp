#include "source_image.hpp"

#include <algorithm>
#include <cerrno>

#include "engine/clutless_header.hpp"
#include "engine/lenient_header.hpp"
#include "engine/regular_header_lookout.hpp"

namespace rastek::putback {
namespace {

// Sectors staged at a time: enough for a small image and the sectors judged before it in one
// read, and no more than a few for a large one.
constexpr std::uint64_t kMostStagedSectors = 32;

} // namespace

bool readExactly(FileLayer& files, int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset)
{
    const ssize_t got = readFully(files, fd, bytes, count, offset);
    if (got == ssize_t(count)) return true;
    if (got >= 0) errno = EIO;  // the file ended early: it changed meanwhile
    return false;
}

SourceImage::SourceImage(FileLayer& files, int fd, std::uint64_t fileSize, SectorLayout layout,
                         std::uint64_t fileOffset, std::uint64_t length)
    : files_(files), fd_(fd), layout_(layout), length_(length)
{
    if (layout == SectorLayout::Plain) {
        data_ = &plain_.emplace(files, fd, fileSize);
        begin_ = fileOffset;
        held_ = fileOffset <= fileSize && length <= fileSize - fileOffset;
        return;
    }
    const std::uint32_t size = sectorSize(layout);
    const std::uint64_t sector = fileOffset / size;
    const std::uint64_t judgedBefore = std::min(sector, kMaxDamagedRun + 1);
    const std::uint64_t staged =
        std::clamp<std::uint64_t>(judgedBefore + length / kSectorUserData + 2, 2, kMostStagedSectors);
    const auto stagingBytes = std::size_t(staged) * size;
    staging_.reset(new std::uint8_t[stagingBytes]);
    data_ = &sectors_.emplace(files, fd, fileSize, layout, std::span(staging_.get(), stagingBytes), sector - judgedBefore);
    // The data offset of the image's first byte: it lies in the sector at `fileOffset`.
    for (std::uint64_t at = 0; data_->holds(at + 1); at += kSectorUserData) {
        const std::uint64_t first = data_->fileOffset(at);
        if (first / size > sector) return;
        if (first / size == sector && fileOffset >= first && fileOffset - first < kSectorUserData) {
            begin_ = at + (fileOffset - first);
            held_ = data_->holds(begin_ + length);
            return;
        }
    }
}

bool SourceImage::read(std::uint64_t at, std::uint8_t* bytes, std::size_t count)
{
    if (at > length_ || count > length_ - at) {
        errno = EINVAL;
        return false;
    }
    const ssize_t got = data_->read(bytes, count, begin_ + at);
    if (got == ssize_t(count)) return true;
    if (got >= 0) errno = EIO;
    return false;
}

bool SourceImage::readThrough(FileLayer& other, std::uint64_t at, std::uint8_t* bytes, std::size_t count)
{
    if (layout_ == SectorLayout::Plain) return readExactly(other, fd_, bytes, count, begin_ + at);
    while (count > 0) {
        const ImagePiece piece = pieceAt(at);
        const std::size_t n = std::min(count, piece.count);
        if (!readExactly(other, fd_, bytes, n, piece.fileOffset)) return false;
        at += n;
        bytes += n;
        count -= n;
    }
    return true;
}

ImagePiece SourceImage::pieceAt(std::uint64_t at)
{
    const std::uint64_t offset = begin_ + at;
    const std::uint64_t inSector = offset % kSectorUserData;
    const auto count = std::size_t(std::min<std::uint64_t>(kSectorUserData - inSector, length_ - at));
    if (layout_ == SectorLayout::Plain) return {offset, count, false, 0};
    const auto userData = std::uint32_t(data_->fileOffset(offset - inSector) % sectorSize(layout_));
    return {data_->fileOffset(offset), count, data_->damageIn(offset, offset + 1).count > 0, userData};
}

namespace {

// The image that the regular test, or the lenient one where the search used it, finds at
// `offset` of `data`, whose header bytes are `header`.
std::optional<TimImage> regularOrLenientImage(DataSource& data, std::uint64_t offset, const std::uint8_t* header,
                                              const RecordedSearch& search)
{
    const ExtractFlags flags = search.unchecked & kHeaderByteSwitches;
    const std::uint64_t limit = data.sizeLimit();
    const auto readL2 = [&](std::uint64_t position) -> std::optional<std::uint32_t> {
        std::uint8_t bytes[4];
        if (data.read(bytes, sizeof bytes, position) != ssize_t(sizeof bytes)) return std::nullopt;
        return readLe32(bytes);
    };
    std::optional<TimImage> regular = TestTimHeader(header, offset, limit, readL2, flags, 0);
    if (regular && !data.holds(offset + regular->length)) regular.reset();
    if (search.recognition != Recognition::Lenient || !firstBlockCovers(header)) return regular;

    // As the search chooses: the lenient image where it is longer than the regular one (or there
    // is none) and holds no place where the regular test could find one.
    std::vector<std::uint8_t> window(64 * 1024);
    RegularHeaderLookout lookout(window);
    const std::uint64_t searchedFrom = offset + (regular ? regular->length : 1);
    const auto regularHeaderBefore = [&](std::uint64_t end) {
        return lookout.findsIn(data, searchedFrom, end, flags, 0);
    };
    if (regularHeaderBefore(offset + 8 + readLe32(header + 8))) return regular;
    const auto pixelBlockAt = [&](std::uint64_t position) -> std::optional<BlockHeader> {
        std::uint8_t bytes[kBlockHeaderSize];
        if (data.read(bytes, sizeof bytes, position) != ssize_t(sizeof bytes)) return std::nullopt;
        return readBlockHeader(bytes);
    };
    const std::optional<TimImage> lenient = testTimHeaderLeniently(header, offset, limit, pixelBlockAt, flags, 0);
    if (!lenient || (regular && lenient->length <= regular->length)) return regular;
    if (!data.holds(offset + lenient->length) || regularHeaderBefore(offset + lenient->length)) return regular;
    return lenient;
}

// As the search takes an image without a colour table: only where no other test finds one, and
// one that holds no place where the regular test could find an image.
std::optional<TimImage> clutlessImage(DataSource& data, std::uint64_t offset, const std::uint8_t* header,
                                      const RecordedSearch& search)
{
    const ExtractFlags flags = search.unchecked & kHeaderByteSwitches;
    const std::optional<TimImage> image =
        testClutlessHeader(header, offset, data.sizeLimit(), flags, 0, search.recognition);
    if (!image || !data.holds(offset + image->length)) return std::nullopt;
    std::vector<std::uint8_t> window(64 * 1024);
    RegularHeaderLookout lookout(window);
    if (lookout.findsIn(data, offset + 1, offset + image->length, flags, 0)) return std::nullopt;
    return image;
}

} // namespace

std::optional<TimImage> imageTheSearchFinds(SourceImage& image, const RecordedSearch& search)
{
    DataSource& data = image.data();
    const std::uint64_t offset = image.begin();
    std::uint8_t header[kTimHeaderSize];
    if (!data.holds(offset + kTimHeaderSize) || data.read(header, sizeof header, offset) != ssize_t(sizeof header))
        return std::nullopt;
    std::optional<TimImage> found = regularOrLenientImage(data, offset, header, search);
    if (!found && search.clutless && isClutlessMode(header[4])) found = clutlessImage(data, offset, header, search);
    return found;
}

} // namespace rastek::putback
