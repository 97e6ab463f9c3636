/*
 * Reads a PNG into one flat RGBA buffer through libpng's simplified API, and flips bits in a TIM's
 * pixel bytes while noting each offset it touches.
 */
#include "pictures.hpp"

#include <png.h>

#include "engine/tim_header.hpp"

namespace rastek::test {

std::vector<std::uint8_t> pngPixels(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

std::vector<std::size_t> editPixels(std::vector<std::uint8_t>& tim, std::size_t step, std::uint8_t mask)
{
    constexpr std::size_t kBlockHeader = 12;
    std::size_t pixels = 8 + kBlockHeader;
    // Bit 3 of the mode byte announces a colour table block, whose length counts its own header: a
    // length of 44 puts the pixels at 8 + 44 + 12 = 64.
    if (tim.size() >= 12 && (tim[4] & 0x08)) pixels += readLe32(tim.data() + 8);
    std::vector<std::size_t> changed;
    for (std::size_t at = pixels; at < tim.size(); at += step) {
        tim[at] ^= mask;
        changed.push_back(at);
    }
    return changed;
}

} // namespace rastek::test
