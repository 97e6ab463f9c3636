/*
 * Turns the header bytes of a TIM image into a layout, or into the reason why they describe no
 * whole image, and its pixel rows into RGBA. Both the in-memory overload of describeTim and
 * TimHeaderCapture cut the image into TimHeaders and end in the same describeTim, which checks the
 * start and leaves the choice by mode to describeLayout. One function per arrangement of blocks
 * then works out sizes and offsets, and placeRows holds them against the image's size. decodeTim
 * builds a palette from that layout and runs a RowDecoder over the rows, which relies on those
 * checks and tests no bounds itself.
 */
#include "tim_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace rastek::decode {
namespace {

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

LayoutResult failure(DecodeReason why)
{
    // The text is made before `why` is moved into the result, which would leave nothing to word.
    std::string error = englishText(why);
    return {std::nullopt, std::move(error), 0, std::move(why)};
}

DecodeReason cutShort(std::uint64_t needed, std::uint64_t size)
{
    return {DecodeWhy::CutShort, {number(needed), number(size)}};
}

// The pixel rows: present in full, or the reason why not.
DecodeReason placeRows(TimLayout& layout, std::uint64_t pixelOffset, std::uint64_t size)
{
    layout.pixelOffset = pixelOffset;
    // rowBytes is 64 bits wide, so the product can't wrap: at most 3 x 65535 bytes a row times
    // 65535 rows.
    const std::uint64_t needed = pixelOffset + layout.rowBytes * layout.height;
    return needed > size ? cutShort(needed, size) : DecodeReason{};
}

DecodeReason emptyImage(const VramRect& pixels)
{
    return {DecodeWhy::EmptyImage, {number(pixels.width), number(pixels.height)}};
}

BlockHeader blockHeaderOf(std::uint32_t length, const VramRect& rect)
{
    return {length, rect.x, rect.y, rect.width, rect.height};
}

// One block of direct colour right after the start. The rectangle must not be empty, which
// describeLayout has checked. The width field is read in 16-bit units, or in pixels for a 24-bit
// block whose length calls for it.
LayoutResult describeDirect(TimLayout layout, std::uint32_t length, std::uint64_t size)
{
    const VramRect& block = layout.pixels;
    const std::uint64_t units = std::uint64_t(block.width) * block.height;
    // The length counts the block's own 12-byte header; a shorter one gives 0 data bytes instead
    // of wrapping round.
    const std::uint64_t data = length >= kBlockHeaderBytes ? length - kBlockHeaderBytes : 0;
    // A 24-bit block of width 4 and height 2 has 8 units. With 24 data bytes it is taken as 3
    // bytes a unit: rows of 12 bytes, 4 pixels wide. This is tried before the usual reading of 2
    // bytes a unit.
    const bool threeBytesAUnit = layout.mode == 3 && length >= kBlockHeaderBytes &&
                                 data == 3 * units && data != 2 * units;
    layout.height = block.height;
    if (threeBytesAUnit) {
        // A 24-bit block of 3 bytes per unit of its width field: the field counts pixels.
        layout.rowBytes = 3 * std::uint64_t(block.width);
        layout.width = block.width;
    } else if (lengthCovers(layout.mode, blockHeaderOf(length, block))) {
        // With 2 bytes a unit, a 24-bit block 6 units wide has rows of 12 bytes, so 4 pixels. One
        // 4 units wide has 8 bytes, which is no whole number of pixels, and is refused.
        layout.rowBytes = 2 * std::uint64_t(block.width);
        if (layout.mode == 3 && layout.rowBytes % 3 != 0)
            return failure({DecodeWhy::WidthNotWholePixels, {number(block.width)}});
        layout.width = std::uint32_t(layout.mode == 2 ? block.width : layout.rowBytes / 3);
    } else {
        // The last value is the length that the rectangle calls for, beside the one found: 12 + 2
        // x 8 = 28 for a block of 4 x 2.
        return failure({DecodeWhy::PixelLengthsDisagree,
                        {number(length), number(block.width), number(block.height),
                         number(kBlockHeaderBytes + 2 * units)}});
    }
    if (DecodeReason why = placeRows(layout, kStartBytes, size); !why.empty()) return failure(std::move(why));
    return {layout, {}, 0, {}};
}

// 4-bit and 8-bit pixels whose colour table the game uploads apart: a pixel block alone.
LayoutResult describeClutless(TimLayout layout, std::uint32_t length, std::uint64_t size)
{
    const VramRect& block = layout.pixels;
    if (!lengthCovers(layout.mode, blockHeaderOf(length, block)))
        return failure({DecodeWhy::PixelLengthsDisagree,
                        {number(length), number(block.width), number(block.height),
                         number(kBlockHeaderBytes + 2 * std::uint64_t(block.width) * block.height)}});
    // tableCount stays 0 while tableColours is set; that pair is what makes tableColours() answer
    // with a grey ramp.
    layout.tableColours = layout.mode == 0 ? 16 : 256;
    layout.rowBytes = 2 * std::uint64_t(block.width);
    // A 16-bit unit holds four 4-bit or two 8-bit pixels, so 64 units are 256 or 128 pixels.
    layout.width = std::uint32_t(block.width) * (layout.mode == 0 ? 4 : 2);
    layout.height = block.height;
    if (DecodeReason why = placeRows(layout, kStartBytes, size); !why.empty()) return failure(std::move(why));
    return {layout, {}, 0, {}};
}

// Two blocks in a row: colour tables, then pixels. On entry layout.pixels holds the first block's
// rectangle, as describeLayout read it; it goes to layout.tables, and the pixel block's takes its
// place once that header is known to be there.
LayoutResult describeIndexed(TimLayout layout, std::uint32_t length, const TimHeaders& headers)
{
    const VramRect table = layout.pixels;  // the first block is the colour table
    layout.tables = table;
    layout.tableColours = layout.mode == 8 ? 16 : 256;
    const std::uint64_t colours = std::uint64_t(table.width) * table.height;
    if (!lengthCovers(layout.mode, blockHeaderOf(length, table)))
        return failure({DecodeWhy::TableLengthsDisagree,
                        {number(length), number(table.width), number(table.height),
                         number(kBlockHeaderBytes + 2 * colours)}});
    // The tables follow each other in the block, as many whole ones as it holds.
    layout.tableCount = std::uint32_t(colours / layout.tableColours);
    // In mode 8 a block of 256 x 1 colours holds 16 tables. In mode 9 a block of 16 x 1 holds
    // none, and neither does an empty rectangle, which describeLayout doesn't sift out for these
    // modes.
    if (layout.tableCount == 0)
        return failure({DecodeWhy::TooFewColours,
                        {number(colours), number(layout.tableColours), number(layout.bitsPerPixel)}});
    layout.tableOffset = kStartBytes;

    // The length counts from its own field at byte 8. One table of 16 colours without padding has
    // length 12 + 32 = 44, so the pixel block begins at byte 52 and its rows at 64. The sum is
    // made in 64 bits because a damaged length can be close to 4 GiB.
    const std::uint64_t blockStart = 8 + std::uint64_t(length);
    // Both tests are needed: the size says whether the image reaches that far, the span whether
    // the caller really has the 12 bytes read next.
    if (blockStart + kBlockHeaderBytes > headers.size ||
        headers.pixelBlock.size() < kBlockHeaderBytes)
        return failure(cutShort(blockStart + kBlockHeaderBytes, headers.size));
    // The pixel block's own length is not needed to find its rows; real images have it too
    // short, so the rows themselves must be there.
    layout.pixels = vramRectAt(headers.pixelBlock.data() + 4);
    if (layout.pixels.width == 0 || layout.pixels.height == 0) return failure(emptyImage(layout.pixels));
    layout.rowBytes = 2 * std::uint64_t(layout.pixels.width);
    layout.width = std::uint32_t(layout.pixels.width) * (layout.mode == 8 ? 4 : 2);
    layout.height = layout.pixels.height;
    if (DecodeReason why = placeRows(layout, blockStart + kBlockHeaderBytes, headers.size); !why.empty())
        return failure(std::move(why));
    return {layout, {}, 0, {}};
}

LayoutResult describeLayout(const TimHeaders& headers)
{
    const std::uint8_t* start = headers.start.data();
    TimLayout layout;
    // Modes 0 and 1 are taken from the byte itself, since describeTim treats a 0 from loaderMode
    // as an unknown mode.
    layout.mode = isClutlessMode(start[4]) ? start[4] : loaderMode(start[4]);
    const std::uint32_t length = readLe32(start + 8);
    layout.pixels = vramRectAt(start + 12);
    layout.bitsPerPixel = bitsPerPixelOf(layout.mode);
    // This comes before the test for an empty image, because in modes 8 and 9 the rectangle at
    // byte 12 is the colour table's, not the picture's.
    if (layout.mode == 8 || layout.mode == 9) return describeIndexed(layout, length, headers);
    if (layout.pixels.width == 0 || layout.pixels.height == 0) return failure(emptyImage(layout.pixels));
    if (isClutlessMode(layout.mode)) return describeClutless(layout, length, headers.size);
    return describeDirect(layout, length, headers.size);
}

} // namespace

// Four little-endian 16-bit fields; the caller must have 8 readable bytes at `p`.
VramRect vramRectAt(const std::uint8_t* p)
{
    return {readLe16(p), readLe16(p + 2), readLe16(p + 4), readLe16(p + 6)};
}

std::string rectText(const std::optional<VramRect>& rect)
{
    if (!rect) return {};
    return "(" + number(rect->x) + ", " + number(rect->y) + ") " + number(rect->width) + " x " +
           number(rect->height);
}

int bitsPerPixelOf(std::uint8_t mode)
{
    switch (mode) {
    case 0: return 4;
    case 1: return 8;
    case 2: return 16;
    case 3: return 24;
    case 8: return 4;
    case 9: return 8;
    default: return 0;
    }
}

std::vector<std::string> irregularityNames(Irregularities irregular)
{
    std::vector<std::string> names;
    if (irregular & kIrregularFlag) names.emplace_back("flag");
    if (irregular & kIrregularTableLength) names.emplace_back("colour table length");
    if (irregular & kIrregularPixelLength) names.emplace_back("pixel length");
    return names;
}

LayoutResult describeTim(const TimHeaders& headers)
{
    // Tests the span as well as the size, so the fixed offsets up to byte 19 can be read from here
    // on.
    if (headers.start.size() < kStartBytes || headers.size < kStartBytes)
        return failure({DecodeWhy::TooShort, {number(headers.size), number(kStartBytes)}});
    const std::uint8_t* start = headers.start.data();
    if (start[0] != 0x10) return failure({DecodeWhy::NotTim, {}});
    if (loaderMode(start[4]) == 0 && !isClutlessMode(start[4]))
        return failure({DecodeWhy::UnknownMode, {number(start[4])}});
    LayoutResult result = describeLayout(headers);
    // The irregular fields are filled in even when the layout was refused, but stay 0 after the
    // early returns above. A pixel block header that isn't there in full is passed on as none.
    std::optional<BlockHeader> pixelBlock;
    if (headers.pixelBlock.size() >= kBlockHeaderBytes)
        pixelBlock = readBlockHeader(headers.pixelBlock.data());
    result.irregular = irregularitiesOf(start, pixelBlock);
    return result;
}

LayoutResult describeTim(std::span<const std::uint8_t> bytes)
{
    TimHeaders headers{bytes.first(std::min(bytes.size(), kStartBytes)), {}, bytes.size()};
    if (bytes.size() >= 12) {
        // As in the header capture: no pixel block that a layout accepts begins before byte 20.
        const std::uint64_t blockStart = 8 + std::uint64_t(readLe32(bytes.data() + 8));
        // The span is set whatever the mode; among the layout functions, describeIndexed alone
        // reads it. Near the end of the image it is cut short, which describeIndexed reports as
        // CutShort.
        if (blockStart >= kStartBytes && blockStart < bytes.size())
            headers.pixelBlock = bytes.subspan(
                std::size_t(blockStart),
                std::size_t(std::min<std::uint64_t>(kBlockHeaderBytes, bytes.size() - blockStart)));
    }
    return describeTim(headers);
}

std::optional<std::uint64_t> TimHeaderCapture::pixelBlockStart() const
{
    // The length field takes bytes 8 to 11, so the block's place is unknown until 12 bytes have
    // arrived.
    if (size_ < 12) return std::nullopt;
    return 8 + std::uint64_t(readLe32(start_.data() + 8));
}

// Keeps the bytes of each piece that fall into the two headers and counts the rest. Pieces must
// come in order and without gaps, as size_ serves as the offset of the next one. The start is
// copied first, so a piece that completes the length field can also supply the pixel block.
void TimHeaderCapture::add(const std::uint8_t* data, std::size_t count)
{
    const std::uint64_t from = size_;
    for (std::uint64_t i = from; i < kStartBytes && i < from + count; ++i)
        start_[std::size_t(i)] = data[i - from];
    size_ += count;
    // Before its first 20 bytes the image can't hold a pixel block that a layout accepts.
    const std::optional<std::uint64_t> block = pixelBlockStart();
    if (!block || *block < kStartBytes) return;
    // Copies the overlap of the block's header with this piece. For a block at byte 52, a first
    // piece of 60 bytes gives header bytes 0 to 7 and the next gives 8 to 11. None can have
    // slipped by earlier: the block's place is known from byte 12 and it begins at 20 or later.
    const std::uint64_t first = std::max(*block, from);
    const std::uint64_t last = std::min(*block + kBlockHeaderBytes, size_);
    for (std::uint64_t i = first; i < last; ++i)
        pixelBlock_[std::size_t(i - *block)] = data[i - from];
}

// Can be called at any time: the spans cover just the bytes that have arrived, so an image still
// incomplete yields a reason instead of a layout read from zeros.
LayoutResult TimHeaderCapture::layout() const
{
    TimHeaders headers{std::span(start_).first(std::size_t(std::min<std::uint64_t>(size_, kStartBytes))),
                       {}, size_};
    const std::optional<std::uint64_t> block = pixelBlockStart();
    if (block && *block >= kStartBytes && *block < size_)
        headers.pixelBlock = std::span(pixelBlock_).first(
            std::size_t(std::min<std::uint64_t>(kBlockHeaderBytes, size_ - *block)));
    return describeTim(headers);
}

Rgba colourOf16(std::uint16_t colour)
{
    // Tested on all 16 bits, so 0x8000, black with the top bit set, goes on to be opaque black.
    if (colour == 0) return {0, 0, 0, 0};
    // Repeats the top bits below, so that the range is filled: 31 becomes 248 + 7 = 255, 16
    // becomes 128 + 4 = 132, and 0 stays 0.
    const auto widen = [](unsigned v) { return std::uint8_t(v << 3 | v >> 2); };
    return {widen(colour & 31u), widen(colour >> 5 & 31u), widen(colour >> 10 & 31u), 255};
}

DecodeReason checkTable(const TimLayout& layout, std::uint32_t table)
{
    // An image without tables of its own accepts any table number, as the number plays no part in
    // drawing it.
    if (layout.tableCount == 0 || table < layout.tableCount) return {};
    return {DecodeWhy::NoSuchTable, {number(table), number(layout.tableCount)}};
}

std::uint64_t tableOffsetOf(const TimLayout& layout, std::uint32_t table)
{
    // A number past the end falls back to the last table. With 16 colours a table, table 2 begins
    // at 20 + 2 x 2 x 16 = byte 84.
    table = std::min(table, layout.tableCount == 0 ? 0 : layout.tableCount - 1);
    return layout.tableOffset + 2 * std::uint64_t(table) * layout.tableColours;
}

std::vector<Rgba> coloursOf(const TimLayout& layout, const std::uint8_t* table)
{
    std::vector<Rgba> palette(layout.tableColours);
    for (std::uint32_t i = 0; i < layout.tableColours; ++i)
        palette[i] = colourOf16(readLe16(table + 2 * i));
    return palette;
}

std::vector<Rgba> greyRamp(std::uint32_t colours)
{
    std::vector<Rgba> ramp(colours);
    for (std::uint32_t i = 0; i < colours; ++i) {
        // 16 colours go up in steps of 17, from 0 to 255. A ramp of one colour is black, which
        // also avoids dividing by 0.
        const auto level = std::uint8_t(colours > 1 ? i * 255 / (colours - 1) : 0);
        ramp[i] = {level, level, level, 255};
    }
    return ramp;
}

std::vector<Rgba> tableColours(const TimLayout& layout, std::span<const std::uint8_t> bytes,
                               std::uint32_t table)
{
    // For direct colour tableColours is 0, so the ramp is empty.
    if (layout.tableCount == 0) return greyRamp(layout.tableColours);
    return coloursOf(layout, bytes.data() + tableOffsetOf(layout, table));
}

std::vector<Rgba> fittedPalette(const TimLayout& layout, std::vector<Rgba> palette)
{
    const std::size_t needed = layout.bitsPerPixel == 4 ? 16 : layout.bitsPerPixel == 8 ? 256 : 0;
    // The grey goes on at the same index, not from black: after 16 given colours, entry 16 of an
    // 8-bit image is grey level 16.
    if (palette.size() < needed) {
        const std::vector<Rgba> ramp = greyRamp(std::uint32_t(needed));
        palette.insert(palette.end(), ramp.begin() + std::ptrdiff_t(palette.size()), ramp.end());
    }
    if (needed != 0) palette.resize(needed);
    return palette;
}

// A palette too short for the pixels' indices (a table of 16 colours given to an 8-bit image)
// goes on in grey, so that every index draws a colour.
RowDecoder::RowDecoder(const TimLayout& layout, std::vector<Rgba> palette)
    : layout_(layout), palette_(fittedPalette(layout, std::move(palette)))
{
}

// `source` must hold a whole row and `rgba` 4 bytes for each pixel. The layout is held by
// reference, so it must outlive the decoder. Indices need no test, as the constructor made the
// palette 16 or 256 entries long to match.
void RowDecoder::decode(const std::uint8_t* source, std::uint8_t* rgba) const
{
    const std::uint32_t width = layout_.width;
    switch (layout_.bitsPerPixel) {
    case 4:
        // The left pixel of a byte is its low nibble.
        for (std::uint32_t x = 0; x < width; ++x) {
            // A byte 0x21 draws colour 1 at an even x and colour 2 at the odd x after it.
            const std::uint8_t byte = source[x / 2];
            std::memcpy(rgba + 4 * x, palette_[x & 1 ? byte >> 4 : byte & 15].data(), 4);
        }
        break;
    case 8:
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(rgba + 4 * x, palette_[source[x]].data(), 4);
        break;
    case 16:
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(rgba + 4 * x, colourOf16(readLe16(source + 2 * x)).data(), 4);
        break;
    default:
        // The three bytes are already in the order red, green, blue. Every pixel is opaque, black
        // too, unlike 0x0000 in a 16-bit image.
        for (std::uint32_t x = 0; x < width; ++x) {
            std::memcpy(rgba + 4 * x, source + 3 * x, 3);
            rgba[4 * x + 3] = 255;
        }
        break;
    }
}

PictureResult decodeTim(std::span<const std::uint8_t> bytes, std::uint32_t table)
{
    const LayoutResult described = describeTim(bytes);
    if (!described.layout) return {std::nullopt, std::nullopt, described.error, described.why};
    const TimLayout& layout = *described.layout;
    // From here on a failure still hands back the layout, so the caller can describe an image that
    // wasn't drawn.
    if (DecodeReason why = checkTable(layout, table); !why.empty()) return {std::nullopt, layout, englishText(why), why};
    Picture picture{layout.width, layout.height, {}};
    try {
        // A 4-bit image takes eight times its pixel data here, so a large one can run out of
        // memory; that becomes a reason, not an exception.
        picture.rgba.resize(std::size_t(layout.width) * layout.height * 4);
    } catch (const std::bad_alloc&) {
        const DecodeReason why{DecodeWhy::NoMemoryForPixels, {number(layout.width), number(layout.height)}};
        return {std::nullopt, layout, englishText(why), why};
    }
    const RowDecoder rows(layout, tableColours(layout, bytes, table));
    // y is widened before it is multiplied, since the offset into the RGBA bytes can pass 32 bits.
    for (std::uint32_t y = 0; y < layout.height; ++y)
        rows.decode(bytes.data() + layout.pixelOffset + y * layout.rowBytes,
                    picture.rgba.data() + std::size_t(y) * layout.width * 4);
    return {std::move(picture), layout, {}, {}};
}

} // namespace rastek::decode
