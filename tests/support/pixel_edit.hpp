#pragma once

// Edits a TIM image's pixels as an image editor would: its headers and colour tables stay.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastek::test {

// XORs every `step`-th byte of the image's pixels with `mask`; returns where the changed bytes lie
// in the image. The pixels begin after the pixel block's header, which follows the colour table
// block in the modes with tables, whether or not the image is a whole picture.
std::vector<std::size_t> editPixels(std::vector<std::uint8_t>& tim, std::size_t step, std::uint8_t mask);

} // namespace rastek::test
