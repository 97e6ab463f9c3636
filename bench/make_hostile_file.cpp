// Writes a file that makes every candidate's second length lie beyond the search block: a 4-bit
// header every 24 bytes, 10 00 00 00 08 00 00 00, whose colour table block claims L1 = 1,280,044
// bytes, then twelve 01 bytes. The second length of each candidate, 8 + L1 bytes on, falls on
// the 01 bytes of a later header and reads 0x01010101: odd, so never an image. The file holds
// no image at all.
//
//   make-hostile-file OUTPUT SIZE_MIB

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    const unsigned long long sizeMiB = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 0;
    if (argc != 3 || sizeMiB == 0) {
        std::fprintf(stderr, "usage: make-hostile-file OUTPUT SIZE_MIB\n");
        return 2;
    }
    static const unsigned char unit[24] = {0x10, 0, 0, 0, 8, 0, 0, 0, 0x2C, 0x87, 0x13, 0,
                                           1,    1, 1, 1, 1, 1, 1, 1, 1,    1,    1,    1};
    std::vector<unsigned char> chunk(24 << 16);
    for (std::size_t at = 0; at < chunk.size(); at += sizeof unit) std::memcpy(&chunk[at], unit, sizeof unit);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "make-hostile-file: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    bool written = true;
    for (unsigned long long left = sizeMiB << 20; left > 0 && written;) {
        const std::size_t n = left < chunk.size() ? std::size_t(left) : chunk.size();
        written = std::fwrite(chunk.data(), 1, n, out) == n;
        left -= n;
    }
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make-hostile-file: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
