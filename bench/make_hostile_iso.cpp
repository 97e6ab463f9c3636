// Writes an ISO 9660 image (2,048-byte sectors) whose directory tree is cheap to store and costly
// to list by path (tools/discgen/chain_tree.hpp): a chain of directories of about CHAIN_KIB KiB
// of records each, the last holding LEAF_DIRS directories, and in the last of those one image.
// Lists that image as `rastek --list` prints it after the path:
// OFFSET<TAB>LENGTH<TAB>MODE<TAB>DISC FILE@OFFSET IN IT.
//
//   make-hostile-iso OUTPUT [CHAIN_DIRS CHAIN_KIB LEAF_DIRS]   (default 30 220 7000: 22 MB)

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/discgen/chain_tree.hpp"
#include "tools/timgen/tim_builder.hpp"

using namespace rastek;

int main(int argc, char** argv)
{
    const auto number = [&](int i, long fallback) { return argc == 5 ? std::strtol(argv[i], nullptr, 10) : fallback; };
    const long chainDirs = number(2, 30), chainKiB = number(3, 220), leafDirs = number(4, 7000);
    if ((argc != 2 && argc != 5) || chainDirs < 1 || chainDirs > 99 || chainKiB < 1 || leafDirs < 1) {
        std::fprintf(stderr, "usage: make-hostile-iso OUTPUT [CHAIN_DIRS CHAIN_KIB LEAF_DIRS]\n");
        return 2;
    }
    const discgen::Bytes image = timgen::makeTim({.mode = 9, .width = 16, .height = 16, .seed = 7});
    const discgen::ChainTree tree =
        discgen::chainTree(int(chainDirs), std::size_t(chainKiB) << 10, int(leafDirs), image.size());
    const discgen::IsoLayout layout(tree.files, tree.emptyDirectories);
    const discgen::Bytes iso = layout.image({image});

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(iso.data(), 1, iso.size(), out) != iso.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make-hostile-iso: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::printf("%" PRIu64 "\t%zu\t9\t%s@0\n", std::uint64_t(layout.files()[0].lsn) * 2048, image.size(),
                tree.imageIsoPath.c_str());
    return 0;
}
