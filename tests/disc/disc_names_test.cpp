// Which disc file holds a found image: the ISO 9660 file system of plain and raw disc images,
// hand-checked on a small disc, on a disc laid out by genisoimage, and on damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/disc/indexed_disc.hpp"
#include "tests/engine/test_support.hpp"
#include "tests/support/temp_directory.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;

class DiscNamesTest : public ::testing::Test {
protected:
    IndexedDisc indexOf(const Bytes& bytes, SectorLayout layout)
    {
        return IndexedDisc(dir_.path() / "disc.bin", bytes, layout);
    }

    TempDirectory dir_{"rastek-disc"};
};

struct HandCheckedCase {
    std::string name;
    SectorLayout layout;
    bool mode1;
    std::uint64_t charaImageAt;  // where CHARA.BIN's byte 0x3A00 lies in the image file
};

// The layout of the small disc, checked by hand with isoinfo -l: SYSTEM.CNF;1 at sector 22,
// DATA/CHARA.BIN;1 at 23, DATA/MOVIE.STR;1 at 609, LAST.BIN;1 at 673 (three sectors). Byte
// 0x3A00 of CHARA.BIN is byte 512 of sector 30.
const HandCheckedCase kHandChecked[] = {
    {"PlainIso", SectorLayout::Plain, false, 30 * 2048 + 512},
    {"Mode2In2352", SectorLayout::Raw2352, false, 30 * 2352 + 24 + 512},
    {"Mode1In2352", SectorLayout::Raw2352, true, 30 * 2352 + 16 + 512},
    {"Mode2In2448", SectorLayout::Raw2448, false, 30 * 2448 + 24 + 512},
    {"Mode2In2336", SectorLayout::Raw2336, false, 30 * 2336 + 8 + 512},
};

class HandCheckedDiscTest : public DiscNamesTest, public ::testing::WithParamInterface<HandCheckedCase> {
protected:
    Bytes imageFile() const
    {
        const HandCheckedCase& c = GetParam();
        return c.layout == SectorLayout::Plain ? testDisc().isoImage()
                                               : testDisc().raw(c.layout, c.mode1).raw;
    }
    std::uint64_t fileOffsetOf(std::uint32_t lsn, std::uint32_t inSector) const
    {
        const HandCheckedCase& c = GetParam();
        const std::uint32_t userData = c.layout == SectorLayout::Plain ? 0
                                     : c.layout == SectorLayout::Raw2336 ? 8 : c.mode1 ? 16 : 24;
        return std::uint64_t(lsn) * sectorSize(c.layout) + userData + inSector;
    }
};

TEST_P(HandCheckedDiscTest, NamesTheFileAndTheOffsetInIt)
{
    const IndexedDisc index = indexOf(imageFile(), GetParam().layout);
    EXPECT_EQ(index.nameAt(GetParam().charaImageAt), "/DATA/CHARA.BIN;1@14848");
    EXPECT_EQ(index.nameAt(fileOffsetOf(22, 0)), "/SYSTEM.CNF;1@0");
    EXPECT_EQ(index.nameAt(fileOffsetOf(675, 2047)), "/LAST.BIN;1@6143");
    EXPECT_EQ(index.nameAt(fileOffsetOf(609 + 5, 100)), "/DATA/MOVIE.STR;1@10340");
    // Directories and the system area are in no file; neither is the space after a file's end.
    EXPECT_EQ(index.nameAt(fileOffsetOf(20, 40)), "(none)");
    EXPECT_EQ(index.nameAt(fileOffsetOf(3, 0)), "(none)");
    EXPECT_EQ(index.nameAt(fileOffsetOf(22, 60)), "(none)");
    for (const DiscImage& image : testDisc().images()) {
        const auto& file = testDisc().file(image.isoPath);
        const std::uint64_t discByte = std::uint64_t(file.lsn) * 2048 + image.offset;
        EXPECT_EQ(index.nameAt(fileOffsetOf(std::uint32_t(discByte / 2048), discByte % 2048)),
                  image.isoPath + "@" + std::to_string(image.offset));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HandCheckedDiscTest, ::testing::ValuesIn(kHandChecked),
                         [](const auto& param) { return param.param.name; });

// Files of our own making laid out by another tool: each image is named by the file it was put in.
TEST_F(DiscNamesTest, DiscLaidOutByGenisoimage)
{
    const fs::path tree = dir_.path() / "tree";
    fs::create_directories(tree / "SUB");
    struct Placed {
        std::string file;
        std::size_t offset;
        Bytes image;
    };
    const std::vector<Placed> placed = {
        {"A.BIN", 5000, timgen::makeTim({.mode = 2, .width = 10, .height = 10, .seed = 1})},
        {"SUB/B.BIN", 70000, timgen::makeTim({.mode = 9, .width = 16, .height = 16, .seed = 2})},
    };
    for (const Placed& p : placed) {
        Bytes content = timgen::randomBytes(100000, 3);
        timgen::place(content, p.offset, p.image);
        std::ofstream(tree / p.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    }
    const fs::path iso = dir_.path() / "made.iso";
    const std::string command = "genisoimage -quiet -o '" + iso.string() + "' '" + tree.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(iso, std::ios::binary);
    const Bytes isoBytes((std::istreambuf_iterator<char>(in)), {});

    const auto form1 = [](std::uint32_t) { return discgen::SectorKind::Form1; };
    const discgen::RawDisc raw = discgen::wrapImage(isoBytes, SectorLayout::Raw2352, form1, {});
    for (const auto& [layout, bytes] : {std::pair{SectorLayout::Plain, isoBytes},
                                        std::pair{SectorLayout::Raw2352, raw.raw}}) {
        const IndexedDisc index = indexOf(bytes, layout);
        for (const Placed& p : placed) {
            const auto at = std::search(isoBytes.begin(), isoBytes.end(), p.image.begin(), p.image.end());
            ASSERT_NE(at, isoBytes.end());
            const auto discByte = std::uint64_t(at - isoBytes.begin());
            const std::uint64_t fileOffset = layout == SectorLayout::Plain ? discByte : raw.rawOffset(discByte);
            EXPECT_EQ(index.nameAt(fileOffset), "/" + p.file + ";1@" + std::to_string(p.offset));
        }
    }
}

// Damaged file systems give the names they can, quickly and without reading what they claim.
struct DamageCase {
    std::string name;
    std::function<void(Bytes& iso)> damage;
    bool charaNamed;  // whether CHARA.BIN's images still get their names
};

std::size_t recordOf(const std::string& isoPath)
{
    for (const auto& entry : testDisc().layout().files())
        if (entry.isoPath == isoPath) return entry.recordAt;
    for (const auto& entry : testDisc().layout().directories())
        if (entry.isoPath == isoPath) return entry.recordAt;
    throw std::invalid_argument(isoPath);
}

const DamageCase kDamages[] = {
    {"DirectoryOutsideTheFile",
     [](Bytes& iso) { discgen::setRecordExtent(iso, recordOf("/DATA"), 3'000'000, 2048); }, false},
    {"FileOutsideTheFile",
     [](Bytes& iso) { discgen::setRecordExtent(iso, recordOf("/LAST.BIN;1"), 0xFFFFFFF0u, 0xFFFFFFFFu); }, true},
    {"DirectoryLoopingToTheRoot",
     [](Bytes& iso) { discgen::setRecordExtent(iso, recordOf("/DATA"), 20, 2048); }, false},
    {"HugeDirectory",
     [](Bytes& iso) { discgen::setRecordExtent(iso, recordOf("/DATA"), 21, 0x7FFFF800u); }, false},
    {"FilesOverlapping",
     [](Bytes& iso) { discgen::setRecordExtent(iso, recordOf("/DATA/MOVIE.STR;1"), 23 + 2, 64 * 2048); }, true},
    {"NoVolumeDescriptor", [](Bytes& iso) { iso[16 * 2048 + 1] = 'X'; }, false},
};

class DamagedDiscTest : public DiscNamesTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDiscTest, GivesTheNamesItCan)
{
    Bytes iso = testDisc().isoImage();
    GetParam().damage(iso);
    const discgen::RawDisc raw = testDisc().raw(SectorLayout::Raw2352, iso);
    const IndexedDisc index = indexOf(raw.raw, SectorLayout::Raw2352);
    const std::uint64_t chara = 30 * 2352 + 24 + 512;
    if (GetParam().charaNamed) {
        const std::string name = index.nameAt(chara);
        EXPECT_TRUE(name == "/DATA/CHARA.BIN;1@14848" || name == "/DATA/MOVIE.STR;1@10752") << name;
    } else {
        EXPECT_EQ(index.nameAt(chara), "(none)");
    }
    const bool rootNamed = GetParam().name != "NoVolumeDescriptor";
    EXPECT_EQ(index.nameAt(22 * 2352 + 24), rootNamed ? "/SYSTEM.CNF;1@0" : "(none)");
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedDiscTest, ::testing::ValuesIn(kDamages),
                         [](const auto& param) { return param.param.name; });

TEST_F(DiscNamesTest, FilesThatAreNoDiscHaveNoNames)
{
    for (const Bytes& bytes : {Bytes(), Bytes(100, 0x41), timgen::randomBytes(40 * 2048, 5)})
        EXPECT_TRUE(indexOf(bytes, SectorLayout::Plain).empty());
    EXPECT_FALSE(disc::DiscSectors::open((dir_.path() / "missing.bin").string(), SectorLayout::Plain, 1 << 20));
}

// The run's host is asked for Cancel while a file system is read, its pending events let through
// first (a window's Cancel button needs them); a cancel ends the lookup without names, and the
// next image of the file reads the file system anew.
TEST_F(DiscNamesTest, TheHostsCancelEndsTheLookup)
{
    const fs::path path = dir_.path() / "game.iso";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(testDisc().isoImage().data()),
                                                std::streamsize(testDisc().isoImage().size()));
    RecordingHost host;
    host.cancelAtEvent = 2;
    disc::DiscNames names(host);
    const std::string name = path.string();
    const FoundImage image{name, name, 30 * 2048 + 512, 532, 2};
    const disc::DiscNameLookup cancelled = names.locate(image);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.location);
    EXPECT_EQ(host.eventCalls, 2);

    host.cancel = false;
    const disc::DiscNameLookup named = names.locate(image);
    EXPECT_FALSE(named.cancelled);
    ASSERT_TRUE(named.location);
    EXPECT_EQ(named.location->path + "@" + std::to_string(named.location->offset), "/DATA/CHARA.BIN;1@14848");
}

} // namespace
} // namespace rastek::test
