#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rastek::pbpgen {

using Bytes = std::vector<std::uint8_t>;

// A disc for a PBP: its raw 2,352-byte sectors, its id ("SLUS01234") and its tracks' first
// sectors and kinds (a data track first).
struct PbpDisc {
    Bytes raw;
    std::string id = "SLUS01234";
    struct Track {
        std::uint32_t firstSector;
        bool data;
    };
    std::vector<Track> tracks = {{0, true}};
};

struct PbpOptions {
    // Every n-th block is stored as it is rather than deflated (0: none; 1: all).
    unsigned storedEvery = 0;
    int level = 6;  // zlib's level for the others
};

// An EBOOT.PBP of the public converters' making: the header with its eight offsets, a small
// PARAM.SFO, and DATA.PSAR with one PSISOIMG0000 image, or PSTITLEIMG000000 and one image a disc
// for several. An image: the disc's id at 0x400, its table of contents at 0x800, the block index
// at 0x4000 (32 bytes an entry: offset and length, little-endian, from 0x100000), and from
// 0x100000 the blocks of 16 sectors, deflated (raw) unless stored, the last padded with zeros.
Bytes encodePbp(const std::vector<PbpDisc>& discs, const PbpOptions& options = {});

// Where in a PBP made by encodePbp the index entry of block `block` of disc `disc` lies, for
// hand-made hostile files.
std::size_t indexEntryAt(const Bytes& pbp, std::size_t disc, std::size_t block);

} // namespace rastek::pbpgen
