// Writes COUNT TIM files into DIR (T00001.TIM, ...) for the video-memory view's benchmark: 4-bit,
// 8-bit and 16-bit images of 4 to 64 units by 4 to 128 rows at random places in video memory,
// those with colour tables having them in its last 32 rows, one in eight with its table apart.
// The same count gives the same files.
//
//   make-tim-directory DIR COUNT

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "tools/timgen/tim_builder.hpp"

int main(int argc, char** argv)
{
    const unsigned long count = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
    if (argc != 3 || count == 0) {
        std::fprintf(stderr, "usage: make-tim-directory DIR COUNT\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    std::mt19937 random(20270105);
    const auto between = [&](std::uint32_t low, std::uint32_t high) { return low + random() % (high - low + 1); };
    static constexpr std::uint8_t kModes[] = {8, 8, 9, 2, 8, 9, 2, 0};
    for (unsigned long i = 0; i < count; ++i) {
        rastek::timgen::TimSpec spec;
        spec.mode = kModes[random() % 8];
        spec.width = std::uint16_t(between(4, 64));
        spec.height = std::uint16_t(between(4, 128));
        spec.x = std::uint16_t(between(0, 1024 - spec.width));
        spec.y = std::uint16_t(between(0, 480 - spec.height));
        spec.clutX = std::uint16_t(spec.mode == 9 ? between(0, 768) : between(0, 1008));
        spec.clutY = std::uint16_t(between(480, 511));
        spec.seed = std::uint32_t(random());
        const rastek::timgen::Bytes image = rastek::timgen::makeTim(spec);
        char name[32];
        std::snprintf(name, sizeof name, "T%05lu.TIM", i + 1);
        const std::filesystem::path path = std::filesystem::path(argv[1]) / name;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        const bool written = out && std::fwrite(image.data(), 1, image.size(), out) == image.size();
        if (!out || std::fclose(out) != 0 || !written) {
            std::fprintf(stderr, "make-tim-directory: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
