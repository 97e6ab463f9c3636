// Edits images for the put-back benchmark as a user's image editor would: of the TIM files given,
// COUNT that are pictures, spread evenly over them, get every 64th byte of their pixels changed.
// Prints the paths of the files edited and, on standard error, their bytes in all.
//
//   edit-images COUNT FILE...

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/tim_decoder.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: edit-images COUNT FILE...\n");
        return 2;
    }
    const auto count = std::size_t(std::strtoul(argv[1], nullptr, 10));
    std::vector<const char*> pictures;
    for (int i = 2; i < argc; ++i)
        if (rastek::decode::describeTim(readFile(argv[i])).layout) pictures.push_back(argv[i]);
    if (pictures.size() < count) {
        std::fprintf(stderr, "edit-images: only %zu of the files are pictures\n", pictures.size());
        return 1;
    }
    std::uint64_t bytes = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const char* path = pictures[n * pictures.size() / count];
        Bytes image = readFile(path);
        const auto layout = rastek::decode::describeTim(image).layout;
        for (auto at = std::size_t(layout->pixelOffset); at < image.size(); at += 64) image[at] ^= 0x5A;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        bytes += image.size();
        std::printf("%s\n", path);
    }
    std::fprintf(stderr, "edit-images: %zu images of %llu bytes in all edited\n", count,
                 static_cast<unsigned long long>(bytes));
    return 0;
}
