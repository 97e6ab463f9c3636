/*
 * Splits an image's byte range into stretches of the source, lists them, and reads a listed set
 * back into one contiguous buffer, with the engine's walk for raw sectors and a local one for
 * plain files.
 */
#include "source_data.hpp"

#include <algorithm>
#include <cerrno>

#include "engine/data_source.hpp"

namespace rastek::putback {

bool forEachPiece(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout, std::uint64_t offset,
                  std::uint64_t length, const std::function<bool(const ImagePiece&)>& piece)
{
    if (layout != SectorLayout::Plain) return forEachImagePiece(files, fd, size, layout, offset, length, piece);
    // Subtracting keeps offset + length from wrapping. At offset 3000 with length 3000 the loop
    // gives 1096 bytes up to 4096, then 1904.
    if (offset > size || length > size - offset) return false;
    for (std::uint64_t at = offset; at < offset + length;) {
        const std::uint64_t count = std::min(kSectorUserData - at % kSectorUserData, offset + length - at);
        if (!piece({at, std::size_t(count), false, 0})) break;
        at += count;
    }
    return true;
}

std::optional<Pieces> imagePieces(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout,
                                  std::uint64_t offset, std::uint64_t length)
{
    Pieces pieces;
    const bool held = forEachPiece(files, fd, size, layout, offset, length, [&](const ImagePiece& piece) {
        pieces.push_back(piece);
        return true;
    });
    if (!held) return std::nullopt;
    return pieces;
}

// `bytes` must have room for the sum of the counts; after a failure the stretches read before it
// remain there.
bool readPieces(FileLayer& files, int fd, const Pieces& pieces, std::uint8_t* bytes)
{
    for (const ImagePiece& piece : pieces) {
        const ssize_t got = readFully(files, fd, bytes, piece.count, piece.fileOffset);
        if (got != ssize_t(piece.count)) {
            if (got >= 0) errno = EIO;  // the file ended early: it changed meanwhile
            return false;
        }
        bytes += piece.count;
    }
    return true;
}

} // namespace rastek::putback
