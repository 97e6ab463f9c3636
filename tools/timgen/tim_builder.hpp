#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastek::timgen {

using Bytes = std::vector<std::uint8_t>;

// A well-formed TIM image. Modes 2 and 3 have one pixel block of `width` x `height` units of
// the width field (2 bytes a unit; `realTrueColour` makes a mode 3 block 2 x W x H bytes as
// real 24-bit images have it, otherwise 3 x W x H). Modes 8 and 9 have a colour table of
// `tables` tables and a pixel block of `width` x `height` 16-bit units; modes 0 and 1 (4-bit and
// 8-bit without a colour table) the pixel block alone. Content bytes come from a generator
// seeded with `seed`. The blocks lie at (`x`, `y`) and (`clutX`, `clutY`) in video memory.
struct TimSpec {
    std::uint8_t mode = 2;
    std::uint16_t width = 4;
    std::uint16_t height = 4;
    std::uint16_t tables = 1;
    bool realTrueColour = true;
    std::uint32_t seed = 1;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t clutX = 0;
    std::uint16_t clutY = 0;
};

Bytes makeTim(const TimSpec& spec);

// Irregular headers as real images have them, made from a well-formed image. A block is named by
// where its length field lies: 8 for the first block, pixelBlockOffset for the pixel block after
// a colour table.
std::size_t pixelBlockOffset(const Bytes& image);
Bytes withFlagWord(Bytes image, std::uint32_t flag);
Bytes withBlockLength(Bytes image, std::size_t blockAt, std::uint32_t length);
Bytes withBlockRectangle(Bytes image, std::size_t blockAt, std::uint16_t width, std::uint16_t height);
// `count` bytes of padding (0xAA) at the end of the block, counted in its length.
Bytes withPadding(Bytes image, std::size_t blockAt, std::uint32_t count);

// Little-endian helpers for building files by hand.
void putLe16(Bytes& bytes, std::size_t at, std::uint16_t value);
void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value);

// Deterministic filler: random bytes from `seed`.
Bytes randomBytes(std::size_t count, std::uint32_t seed);
// The same without a 0x10 byte, so that no image can begin in it.
Bytes quietFiller(std::size_t count, std::uint32_t seed);

// Copies `image` into `file` at `offset`, growing the file when needed.
void place(Bytes& file, std::size_t offset, const Bytes& image);

} // namespace rastek::timgen
