#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tim_decoder.hpp"

namespace rastek::decode {

// A PNG file's picture, whatever kind the file is: its pixels as 8-bit red, green, blue, alpha
// (16-bit channels rounded, grey spread over the three colours, tRNS as alpha, interlacing
// undone) and, for a palette file, its indices and palette as well.
struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;     // width x height x 4 bytes, row by row
    std::vector<std::uint8_t> indices;  // a palette file's: width x height, one byte a pixel
    std::vector<Rgba> palette;          // a palette file's colours, with their tRNS alpha
};

struct PngReadResult {
    std::optional<PngPicture> picture;
    std::string error;  // why there is none: "not a PNG file", "damaged PNG: ...", ...
};

// Reads a PNG picture that must be `width` x `height` pixels. A file of another size is refused
// from its header, before anything else is read, and libpng is held to that size too: what
// is kept is never more than the picture (with its indices), whatever the file claims.
// Gamma and colour-profile chunks are ignored: the values are taken as the file holds them.
PngReadResult readPngFile(const std::string& path, std::uint32_t width, std::uint32_t height);
PngReadResult readPngBytes(std::span<const std::uint8_t> bytes, std::uint32_t width,
                           std::uint32_t height);

} // namespace rastek::decode
