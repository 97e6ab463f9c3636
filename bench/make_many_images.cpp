// Writes a file of COUNT small images back to back (16-bit, 2 x 2 pixels, 28 bytes each), each
// image COPIES times in a row: for the memory that `--unique` keeps per image.
//
//   make-many-images OUTPUT COUNT [COPIES]

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const unsigned long count = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
    const unsigned long copies = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 1;
    if (argc < 3 || argc > 4 || count == 0 || copies == 0) {
        std::fprintf(stderr, "usage: make-many-images OUTPUT COUNT [COPIES]\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    bool written = out != nullptr;
    for (unsigned long i = 0; i < count && written; ++i) {
        // L1 = 12 + 2 x 2 x 2; the eight pixel bytes number the image.
        std::uint8_t image[28] = {0x10, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0};
        const std::uint64_t number = i;
        std::memcpy(image + 20, &number, sizeof number);
        for (unsigned long c = 0; c < copies && written; ++c) written = std::fwrite(image, 1, sizeof image, out) == sizeof image;
    }
    if (!out || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make-many-images: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
