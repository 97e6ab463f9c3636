#pragma once

// A small disc for tests: files of our own making, TIM images at chosen places in them, laid
// out as an ISO 9660 file system and wrapped into raw sectors of any layout.

#include <cstdint>
#include <string>
#include <vector>

#include "sources/sector_layout.hpp"
#include "tools/discgen/iso_layout.hpp"
#include "tools/discgen/raw_disc.hpp"

namespace rastek::test {

using discgen::Bytes;

// An image placed in a disc file.
struct DiscImage {
    std::string isoPath;  // "/DATA/CHARA.BIN;1"
    std::uint64_t offset; // in the file
    Bytes bytes;
};

// The disc: SYSTEM.CNF; DATA/CHARA.BIN (1,200,000 bytes: images across sector edges, one across
// the engine's block edge, one at 0x3A00, a sector with a damaged sync far from them);
// DATA/MOVIE.STR, every fourth sector of which is a Form 2 sector holding an image that must
// not be found; LAST.BIN, whose image ends with the last sector's data.
class TestDisc {
public:
    TestDisc();

    const discgen::IsoLayout& layout() const { return layout_; }
    // The plain 2,048-byte image, as a copy of the disc's data track in 2,048-byte sectors.
    Bytes isoImage() const { return layout_.image(contents_); }
    // The disc in raw sectors: Mode 2 (Form 1 and Form 2), or Mode 1 throughout. With
    // `audioTrack` (not in 2,336-byte sectors) a track of audio sectors holding an image follows.
    discgen::RawDisc raw(SectorLayout layout, bool mode1 = false, bool audioTrack = false) const;
    discgen::RawDisc raw(SectorLayout layout, const Bytes& isoImage, bool mode1 = false,
                         bool audioTrack = false) const;
    // The images in data sectors, which a search of the raw disc finds.
    const std::vector<DiscImage>& images() const { return images_; }
    const discgen::IsoEntry& file(const std::string& isoPath) const;

    static constexpr std::uint64_t kDamagedSectorInChara = 100;

private:
    discgen::IsoLayout layout_;
    std::vector<Bytes> contents_;
    std::vector<DiscImage> images_;
};

// The disc, made once for the whole test program.
const TestDisc& testDisc();

} // namespace rastek::test
