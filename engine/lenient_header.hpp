#pragma once

// The lenient header test: an image is what a console's loader takes. The loader reads the
// pixel mode from the flag word's low four bits and the size of each block from its own
// rectangle (12 + 2 x W x H bytes), so real images whose other flag bits are set, or whose pixel
// block's length field is too short, load and show fine in their games. The regular test turns
// them down or cuts them short.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tim_header.hpp"

namespace rastek {

// How images are recognised: by the regular test alone, or by the lenient test too.
enum class Recognition { Regular, Lenient };

// The fields of a header that disagree with the image; an image may have several.
using Irregularities = std::uint8_t;
inline constexpr Irregularities kIrregularFlag = 1;         // flag bits beside the mode's
inline constexpr Irregularities kIrregularTableLength = 2;  // colour table length field
inline constexpr Irregularities kIrregularPixelLength = 4;  // pixel block length field

inline constexpr std::size_t kBlockHeaderSize = 12;

// The header of a block: its length field and its rectangle in video memory (the width field
// counts 16-bit units).
struct BlockHeader {
    std::uint32_t length = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

inline BlockHeader readBlockHeader(const std::uint8_t* p)
{
    return {readLe32(p), readLe16(p + 4), readLe16(p + 6), readLe16(p + 8), readLe16(p + 10)};
}

// The mode a loader takes from the flag word's low four bits: 2, 3, 8 or 9, else 0.
inline std::uint8_t loaderMode(std::uint8_t modeByte)
{
    const std::uint8_t mode = modeByte & 0x0F;
    return mode == 2 || mode == 3 || mode == 8 || mode == 9 ? mode : 0;
}

// Flag word 0 (4-bit) or 1 (8-bit): pixels whose colour table the game uploads apart.
inline bool isClutlessMode(std::uint8_t modeByte)
{
    return modeByte <= 1;
}

// The bytes a block's rectangle needs, its 12-byte header included.
inline std::uint64_t rectangleBytes(const BlockHeader& block)
{
    return kBlockHeaderSize + 2 * std::uint64_t(block.width) * block.height;
}

// A length field that covers the rectangle's bytes plus at most 3 bytes of padding is taken as
// it stands, padding included; so is a 24-bit block of 3 bytes a unit of its width field, which
// the regular test takes too.
inline bool lengthCovers(std::uint8_t mode, const BlockHeader& block)
{
    const std::uint64_t needed = rectangleBytes(block);
    if (block.length >= needed && block.length <= needed + 3) return true;
    return mode == 3 &&
           block.length == kBlockHeaderSize + 3 * std::uint64_t(block.width) * block.height;
}

// How many bytes a block takes: its length field where that covers the rectangle, otherwise
// the rectangle's.
inline std::uint64_t blockExtent(std::uint8_t mode, const BlockHeader& block)
{
    return lengthCovers(mode, block) ? block.length : rectangleBytes(block);
}

// The lenient test's first and cheapest part, on the header bytes alone: a mode in the flag
// word's low four bits and a first block whose length covers its rectangle, which is not empty.
inline bool firstBlockCovers(const std::uint8_t* header)
{
    const std::uint8_t mode = loaderMode(header[4]);
    const BlockHeader first = readBlockHeader(header + 8);
    return mode != 0 && first.width != 0 && first.height != 0 && lengthCovers(mode, first);
}

inline std::uint64_t coloursPerTable(std::uint8_t mode)
{
    return mode == 8 ? 16 : 256;
}

// What the 20 header bytes decide. The modes with colour tables also need the pixel block's
// header, which follows the colour table block.
struct LenientVerdict {
    enum class Kind { Reject, Complete, NeedsPixelBlock };
    Kind kind = Kind::Reject;
    std::uint8_t mode = 0;
    std::uint32_t length1 = 0;
};

inline LenientVerdict judgeLenientHeader(const std::uint8_t* h, std::uint64_t offset,
                                         std::uint64_t sizeLimit, ExtractFlags flags)
{
    if (!passesQuickTest(h, kTimHeaderSize, flags)) return {};
    const std::uint8_t mode = loaderMode(h[4]);
    const BlockHeader first = readBlockHeader(h + 8);
    if (mode == 0 || first.width == 0 || first.height == 0) return {};
    // The first block's length field must agree with its rectangle, even here: it is what tells
    // a real header from look-alike bytes (random bytes after 10 00 00, tables of small numbers),
    // where every other field may hold anything. Real irregular images have it right.
    if (!lengthCovers(mode, first)) return {};
    if (mode == 2 || mode == 3) return {LenientVerdict::Kind::Complete, mode, first.length};
    if (std::uint64_t(first.width) * first.height < coloursPerTable(mode)) return {};
    if (offset + 8 + first.length + kBlockHeaderSize > sizeLimit) return {};
    return {LenientVerdict::Kind::NeedsPixelBlock, mode, first.length};
}

// The tests that follow the blocks' extents: pixels in the pixel block, the size ceiling, the
// end of the data.
inline std::optional<TimImage> finishLenientTest(const LenientVerdict& verdict,
                                                 const std::optional<BlockHeader>& pixelBlock,
                                                 std::uint64_t offset, std::uint64_t sizeLimit,
                                                 ExtractFlags flags, std::uint64_t skipBytes)
{
    std::uint64_t total = 8 + std::uint64_t(verdict.length1);
    if (verdict.kind == LenientVerdict::Kind::NeedsPixelBlock) {
        if (!pixelBlock || pixelBlock->width == 0 || pixelBlock->height == 0) return std::nullopt;
        total += blockExtent(verdict.mode, *pixelBlock);
    }
    if ((flags & OPTSS) && total >= skipBytes) return std::nullopt;
    if (offset > sizeLimit || total > sizeLimit - offset) return std::nullopt;
    return TimImage{total, verdict.mode};
}

// The lenient test of the image that may begin at `offset`. `pixelBlockAt(position)` returns the
// pixel block's header at that absolute position, or nothing when it can't be read; it is called
// only for the modes with colour tables and only when the header lies below `sizeLimit`.
template <class PixelBlockAt>
std::optional<TimImage> testTimHeaderLeniently(const std::uint8_t* header, std::uint64_t offset,
                                               std::uint64_t sizeLimit, PixelBlockAt&& pixelBlockAt,
                                               ExtractFlags flags, std::uint64_t skipBytes)
{
    const LenientVerdict verdict = judgeLenientHeader(header, offset, sizeLimit, flags);
    if (verdict.kind == LenientVerdict::Kind::Reject) return std::nullopt;
    std::optional<BlockHeader> pixelBlock;
    if (verdict.kind == LenientVerdict::Kind::NeedsPixelBlock)
        pixelBlock = pixelBlockAt(offset + 8 + verdict.length1);
    return finishLenientTest(verdict, pixelBlock, offset, sizeLimit, flags, skipBytes);
}

// The fields that disagree with the image: flag bits beside the mode's (the switches of the
// header bytes play no part here), and a length field other than its rectangle's bytes (for a
// direct-colour block, other than the regular test takes; for a colour table, also one that holds
// no whole number of tables). `header` is the image's first 20 bytes, `pixelBlock` its pixel
// block's header for the modes with colour tables (nothing when the bytes end before it).
inline Irregularities irregularitiesOf(const std::uint8_t* header,
                                       const std::optional<BlockHeader>& pixelBlock)
{
    const std::uint8_t mode = isClutlessMode(header[4]) ? header[4] : loaderMode(header[4]);
    Irregularities found = 0;
    if (header[4] != mode || header[5] != 0 || header[6] != 0 || header[7] != 0)
        found |= kIrregularFlag;
    const BlockHeader first = readBlockHeader(header + 8);
    if (isClutlessMode(mode)) {
        if (first.length != rectangleBytes(first)) found |= kIrregularPixelLength;
        return found;
    }
    if (mode == 2 || mode == 3) {
        if (!tim_detail::directLengthMatches(mode, first.length, header))
            found |= kIrregularPixelLength;
        return found;
    }
    if (first.length != rectangleBytes(first) ||
        !tim_detail::colourTableLengthMatches(mode, first.length))
        found |= kIrregularTableLength;
    if (pixelBlock && pixelBlock->length != rectangleBytes(*pixelBlock))
        found |= kIrregularPixelLength;
    return found;
}

} // namespace rastek
