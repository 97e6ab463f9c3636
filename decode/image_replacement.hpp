#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rastek::decode {

// New bytes for an image, made from an edited file, to be put back where the image came from.
struct Replacement {
    std::vector<std::uint8_t> bytes;    // the new image, exactly as long as the original
    std::vector<std::string> warnings;  // for the user; the put-back goes on
    std::string error;                  // not empty: refused, and why
};

struct PngReplacementOptions {
    std::uint32_t clut = 0;   // the colour table the PNG was drawn with
    bool fitColours = false;  // --fit-colours
};

// An edited TIM file against the original image: same length, mode, rectangles and colour-table
// count, or an error that says which differs.
Replacement replacementFromTim(std::span<const std::uint8_t> original,
                               std::span<const std::uint8_t> edited);

// A PNG file converted against the original image. Every byte that is no pixel (headers, the
// other colour tables, padding, bytes after the rows) stays as it was, and so does every pixel
// whose colour did not change: a PNG written from the image and not edited gives its bytes back.
Replacement replacementFromPng(std::span<const std::uint8_t> original, const std::string& pngPath,
                               const PngReplacementOptions& options);

} // namespace rastek::decode
