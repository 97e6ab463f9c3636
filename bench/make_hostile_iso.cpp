// Writes an ISO 9660 image (2,048-byte sectors) whose directory tree is cheap to store and costly
// to list by path (tools/discgen/chain_tree.hpp): a chain of directories of about CHAIN_KIB KiB
// of records each, the last holding LEAF_DIRS directories, and in the last of those one image.
// With `spread`, every file of the chain holds one byte of a sector of its own past the disc's
// end instead of being empty, so that the lookup keeps every one of them in its index. Lists the image as `rastek --list` prints it
// after the path: OFFSET<TAB>LENGTH<TAB>MODE<TAB>DISC FILE@OFFSET IN IT.
//
//   make-hostile-iso OUTPUT [CHAIN_DIRS CHAIN_KIB LEAF_DIRS [spread]]   (default 30 220 7000: 22 MB)

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/discgen/chain_tree.hpp"
#include "tools/timgen/tim_builder.hpp"

using namespace rastek;

int main(int argc, char** argv)
{
    const auto number = [&](int i, long fallback) { return argc >= 5 ? std::strtol(argv[i], nullptr, 10) : fallback; };
    const long chainDirs = number(2, 30), chainKiB = number(3, 220), leafDirs = number(4, 7000);
    const bool spread = argc == 6 && std::string(argv[5]) == "spread";
    if ((argc != 2 && argc != 5 && !spread) || chainDirs < 1 || chainDirs > 99 || chainKiB < 1 || leafDirs < 1) {
        std::fprintf(stderr, "usage: make-hostile-iso OUTPUT [CHAIN_DIRS CHAIN_KIB LEAF_DIRS [spread]]\n");
        return 2;
    }
    const discgen::Bytes image = timgen::makeTim({.mode = 9, .width = 16, .height = 16, .seed = 7});
    discgen::ChainTree tree =
        discgen::chainTree(int(chainDirs), std::size_t(chainKiB) << 10, int(leafDirs), image.size());
    const discgen::IsoLayout layout(tree.files, tree.emptyDirectories);
    discgen::Bytes iso = layout.image({image});
    for (std::size_t f = 1; spread && f < layout.files().size(); ++f)
        discgen::setRecordExtent(iso, layout.files()[f].recordAt, layout.sectorCount() + std::uint32_t(f), 1);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(iso.data(), 1, iso.size(), out) != iso.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make-hostile-iso: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::printf("%" PRIu64 "\t%zu\t9\t%s@0\n", std::uint64_t(layout.files()[0].lsn) * 2048, image.size(),
                tree.imageIsoPath.c_str());
    return 0;
}
