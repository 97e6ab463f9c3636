/*
 * Builds the test disc in two steps: the constructor makes the files' contents with images placed
 * in them, and raw() wraps the file system image into sectors, choosing a kind for each by its
 * number. images_ records the images placed in the files; those put into Form 2 and audio payloads
 * are left out of it, so a search that finds one gives a result too many. Contents come from fixed
 * seeds, so every run gets the same disc.
 */
#include "test_disc.hpp"

#include <stdexcept>

#include "tools/timgen/tim_builder.hpp"

namespace rastek::test {
namespace {

using discgen::SectorKind;

constexpr std::uint64_t kCharaSize = 1'200'000;
constexpr std::uint32_t kMovieSectors = 64;
constexpr std::uint32_t kForm2Every = 4;
constexpr std::uint32_t kAudioSectors = 12;

Bytes image(std::uint8_t mode, std::uint16_t width, std::uint16_t height, std::uint32_t seed)
{
    return timgen::makeTim({.mode = mode, .width = width, .height = height, .tables = 1,
                            .realTrueColour = true, .seed = seed});
}

// A payload of quiet filler with an image in it.
Bytes payloadWithImage(std::uint32_t seed, std::size_t size)
{
    Bytes payload = timgen::quietFiller(size, seed);
    // The image takes 148 bytes from byte 100 on, so it lies whole within one sector's payload.
    timgen::place(payload, 100, image(2, 8, 8, seed));
    return payload;
}

} // namespace

TestDisc::TestDisc()
    : layout_({{"SYSTEM.CNF", 60},
               {"DATA/CHARA.BIN", kCharaSize},
               {"DATA/MOVIE.STR", std::uint64_t(kMovieSectors) * kSectorUserData},
               {"LAST.BIN", 3 * kSectorUserData}})
{
    // Contents are added in the order of the entries given to layout_ and must have the sizes
    // given there.
    contents_.push_back(timgen::quietFiller(60, 1));
    Bytes chara = timgen::quietFiller(kCharaSize, 2);
    // images_ keeps the order of this list, which is not by offset: 0x3A00 is 14,848, while the
    // next two begin at 6,137 and 10,239.
    const std::vector<std::pair<std::uint64_t, Bytes>> charaImages = {
        {0x3A00, image(2, 16, 16, 21)},                 // the hand-checked one
        {3 * kSectorUserData - 7, image(9, 20, 4, 22)},  // header across a sector edge
        {5 * kSectorUserData - 1, image(8, 6, 6, 23)},   // begins on a sector's last byte
        {40'000, image(9, 64, 128, 24)},                // across eight sectors
        {1'030'000, image(2, 100, 200, 25)},            // across the engine's block edge
    };
    for (const auto& [at, bytes] : charaImages) {
        timgen::place(chara, at, bytes);
        images_.push_back({"/DATA/CHARA.BIN;1", at, bytes});
    }
    contents_.push_back(chara);
    contents_.push_back(timgen::quietFiller(std::size_t(kMovieSectors) * kSectorUserData, 3));
    Bytes last = timgen::quietFiller(3 * kSectorUserData, 4);
    const Bytes lastImage = image(3, 20, 10, 26);
    // The file is exactly three sectors long, so the image's last byte is also the last of a
    // sector's data.
    timgen::place(last, last.size() - lastImage.size(), lastImage);
    images_.push_back({"/LAST.BIN;1", last.size() - lastImage.size(), lastImage});
    contents_.push_back(last);
}

const TestDisc& testDisc()
{
    static const TestDisc disc;
    return disc;
}

const discgen::IsoEntry& TestDisc::file(const std::string& isoPath) const
{
    // The path is compared whole, with its version, as in "/LAST.BIN;1"; the entry returned
    // belongs to this disc's layout.
    for (const discgen::IsoEntry& entry : layout_.files())
        if (entry.isoPath == isoPath) return entry;
    throw std::invalid_argument("no such disc file: " + isoPath);
}

discgen::RawDisc TestDisc::raw(SectorLayout layout, bool mode1, bool audioTrack) const
{
    return raw(layout, isoImage(), mode1, audioTrack);
}

discgen::RawDisc TestDisc::raw(SectorLayout layout, const Bytes& isoImage, bool mode1,
                               bool audioTrack) const
{
    // Sector numbers come from layout_, not from the image passed in, so a changed image must keep
    // its files where they were.
    const discgen::IsoEntry& movie = file("/DATA/MOVIE.STR;1");
    const std::uint64_t damaged = file("/DATA/CHARA.BIN;1").lsn + kDamagedSectorInChara;
    const auto kindOf = [&](std::uint32_t lsn) {
        // This comes before the choice by mode, so the damaged sector is there in Mode 1 discs
        // too. It holds bytes 204,800 to 206,847 of CHARA.BIN, between the images at 40,000 and
        // 1,030,000.
        if (lsn == damaged) return SectorKind::DamagedSync;
        const bool inMovie = lsn >= movie.lsn && lsn < movie.lsn + kMovieSectors;
        // The fourth sector of each group of four is Form 2: 3, 7 and so on to 63, counted from
        // the movie's start, 16 in all.
        if (!mode1 && inMovie && (lsn - movie.lsn) % kForm2Every == kForm2Every - 1)
            return SectorKind::Form2;
        return mode1 ? SectorKind::Mode1 : SectorKind::Form1;
    };
    discgen::RawDisc disc = discgen::wrapImage(isoImage, layout, kindOf, payloadWithImage);
    if (audioTrack) {
        // The audio sectors carry on the numbering from the end of the data.
        const auto first = std::uint32_t(isoImage.size() / kSectorUserData);
        for (std::uint32_t i = 0; i < kAudioSectors; ++i)
            discgen::appendSector(disc.raw, layout, SectorKind::Audio, first + i,
                                  payloadWithImage(100 + i, discgen::kRawSector));
    }
    return disc;
}

} // namespace rastek::test
