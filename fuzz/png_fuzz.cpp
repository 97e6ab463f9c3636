// Fuzz target: the PNG reader on any bytes. The first two bytes are the width and height the
// picture must have; the rest is the file. Every input gives a reason or a picture of exactly
// that size, never a read past its end (the sanitizers watch), and a palette picture's colours
// are its palette's.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/png_reader.hpp"

namespace {

void check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "png fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rastek::decode;
    if (size < 2) return 0;
    const std::uint32_t width = data[0], height = data[1];
    const PngReadResult read = readPngBytes({data + 2, size - 2}, width, height);
    check(read.picture.has_value() != !read.error.empty(), "a picture and a reason, or neither");
    if (!read.picture) return 0;
    const PngPicture& picture = *read.picture;
    const std::size_t pixels = std::size_t(width) * height;
    check(picture.width == width && picture.height == height, "a picture of another size");
    check(picture.rgba.size() == 4 * pixels, "pixels of another size than the picture's");
    check(picture.indices.empty() == picture.palette.empty(), "indices without a palette");
    if (picture.indices.empty()) return 0;
    check(picture.indices.size() == pixels, "indices of another size than the picture's");
    for (std::size_t i = 0; i < pixels; ++i) {
        check(picture.indices[i] < picture.palette.size(), "an index past the palette");
        check(std::memcmp(picture.rgba.data() + 4 * i, picture.palette[picture.indices[i]].data(),
                          4) == 0,
              "a pixel unlike its palette colour");
    }
    return 0;
}
