/*
 * Rebuilds a hunk of CD frames from its compressed form. Sectors and subcodes are first decoded
 * into two separate member buffers, then interleave() lays them out frame by frame in the caller's
 * hunk. Because those buffers and the library decoders are reused from call to call, one
 * CdHunkCodec handles one hunk at a time.
 */
#include "cd_codec.hpp"

#include <algorithm>
#include <cstring>

#include "byte_order.hpp"
#include "sector_codes.hpp"
#include "sector_layout.hpp"

namespace rastek::sources {
namespace {

// The sync and parity that were left out of a sector because they could be computed again.
void restoreSector(std::uint8_t* sector)
{
    std::memcpy(sector, kSectorSync, sizeof kSectorSync);
    writeSectorParity(sector);
}

// The FLAC block size for the sectors of a hunk: a quarter of their bytes (samples of 4 bytes),
// halved until it is at most a sector's.
unsigned flacBlockSize(std::size_t sectorBytes)
{
    // For a hunk of 8 frames the sectors take 18,816 bytes: a quarter is 4,704, halved once to
    // 2,352.
    std::size_t size = sectorBytes / 4;
    while (size > kCdSectorBytes) size /= 2;
    return unsigned(size);
}

} // namespace

std::optional<CdCodec> cdCodecOf(std::uint32_t tag)
{
    switch (tag) {
    // An empty codec slot is a valid answer, unlike an unknown tag, so callers can accept a header
    // that fills fewer than four slots.
    case 0: return CdCodec::None;
    case tagOf("cdlz"): return CdCodec::Lzma;
    case tagOf("cdzl"): return CdCodec::Deflate;
    case tagOf("cdfl"): return CdCodec::Flac;
    case tagOf("cdzs"): return CdCodec::Zstd;
    default: return std::nullopt;
    }
}

std::size_t CdHunkCodec::memoryFor(std::size_t hunkBytes)
{
    // The sectors and subcodes apart, and the codecs' own tables and windows (zstd's context,
    // zlib's window, libFLAC's frame buffers, liblzma's dictionary of a hunk).
    return 2 * hunkBytes + (std::size_t(512) << 10);
}

bool CdHunkCodec::decode(CdCodec codec, std::span<const std::uint8_t> stored, std::span<std::uint8_t> hunk)
{
    if (hunk.size() % kCdFrameBytes != 0) return false;
    switch (codec) {
    case CdCodec::None: return false;
    case CdCodec::Flac: return decodeFlac(stored, hunk);
    default: return decodeStripped(codec, stored, hunk);
    }
}

bool CdHunkCodec::decodeStream(CdCodec codec, std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    switch (codec) {
    case CdCodec::Lzma: return lzma_.decodeExactly(in, out);
    case CdCodec::Zstd: return zstd_.decodeExactly(in, out);
    default: return inflater_.inflateExactly(in, out);
    }
}

bool CdHunkCodec::decodeStripped(CdCodec codec, std::span<const std::uint8_t> stored, std::span<std::uint8_t> hunk)
{
    const std::size_t frames = hunk.size() / kCdFrameBytes;
    const std::size_t mapBytes = (frames + 7) / 8;
    // The length field grows with the hunk: 8 frames (19,584 bytes) have a 1-byte map and a 2-byte
    // length, 27 frames (66,096 bytes) a 4-byte map and a 3-byte length.
    const std::size_t lengthBytes = hunk.size() < 65536 ? 2 : 3;
    if (stored.size() < mapBytes + lengthBytes) return false;
    const auto sectorStream = std::size_t(loadBigEndian(stored.data() + mapBytes, lengthBytes));
    const std::size_t start = mapBytes + lengthBytes;
    // Compared by subtraction, which can't wrap after the size check above; the subspans below
    // rely on it.
    if (sectorStream > stored.size() - start) return false;
    sectors_.resize(frames * kCdSectorBytes);
    subcodes_.resize(frames * kCdSubcodeBytes);
    // Only zstd hunks use their own codec for the subcodes as well; those of LZMA hunks are
    // deflated.
    const CdCodec subcodeCodec = codec == CdCodec::Zstd ? CdCodec::Zstd : CdCodec::Deflate;
    if (!decodeStream(codec, stored.subspan(start, sectorStream), sectors_) ||
        !decodeStream(subcodeCodec, stored.subspan(start + sectorStream), subcodes_))
        return false;
    interleave(frames, hunk);
    // The map's bits run from the least significant up, so frame 10 is bit 2 of byte 1. Sectors
    // are restored in place, hence only after interleave() has put them into the hunk.
    for (std::size_t frame = 0; frame < frames; ++frame)
        if (stored[frame / 8] >> (frame % 8) & 1) restoreSector(hunk.data() + frame * kCdFrameBytes);
    return true;
}

bool CdHunkCodec::decodeFlac(std::span<const std::uint8_t> stored, std::span<std::uint8_t> hunk)
{
    const std::size_t frames = hunk.size() / kCdFrameBytes;
    sectors_.resize(frames * kCdSectorBytes);
    subcodes_.resize(frames * kCdSubcodeBytes);
    // No length is stored for the FLAC part: the count of bytes the decoder used tells where the
    // deflated subcodes begin.
    const auto used = flac_.decode(stored, sectors_, flacBlockSize(sectors_.size()));
    if (!used || !inflater_.inflateExactly(stored.subspan(*used), subcodes_)) return false;
    interleave(frames, hunk);
    return true;
}

void CdHunkCodec::interleave(std::size_t frames, std::span<std::uint8_t> hunk) const
{
    for (std::size_t frame = 0; frame < frames; ++frame) {
        std::uint8_t* at = hunk.data() + frame * kCdFrameBytes;
        std::memcpy(at, sectors_.data() + frame * kCdSectorBytes, kCdSectorBytes);
        std::memcpy(at + kCdSectorBytes, subcodes_.data() + frame * kCdSubcodeBytes, kCdSubcodeBytes);
    }
}

} // namespace rastek::sources
