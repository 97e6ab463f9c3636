#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tim_decoder.hpp"

namespace rastek::decode {

// The 16-bit colour a pixel becomes: 0x0000 when fully transparent, 0x8000 when opaque black,
// otherwise its colour cut to 5 bits a part (rounded), with the semi-transparency bit set when
// its alpha is partial. An opaque colour that rounds to black is 0x8000, never transparent.
std::uint16_t colour16Of(const Rgba& pixel);

// Whether an image draws `colour` as the pixel shows: the same transparency, and the same
// colour once cut to 5 bits a part. Partial alpha needs the semi-transparency bit; an opaque
// pixel takes a colour with or without it, as the decoder shows both opaque.
bool drawnAs(const Rgba& pixel, std::uint16_t colour);

// Finds the entry of a colour table that draws a pixel's colour.
class TableLookup {
public:
    explicit TableLookup(std::span<const std::uint16_t> table);

    // `preferred` when that entry draws the pixel, else the lowest such index; -1 when none does.
    int indexOf(const Rgba& pixel, int preferred) const;

private:
    std::span<const std::uint16_t> table_;
    int transparent_ = -1;
    std::vector<std::int16_t> opaque_;   // by 15-bit colour: the lowest entry that draws it
    std::vector<std::int16_t> partial_;  // the same among the entries with the top bit set
};

// The index of pixel `x` in a row of 4-bit or 8-bit pixels; the left pixel of a byte is its low
// nibble.
inline std::uint8_t indexInRow(const std::uint8_t* row, int bitsPerPixel, std::uint32_t x)
{
    if (bitsPerPixel == 8) return row[x];
    return x & 1 ? row[x / 2] >> 4 : row[x / 2] & 15;
}
// Sets it. The other nibble of a 4-bit pixel's byte stays as it was.
inline void setIndexInRow(std::uint8_t* row, int bitsPerPixel, std::uint32_t x, std::uint8_t index)
{
    if (bitsPerPixel == 8) {
        row[x] = index;
        return;
    }
    std::uint8_t& byte = row[x / 2];
    byte = x & 1 ? std::uint8_t((byte & 0x0F) | index << 4) : std::uint8_t((byte & 0xF0) | (index & 15));
}

} // namespace rastek::decode
