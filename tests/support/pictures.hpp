#pragma once

// Pictures in tests: a TIM image's pixels edited as an image editor would (its headers and colour
// tables stay), and a PNG file's pixels read back.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace rastek::test {

// The pixels of a PNG file as red, green, blue and alpha; empty when libpng can't read it.
std::vector<std::uint8_t> pngPixels(const std::filesystem::path& path);

// XORs every `step`-th byte of the image's pixels with `mask`; returns where the changed bytes lie
// in the image. The pixels begin after the pixel block's header, which follows the colour table
// block in the modes with tables, whether or not the image is a whole picture.
std::vector<std::size_t> editPixels(std::vector<std::uint8_t>& tim, std::size_t step, std::uint8_t mask);

} // namespace rastek::test
