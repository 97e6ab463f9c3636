// The yardsticks of the search benchmark: reads a file in the scanner's block size with read(),
// and with --memchr also finds every 0x10 byte in each block with memchr. Prints the byte count
// (and the number of 0x10 bytes).

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "engine/input_scanner.hpp"

namespace {

std::uint64_t countMarkers(const std::uint8_t* p, const std::uint8_t* end)
{
    std::uint64_t hits = 0;
    while ((p = static_cast<const std::uint8_t*>(std::memchr(p, 0x10, std::size_t(end - p))))) {
        ++hits;
        ++p;
    }
    return hits;
}

} // namespace

int main(int argc, char** argv)
{
    const bool withMemchr = argc == 3 && std::string_view(argv[1]) == "--memchr";
    if (argc != 2 && !withMemchr) {
        std::fprintf(stderr, "usage: read-pass [--memchr] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "read-pass: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::vector<std::uint8_t> block(rastek::kBlockSize);
    std::uint64_t total = 0;
    std::uint64_t hits = 0;
    ssize_t got = 0;
    while ((got = ::read(fd, block.data(), block.size())) > 0) {
        total += std::uint64_t(got);
        if (withMemchr) hits += countMarkers(block.data(), block.data() + got);
    }
    ::close(fd);
    if (got < 0) {
        std::fprintf(stderr, "read-pass: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::printf("%llu bytes", static_cast<unsigned long long>(total));
    if (withMemchr) std::printf(", %llu bytes 0x10", static_cast<unsigned long long>(hits));
    std::printf("\n");
    return 0;
}
