#pragma once

// The console's video memory drawn as a picture: 1024 16-bit units by 512 rows. A texel of a
// 4-bit image is a quarter of a unit and one of an 8-bit image a half, so the canvas has four
// pixels a unit: every image is drawn at its own texel resolution (a 4-bit texel one pixel, an
// 8-bit one two, a 16-bit one four, a 24-bit one six), its pixels whole and its place true.
// Beside the pixels the canvas keeps which image wrote each unit last: that answers a click and
// says what lies over what, in a fixed memory whatever the number of images.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "decode/tim_decoder.hpp"
#include "engine/clutless_header.hpp"

namespace rastek::vram {

inline constexpr std::uint32_t kUnitPixels = 4;
inline constexpr std::uint32_t kCanvasWidth = kVramWidth * kUnitPixels;
inline constexpr std::uint32_t kCanvasHeight = kVramHeight;

// What of an image lies in video memory: its pixel block or its colour table block.
enum class Part : std::uint8_t { Pixels, Tables };

struct Owner {
    std::uint32_t image;
    Part part;
    bool operator==(const Owner&) const = default;
};

// The later image's `upper` part lies over (a piece of) the earlier one's `lower` part.
struct Covering {
    Owner upper;
    Owner lower;
    bool operator==(const Covering&) const = default;
};

// The most coverings kept; beyond them only their number is.
inline constexpr std::size_t kMostCoverings = 10000;

// The colour of a unit that no image wrote.
inline constexpr decode::Rgba kUnwritten = {0x30, 0x30, 0x38, 255};

// A block's rows as canvas pixels: row `y` of the block, kUnitPixels x its width pixels of red,
// green, blue, alpha; nullptr when the row can't be had (the rest of the block is left as it is).
using CanvasRows = std::function<const std::uint8_t*(std::uint32_t y)>;

class VramCanvas {
public:
    VramCanvas();

    // kCanvasWidth x kCanvasHeight pixels, RGBA, row by row.
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }

    // Draws a block of image `image` at `rect` (clipped to the video memory) over whatever lies
    // there, noting what it covers. Images are drawn in order: the later lies on top.
    void draw(Owner owner, const decode::VramRect& rect, const CanvasRows& rows);
    // Draws the block again where it still shows (its colours changed: another colour table).
    void redraw(Owner owner, const decode::VramRect& rect, const CanvasRows& rows);

    // The image that wrote the unit at `x`, `row` last; nothing where none did.
    std::optional<Owner> ownerAt(std::uint32_t x, std::uint32_t row) const;

    const std::vector<Covering>& coverings() const { return coverings_; }
    std::uint64_t coveringsLeftOut() const { return coveringsLeftOut_; }

private:
    void write(Owner owner, const decode::VramRect& rect, const CanvasRows& rows, bool onlyOwn);
    void noteCovered(Owner upper, std::vector<std::uint32_t>& lower);

    std::vector<std::uint8_t> rgba_;
    // For each unit: 0 when no image wrote it, otherwise (image + 1) * 2 + part.
    std::vector<std::uint32_t> owners_;
    std::vector<Covering> coverings_;
    std::uint64_t coveringsLeftOut_ = 0;
};

// The canvas pixels of a row of decoded texels (`texels` of them, RGBA) stretched over `units`
// units: each texel as many pixels as it takes of the units' kUnitPixels each.
void stretchTexels(const std::uint8_t* texels, std::uint32_t count, std::uint32_t units, std::uint8_t* canvasRow);

} // namespace rastek::vram
