/*
 * Turns RGBA pixels into 16-bit colours and finds the table entry that draws a given pixel.
 * colour15Of rounds the colour for all of it, so colour16Of, drawnAs and TableLookup agree on
 * which colours are the same.
 */
#include "tim_encoder.hpp"

namespace rastek::decode {
namespace {

constexpr std::uint16_t kSemiTransparent = 0x8000;
constexpr std::size_t kColours15 = 1u << 15;

// Rounds to the nearest step: 4 gives 251 / 255 = 0, 5 gives 282 / 255 = 1. The decoder's 132 goes
// back to 16.
unsigned fiveBits(std::uint8_t value)
{
    return (value * 31u + 127u) / 255u;
}

std::uint16_t colour15Of(const Rgba& pixel)
{
    return std::uint16_t(fiveBits(pixel[0]) | fiveBits(pixel[1]) << 5 | fiveBits(pixel[2]) << 10);
}

} // namespace

std::uint16_t colour16Of(const Rgba& pixel)
{
    if (pixel[3] == 0) return 0;
    const std::uint16_t colour = colour15Of(pixel);
    return pixel[3] < 255 || colour == 0 ? std::uint16_t(colour | kSemiTransparent) : colour;
}

bool drawnAs(const Rgba& pixel, std::uint16_t colour)
{
    if (colour == 0 || pixel[3] == 0) return colour == 0 && pixel[3] == 0;
    if ((colour & ~kSemiTransparent) != colour15Of(pixel)) return false;
    return pixel[3] == 255 || (colour & kSemiTransparent) != 0;
}

// The table is kept as a view, so it must stay alive and unchanged while lookups are made.
TableLookup::TableLookup(std::span<const std::uint16_t> table)
    : table_(table), opaque_(kColours15, -1), partial_(kColours15, -1)
{
    // From the last entry to the first, so that the lowest index of a colour stays.
    for (std::size_t i = table.size(); i-- > 0;) {
        const std::uint16_t colour = table[i];
        if (colour == 0) {
            transparent_ = int(i);
            continue;
        }
        // An opaque pixel may use any entry but 0x0000; 0x8000 lands at 0, as opaque black.
        opaque_[colour & ~kSemiTransparent] = std::int16_t(i);
        if (colour & kSemiTransparent) partial_[colour & ~kSemiTransparent] = std::int16_t(i);
    }
}

int TableLookup::indexOf(const Rgba& pixel, int preferred) const
{
    if (preferred >= 0 && std::size_t(preferred) < table_.size() &&
        drawnAs(pixel, table_[std::size_t(preferred)]))
        return preferred;
    if (pixel[3] == 0) return transparent_;
    return (pixel[3] == 255 ? opaque_ : partial_)[colour15Of(pixel)];
}

} // namespace rastek::decode
