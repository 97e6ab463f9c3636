// Packs a raw disc image into the PBP and ECM files of the container benchmark, with the test
// encoders.
//
//   make-bench-containers DISC.bin OUT.pbp OUT.ecm

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/ecmgen/ecm_encoder.hpp"
#include "tools/pbpgen/pbp_encoder.hpp"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-bench-containers DISC.bin OUT.pbp OUT.ecm\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> raw(std::istreambuf_iterator<char>(in), {});
    const auto save = [](const char* path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    save(argv[2], rastek::pbpgen::encodePbp({{raw}}, {.storedEvery = 0, .level = 9}));
    save(argv[3], rastek::ecmgen::encodeEcm(raw));
    return 0;
}
