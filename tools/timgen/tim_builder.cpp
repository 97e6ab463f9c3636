/*
 * Makes TIM images as byte vectors: makeTim writes the 8 header bytes and appends one or two
 * blocks, and the functions that bend an image take it by value and patch their copy at given
 * positions. Content depends on the seed alone, so equal specs give equal bytes. The put functions
 * overwrite bytes that must already exist; they neither check nor grow the vector.
 */
#include "tim_builder.hpp"

#include <algorithm>
#include <random>

namespace rastek::timgen {

void putLe16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = std::uint8_t(value);
    bytes[at + 1] = std::uint8_t(value >> 8);
}

void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

Bytes randomBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(count);
    // The low byte of each output is taken directly: the standard fixes the generator's sequence,
    // but not what its distributions make of it.
    for (auto& byte : bytes) byte = std::uint8_t(generator());
    return bytes;
}

Bytes quietFiller(std::size_t count, std::uint32_t seed)
{
    Bytes bytes = randomBytes(count, seed);
    std::replace(bytes.begin(), bytes.end(), std::uint8_t(0x10), std::uint8_t(0x11));
    return bytes;
}

namespace {

// A block: length, x, y, width field, height, then `dataBytes` bytes of content.
void appendBlock(Bytes& image, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                 std::uint16_t height, std::size_t dataBytes, std::uint32_t seed)
{
    const std::size_t at = image.size();
    image.resize(at + 12);
    // The length counts its own 12 header bytes: 16 x 16 units of 2 bytes give 12 + 512 = 524.
    putLe32(image, at, std::uint32_t(12 + dataBytes));
    putLe16(image, at + 4, x);
    putLe16(image, at + 6, y);
    putLe16(image, at + 8, width);
    putLe16(image, at + 10, height);
    const Bytes data = randomBytes(dataBytes, seed);
    image.insert(image.end(), data.begin(), data.end());
}

} // namespace

Bytes makeTim(const TimSpec& spec)
{
    Bytes image = {0x10, 0, 0, 0, spec.mode, 0, 0, 0};
    const std::size_t units = std::size_t(spec.width) * spec.height;
    switch (spec.mode) {
    case 0:
    case 1:
    case 2:
        appendBlock(image, spec.x, spec.y, spec.width, spec.height, 2 * units, spec.seed);
        break;
    case 3:
        appendBlock(image, spec.x, spec.y, spec.width, spec.height,
                    (spec.realTrueColour ? 2 : 3) * units, spec.seed);
        break;
    default: {
        // Any mode other than 0 to 3 gets a colour table, of 256 colours unless the mode is 8.
        const std::uint16_t colours = spec.mode == 8 ? 16 : 256;
        appendBlock(image, spec.clutX, spec.clutY, colours, spec.tables,
                    2 * std::size_t(colours) * spec.tables, spec.seed);
        // The next seed keeps the pixels from repeating the colour table's bytes.
        appendBlock(image, spec.x, spec.y, spec.width, spec.height, 2 * units, spec.seed + 1);
        break;
    }
    }
    return image;
}

namespace {

std::uint32_t le32At(const Bytes& bytes, std::size_t at)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more doesn't reach an int's
    // sign bit.
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

} // namespace

std::size_t pixelBlockOffset(const Bytes& image)
{
    // For mode 8 with one table, the first block is 12 + 32 = 44 bytes long, so the pixel block
    // starts at 52.
    return 8 + std::size_t(le32At(image, 8));
}

Bytes withFlagWord(Bytes image, std::uint32_t flag)
{
    putLe32(image, 4, flag);
    return image;
}

Bytes withBlockLength(Bytes image, std::size_t blockAt, std::uint32_t length)
{
    // Only the number changes; the content keeps its size, so the two may disagree.
    putLe32(image, blockAt, length);
    return image;
}

Bytes withBlockRectangle(Bytes image, std::size_t blockAt, std::uint16_t width, std::uint16_t height)
{
    putLe16(image, blockAt + 8, width);
    putLe16(image, blockAt + 10, height);
    return image;
}

Bytes withPadding(Bytes image, std::size_t blockAt, std::uint32_t count)
{
    // The old length gives the place of the padding, so it is read before it is replaced. A block
    // behind moves back: with length 44 at 8 and 4 bytes of padding, the pixel block goes from 52
    // to 56, which pixelBlockOffset then returns.
    const std::uint32_t length = le32At(image, blockAt);
    putLe32(image, blockAt, length + count);
    image.insert(image.begin() + std::ptrdiff_t(blockAt + length), count, 0xAA);
    return image;
}

void place(Bytes& file, std::size_t offset, const Bytes& image)
{
    // A gap between the old end and `offset` is filled with zeros; bytes already in the range are
    // overwritten.
    if (file.size() < offset + image.size()) file.resize(offset + image.size());
    std::copy(image.begin(), image.end(), file.begin() + std::ptrdiff_t(offset));
}

} // namespace rastek::timgen
