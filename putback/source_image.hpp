#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sources/data_source.hpp"
#include "platform/file_layer.hpp"
#include "sources/sector_file.hpp"
#include "sources/sector_layout.hpp"
#include "engine/tim_header.hpp"
#include "record_file.hpp"

namespace rastek::putback {

// The longest image read whole into memory, whatever a record says: sixteen times the video
// memory (1 MiB) that the largest image a console loads fills.
constexpr std::uint64_t kLongestImageReadWhole = 16 * 1024 * 1024;

// Reads `count` bytes of the file at `offset`; false with errno (EIO where the file ended early: it
// changed since its images were found).
bool readExactly(FileLayer& files, int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset);

// An image's bytes where they lie in its source, read as the search reads them: a plain file's
// bytes, or the user data of a disc image's data sectors. For raw sectors the data is judged from
// a few sectors before the image on, so that a damaged sector it begins in is read in place
// between its neighbours, as the search read it; nothing before that is read, however far into
// the disc the image lies. The bytes are read through `files`: the source as it is, or as it was
// before the put-backs of its undo file.
class SourceImage {
public:
    SourceImage(FileLayer& files, int fd, std::uint64_t fileSize, SectorLayout layout, std::uint64_t fileOffset,
                std::uint64_t length);
    SourceImage(const SourceImage&) = delete;
    SourceImage& operator=(const SourceImage&) = delete;

    // Whether the data holds the whole image from its first byte at the file offset on.
    bool isHeld() const { return held_; }
    std::uint64_t length() const { return length_; }

    // Reads `count` bytes of the image from its byte `at` on; false with errno (EIO where the data
    // ended early: the file changed).
    bool read(std::uint64_t at, std::uint8_t* bytes, std::size_t count);
    // The same bytes, read at their places in the file through `other` (the source as it is now).
    bool readThrough(FileLayer& other, std::uint64_t at, std::uint8_t* bytes, std::size_t count);
    // The stretch of the file that holds the image's byte `at` and those after it in the same
    // sector (in a plain file, the same 2,048-byte block), up to the image's end.
    ImagePiece pieceAt(std::uint64_t at);

    // The data the search reads, and where the image begins in it.
    DataSource& data() { return *data_; }
    std::uint64_t begin() const { return begin_; }

private:
    FileLayer& files_;
    int fd_;
    SectorLayout layout_;
    std::uint64_t length_;
    std::unique_ptr<std::uint8_t[]> staging_;  // not cleared: each sector is read before it is used
    std::optional<PlainFile> plain_;
    std::optional<SectorFile> sectors_;
    DataSource* data_ = nullptr;
    std::uint64_t begin_ = 0;
    bool held_ = false;
};

// The sector a stretch lies in (its 2,048-byte block in a plain file), and where in it.
inline std::uint64_t sectorOf(const ImagePiece& piece, SectorLayout layout)
{
    return piece.fileOffset / sectorSize(layout);
}
inline std::uint32_t placeInSector(const ImagePiece& piece, SectorLayout layout)
{
    return std::uint32_t(piece.fileOffset % sectorSize(layout));
}

// What the search itself finds where an image begins, with the switches it was taken out with:
// the engine's own header tests (the lenient one where the record says so, with its rule that a
// lenient image holds no regular one) on the bytes of the data the search reads. Nothing when no
// image begins there.
std::optional<TimImage> imageTheSearchFinds(SourceImage& image, const RecordedSearch& search);

} // namespace rastek::putback
