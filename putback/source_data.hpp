#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/file_layer.hpp"
#include "engine/sector_file.hpp"
#include "engine/sector_layout.hpp"

namespace rastek::putback {

// Where an image's bytes lie in its source: stretches of the file in the order of the image's
// bytes, found exactly as the search reads them (the engine's own reading of a disc image of raw
// sectors: a put-back goes the same way down). Each stretch lies in one sector's user data; in a
// plain file, in one 2,048-byte block of the file, and its user data begins at 0.
using Pieces = std::vector<ImagePiece>;

// The longest image read whole into memory, whatever a record says: sixteen times the video
// memory (1 MiB) that the largest image a console loads fills.
constexpr std::uint64_t kLongestImageReadWhole = 16 * 1024 * 1024;

// Hands the stretches of the image of `length` bytes at `offset` to `piece` in order (it returns
// false to stop); false when the source does not hold them all.
bool forEachPiece(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout, std::uint64_t offset,
                  std::uint64_t length, const std::function<bool(const ImagePiece&)>& piece);

// All of them at once; nothing when the source does not hold them all.
std::optional<Pieces> imagePieces(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout,
                                  std::uint64_t offset, std::uint64_t length);

// Reads the bytes of `pieces` (all of them, in order) into `bytes`; false with errno.
bool readPieces(FileLayer& files, int fd, const Pieces& pieces, std::uint8_t* bytes);

// The sector a stretch lies in (its 2,048-byte block in a plain file), and where in it.
inline std::uint64_t sectorOf(const ImagePiece& piece, SectorLayout layout)
{
    return piece.fileOffset / sectorSize(layout);
}
inline std::uint32_t placeInSector(const ImagePiece& piece, SectorLayout layout)
{
    return std::uint32_t(piece.fileOffset % sectorSize(layout));
}

} // namespace rastek::putback
