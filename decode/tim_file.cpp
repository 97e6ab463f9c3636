/*
 * Opens a TIM file, reads its layout from the headers, then gives out colours and rows on demand
 * from a buffer of neighbouring rows. tableColours and row need a layout, so the caller must first
 * see that opening gave one.
 */
#include "tim_file.hpp"

#include <algorithm>
#include <cerrno>

#include "sources/data_source.hpp"

namespace rastek::decode {
namespace {

// Rows are read this many bytes at a time (a single row when it is longer).
constexpr std::uint64_t kRowPiece = 256 * 1024;

} // namespace

TimFile::TimFile(const std::string& path, FileLayer& files) : files_(files)
{
    fd_ = files_.openForReading(path.c_str());
    const std::int64_t size = fd_ < 0 ? -1 : files_.sizeOf(fd_);
    if (size < 0) {
        openError_ = errno;
        return;
    }
    std::uint8_t start[kStartBytes] = {};
    std::uint8_t pixelBlock[kBlockHeaderBytes] = {};
    // A short read is no error here: describeTim reports the file as too short.
    const ssize_t got = readFully(files_, fd_, start, sizeof start, 0);
    if (got < 0) {
        openError_ = errno;
        return;
    }
    TimHeaders headers{std::span(start, std::size_t(got)), {}, std::uint64_t(size)};
    // The pixel block of an image with colour tables follows the colour table block.
    if (got == ssize_t(sizeof start)) {
        // Read whatever the mode; past the end of the file the span is just shorter.
        const ssize_t block = readFully(files_, fd_, pixelBlock, sizeof pixelBlock,
                                        8 + std::uint64_t(readLe32(start + 8)));
        if (block < 0) {
            openError_ = errno;
            return;
        }
        headers.pixelBlock = std::span(pixelBlock, std::size_t(block));
    }
    layout_ = describeTim(headers);
}

TimFile::~TimFile()
{
    // Also closes a file whose headers couldn't be read, as the constructor returns with it open.
    if (fd_ >= 0) files_.close(fd_);
}

bool TimFile::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count)
{
    const ssize_t got = readFully(files_, fd_, buffer, count, offset);
    if (got == ssize_t(count)) return true;
    // 0 tells a file that ends too early from a failed read.
    readError_ = got < 0 ? errno : 0;
    return false;
}

std::optional<std::vector<Rgba>> TimFile::tableColours(std::uint32_t table)
{
    const TimLayout& layout = *layout_.layout;
    if (layout.tableCount == 0) return greyRamp(layout.tableColours);
    std::vector<std::uint8_t> bytes(2 * std::size_t(layout.tableColours));
    if (!readAt(tableOffsetOf(layout, table), bytes.data(), bytes.size())) return std::nullopt;
    return coloursOf(layout, bytes.data());
}

// The pointer holds until a call for a row outside the buffer, which refills it.
const std::uint8_t* TimFile::row(std::uint32_t row)
{
    const TimLayout& layout = *layout_.layout;
    if (row >= layout.height) return nullptr;
    if (row < firstRow_ || row >= firstRow_ + rowCount_) {
        // Rows of 1024 bytes are read 256 at a time, fewer near the last row.
        const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(
            std::max<std::uint64_t>(kRowPiece / layout.rowBytes, 1), layout.height - row));
        rows_.resize(std::size_t(count * layout.rowBytes));
        // Emptied before the read, so that a failed one doesn't leave overwritten bytes passing
        // for the old rows.
        rowCount_ = 0;
        if (!readAt(layout.pixelOffset + row * layout.rowBytes, rows_.data(), rows_.size()))
            return nullptr;
        firstRow_ = row;
        rowCount_ = count;
    }
    return rows_.data() + (row - firstRow_) * layout.rowBytes;
}

} // namespace rastek::decode
