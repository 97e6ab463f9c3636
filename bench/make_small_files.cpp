// Writes a tree of small files for the walk benchmark: COUNT files of 2 to 64 KiB of mixed
// content (some holding images), 100 to a directory, in directories DIR/d000, DIR/d001, ...
// The same count gives the same files.
//
//   make-small-files DIR COUNT

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "mixed_content.hpp"

int main(int argc, char** argv)
{
    const unsigned long count = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
    if (argc != 3 || count == 0) {
        std::fprintf(stderr, "usage: make-small-files DIR COUNT\n");
        return 2;
    }
    rastek::bench::MixedContent content(20261216);
    std::mt19937 sizes(7);
    rastek::bench::Bytes pending;
    for (unsigned long i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "d%03lu", i / 100);
        const std::filesystem::path directory = std::filesystem::path(argv[1]) / name;
        std::filesystem::create_directories(directory);
        std::snprintf(name, sizeof name, "f%05lu.bin", i);
        const std::size_t size = 2048 + sizes() % (62 * 1024 + 1);
        while (pending.size() < size) {
            const rastek::bench::Segment segment = content.next();
            pending.insert(pending.end(), segment.bytes.begin(), segment.bytes.end());
        }
        std::FILE* out = std::fopen((directory / name).c_str(), "wb");
        const bool written = out && std::fwrite(pending.data(), 1, size, out) == size;
        if (!out || std::fclose(out) != 0 || !written) {
            std::fprintf(stderr, "make-small-files: %s: %s\n", (directory / name).c_str(), std::strerror(errno));
            return 1;
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(size));
    }
    return 0;
}
