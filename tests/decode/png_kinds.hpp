#pragma once

// PNG files of every kind an image editor may save, written here through libpng from an RGBA
// picture, to be read back by the program.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rastek::test {

enum class PngKind {
    Rgba8,
    Rgb8,             // alpha left out
    Rgba16,
    Rgb16Interlaced,  // alpha left out, Adam7
    Rgba8Interlaced,
    Grey8,            // the red channel; alpha left out
    GreyAlpha16,      // the red channel and alpha
    Grey2,            // the red channel's top 2 bits
    GreyTrns8,        // the red channel, with tRNS naming the grey of transparent pixels
    Palette8,         // the picture's colours in order of first use, their alpha in tRNS
    Palette4,
};

std::string nameOf(PngKind kind);

// Writes `rgba` (width x height x 4 bytes) as a PNG file of the kind. False when the picture
// has more colours than a palette kind holds.
bool writePngAs(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                const std::vector<std::uint8_t>& rgba, PngKind kind);

// A PNG chunk: length, name, data and CRC.
std::vector<std::uint8_t> pngChunk(const char* name, const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> pngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                                    std::uint8_t colourType);
// zlib's compression of `bytes`.
std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& bytes);

} // namespace rastek::test
