// Disc file names on discs that a lookup by path, with a look back over 16 files and caps on depth
// and size, got wrong or lost: each case a small disc, laid out by genisoimage or by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/disc/indexed_disc.hpp"
#include "tests/support/temp_directory.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/discgen/chain_tree.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;
using discgen::IsoEntry;
using discgen::IsoLayout;

Bytes imageNumber(std::uint32_t seed)
{
    return timgen::makeTim({.mode = 2, .width = 8, .height = 8, .seed = seed});
}

// Where a file's byte lies on a disc laid out by hand.
std::uint64_t discByteOf(const IsoEntry& file, std::uint64_t offset)
{
    return std::uint64_t(file.lsn) * 2048 + offset;
}

const IsoEntry& entryOf(const IsoLayout& layout, const std::string& isoPath)
{
    for (const auto* entries : {&layout.files(), &layout.directories()})
        for (const IsoEntry& entry : *entries)
            if (entry.isoPath == isoPath) return entry;
    throw std::invalid_argument(isoPath);
}

class DiscNameCasesTest : public ::testing::Test {
protected:
    IndexedDisc indexOf(const Bytes& bytes, SectorLayout layout = SectorLayout::Plain,
                        const disc::IsoTreeLimits& limits = {},
                        const std::function<bool()>& cancelled = [] { return false; })
    {
        return IndexedDisc(dir_.path() / "disc.bin", bytes, layout, limits, cancelled);
    }

    // Writes `files` (path below the tree, content) and lays them out with genisoimage.
    Bytes genisoimage(const std::vector<std::pair<std::string, Bytes>>& files,
                      const std::vector<std::string>& directories, const std::string& options)
    {
        const fs::path tree = dir_.path() / "tree";
        fs::remove_all(tree);
        fs::create_directories(tree);
        for (const std::string& directory : directories) fs::create_directories(tree / directory);
        for (const auto& [path, content] : files) {
            fs::create_directories((tree / path).parent_path());
            std::ofstream(tree / path, std::ios::binary)
                .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        }
        const fs::path iso = dir_.path() / "made.iso";
        const std::string command =
            "genisoimage -quiet " + options + " -o '" + iso.string() + "' '" + tree.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(iso, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), {});
    }

    TempDirectory dir_{"rastek-disc-cases"};
};

// Where `image` lies on a disc image made by another tool.
std::uint64_t discByteOf(const Bytes& iso, const Bytes& image)
{
    const auto at = std::search(iso.begin(), iso.end(), image.begin(), image.end());
    EXPECT_NE(at, iso.end());
    return std::uint64_t(at - iso.begin());
}

// BIG.BIN's extent reaches over twenty files and a gap that no other file holds: a byte in the gap
// is BIG.BIN's, a byte in one of the twenty is that file's. A/X.BIN names the same extent as
// S03.BIN and is met first (A before S03.BIN at the root): its name stands.
TEST_F(DiscNameCasesTest, OverlappingExtentsAndOneFileByTwoNames)
{
    std::vector<discgen::IsoFileSpec> specs{{"A/X.BIN", 2048}, {"BIG.BIN", 2048}};
    for (int i = 1; i <= 20; ++i) specs.push_back({"S" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".BIN", 2048});
    specs.push_back({"GAP.BIN", 2 * 2048});
    const IsoLayout layout(specs);
    Bytes iso = layout.image({});
    const IsoEntry& big = entryOf(layout, "/BIG.BIN;1");
    const IsoEntry& gap = entryOf(layout, "/GAP.BIN;1");
    const IsoEntry& s03 = entryOf(layout, "/S03.BIN;1");
    discgen::setRecordExtent(iso, big.recordAt, big.lsn, 23 * 2048);
    discgen::setRecordExtent(iso, gap.recordAt, gap.lsn, 0);
    discgen::setRecordExtent(iso, entryOf(layout, "/A/X.BIN;1").recordAt, s03.lsn, 2048);

    const IndexedDisc index = indexOf(iso);
    EXPECT_EQ(index.nameAt(discByteOf(gap, 100)), "/BIG.BIN;1@" + std::to_string(21 * 2048 + 100));
    EXPECT_EQ(index.nameAt(discByteOf(gap, 2 * 2048 - 1)), "/BIG.BIN;1@" + std::to_string(23 * 2048 - 1));
    EXPECT_EQ(index.nameAt(discByteOf(gap, 2 * 2048)), "(none)");
    EXPECT_EQ(index.nameAt(discByteOf(big, 7)), "/BIG.BIN;1@7");
    EXPECT_EQ(index.nameAt(discByteOf(entryOf(layout, "/S10.BIN;1"), 5)), "/S10.BIN;1@5");
    EXPECT_EQ(index.nameAt(discByteOf(s03, 9)), "/A/X.BIN;1@9");
}

// Two directories named D1 (the second renamed on the disc): each one's files get their names.
TEST_F(DiscNameCasesTest, TwoDirectoriesOfTheSameName)
{
    const IsoLayout layout({{"D1/F1.BIN", 2048}, {"D2/F2.BIN", 2048}});
    Bytes iso = layout.image({});
    discgen::setRecordName(iso, entryOf(layout, "/D2").recordAt, "D1");
    const IndexedDisc index = indexOf(iso);
    EXPECT_EQ(index.nameAt(discByteOf(entryOf(layout, "/D1/F1.BIN;1"), 10)), "/D1/F1.BIN;1@10");
    EXPECT_EQ(index.nameAt(discByteOf(entryOf(layout, "/D2/F2.BIN;1"), 10)), "/D1/F2.BIN;1@10");
}

// A file recorded in two extents (its first record says more follow): a byte of the second
// extent lies in the file after the whole first one.
TEST_F(DiscNameCasesTest, MultiExtentFileCountsFromItsFirstExtent)
{
    const IsoLayout layout({{"M/A.BIN", 2 * 2048}, {"M/B.BIN", 3000}, {"M/C.BIN", 2048}});
    Bytes iso = layout.image({});
    const IsoEntry& first = entryOf(layout, "/M/A.BIN;1");
    const IsoEntry& second = entryOf(layout, "/M/B.BIN;1");
    discgen::setRecordFlags(iso, first.recordAt, 0x80);
    discgen::setRecordName(iso, second.recordAt, "A.BIN;1");
    const IndexedDisc index = indexOf(iso);
    EXPECT_EQ(index.nameAt(discByteOf(first, 1000)), "/M/A.BIN;1@1000");
    EXPECT_EQ(index.nameAt(discByteOf(second, 500)), "/M/A.BIN;1@" + std::to_string(2 * 2048 + 500));
    EXPECT_EQ(index.nameAt(discByteOf(entryOf(layout, "/M/C.BIN;1"), 1)), "/M/C.BIN;1@1");
}

// Mode 1 and Mode 2 sectors in turn, directories and files alike: each sector's data is read
// where its own header says.
TEST_F(DiscNameCasesTest, ModeOneAndModeTwoSectorsMixed)
{
    const TestDisc disc;
    const auto mixed = [](std::uint32_t lsn) {
        return lsn % 2 ? discgen::SectorKind::Mode1 : discgen::SectorKind::Form1;
    };
    const discgen::RawDisc raw = discgen::wrapImage(disc.isoImage(), SectorLayout::Raw2352, mixed, {});
    const IndexedDisc index = indexOf(raw.raw, SectorLayout::Raw2352);
    ASSERT_FALSE(disc.images().empty());
    for (const DiscImage& image : disc.images()) {
        const std::uint64_t discByte = discByteOf(disc.file(image.isoPath), image.offset);
        EXPECT_EQ(index.nameAt(raw.rawOffset(discByte)), image.isoPath + "@" + std::to_string(image.offset));
    }
    EXPECT_EQ(index.nameAt(raw.rawOffset(discByteOf(disc.file("/SYSTEM.CNF;1"), 0))), "/SYSTEM.CNF;1@0");
}

// Discs laid out by genisoimage: Rock Ridge names too long for a directory record (their ends
// in continuation areas), a tree 41 directories deep (moved by Rock Ridge, or not), 5,000
// directories.
struct GenisoimageCase {
    std::string name;
    std::string options;
    std::vector<std::string> files;  // each holds an image and is expected under its name
    int directories = 0;             // empty directories D0000, D0001, ... beside them
};

void PrintTo(const GenisoimageCase& c, std::ostream* os) { *os << c.name; }

std::string deepPath()
{
    std::string path = "deep";
    for (int level = 0; level < 40; ++level) path += "/d" + std::string(level < 10 ? "0" : "") + std::to_string(level);
    return path + "/f.bin";
}

const GenisoimageCase kGenisoimageCases[] = {
    {"LongRockRidgeNames", "-R", {"long/" + std::string(197, 'a') + "X", "long/" + std::string(197, 'a') + "XY"}},
    {"DeepRockRidgeTreeMoved", "-R", {deepPath(), "top.bin"}},
    {"DeepRockRidgeTreeInPlace", "-R -D", {deepPath()}},
    {"FiveThousandDirectories", "", {"D4999/IMG.BIN", "D0000/IMG.BIN"}, 4998},
};

class GenisoimageDiscTest : public DiscNameCasesTest, public ::testing::WithParamInterface<GenisoimageCase> {};

TEST_P(GenisoimageDiscTest, NamesEveryFileRight)
{
    const GenisoimageCase& c = GetParam();
    std::vector<std::pair<std::string, Bytes>> files;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        Bytes content = timgen::quietFiller(3000, std::uint32_t(i));
        timgen::place(content, 1000, imageNumber(std::uint32_t(i + 1)));
        files.emplace_back(c.files[i], content);
    }
    std::vector<std::string> directories;
    for (int d = 1; d <= c.directories; ++d) directories.push_back("D" + std::to_string(10000 + d).substr(1));
    const Bytes iso = genisoimage(files, directories, c.options);
    const IndexedDisc index = indexOf(iso);
    const bool rockRidge = c.options.find("-R") != std::string::npos;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        const std::string name = "/" + c.files[i] + (rockRidge ? "" : ";1");
        EXPECT_EQ(index.nameAt(discByteOf(iso, imageNumber(std::uint32_t(i + 1)))), name + "@1000");
    }
    EXPECT_EQ(index.notices(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Discs, GenisoimageDiscTest, ::testing::ValuesIn(kGenisoimageCases),
                         [](const auto& param) { return param.param.name; });

// A chain of large directories ending in hundreds of small ones: every directory sector is read
// once, and once more when the walk comes back to it from a subdirectory; Cancel is asked
// before each.
TEST_F(DiscNameCasesTest, ChainOfLargeDirectoriesIsReadOnce)
{
    const Bytes image = imageNumber(9);
    const discgen::ChainTree tree = discgen::chainTree(6, 20 << 10, 300, image.size());
    const IsoLayout layout(tree.files, tree.emptyDirectories);
    std::uint64_t directorySectors = 0;
    for (const IsoEntry& directory : layout.directories()) directorySectors += directory.size / 2048;
    int asked = 0;
    const IndexedDisc index = indexOf(layout.image({image}), SectorLayout::Plain, {}, [&] { return ++asked, false; });
    EXPECT_EQ(index.nameAt(discByteOf(layout.files()[0], 3)), tree.imageIsoPath + "@3");
    EXPECT_GE(std::uint64_t(asked), directorySectors);
    EXPECT_LE(std::uint64_t(asked), directorySectors + 2 * layout.directories().size());
}

TEST_F(DiscNameCasesTest, CancelEndsTheWalkAtOnce)
{
    const discgen::ChainTree tree = discgen::chainTree(3, 8 << 10, 50, 100);
    const IsoLayout layout(tree.files, tree.emptyDirectories);
    int asked = 0;
    const IndexedDisc index = indexOf(layout.image({}), SectorLayout::Plain, {}, [&] { return ++asked == 5; });
    EXPECT_TRUE(index.cancelled());
    EXPECT_EQ(asked, 5);
}

// Where a limit is reached, the names found before it stand, the rest are given up, and a notice
// says why. The test disc's walk: the root, DATA, CHARA.BIN, MOVIE.STR, LAST.BIN, SYSTEM.CNF.
struct LimitCase {
    std::string name;
    disc::IsoTreeLimits limits;
    std::uint32_t dataDirectorySize;  // as its record claims
    bool charaNamed;
    bool lastNamed;
    std::string notice;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase kLimits[] = {
    {"Entries", {.entries = 3}, 2048, true, false, "disc file names given up after 3 files and directories"},
    {"DirectoryData", {.directoryData = 3000}, 2048, false, false,
     "disc file names given up after 3000 bytes of directories"},
    {"DirectorySize", {.directorySize = 3000}, 4096, false, true,
     "disc file names: a directory larger than 3000 bytes is not read"},
    {"NameBytes", {.nameBytes = 10}, 2048, false, false, "disc file names given up after 10 bytes of names"},
    {"RealLimits", {}, 17 << 20, false, true, "disc file names: a directory larger than 16 MiB is not read"},
};

class DiscNameLimitTest : public DiscNameCasesTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(DiscNameLimitTest, NamesBeforeTheLimitStandAndANoticeSaysWhy)
{
    const LimitCase& c = GetParam();
    const TestDisc disc;
    Bytes iso = disc.isoImage();
    const IsoEntry& data = entryOf(disc.layout(), "/DATA");
    discgen::setRecordExtent(iso, data.recordAt, data.lsn, c.dataDirectorySize);
    const IndexedDisc index = indexOf(iso, SectorLayout::Plain, c.limits);
    EXPECT_EQ(index.nameAt(discByteOf(disc.file("/DATA/CHARA.BIN;1"), 5)), c.charaNamed ? "/DATA/CHARA.BIN;1@5" : "(none)");
    EXPECT_EQ(index.nameAt(discByteOf(disc.file("/LAST.BIN;1"), 5)), c.lastNamed ? "/LAST.BIN;1@5" : "(none)");
    EXPECT_EQ(index.notices(), std::vector<std::string>{c.notice});
}

INSTANTIATE_TEST_SUITE_P(Limits, DiscNameLimitTest, ::testing::ValuesIn(kLimits),
                         [](const auto& param) { return param.param.name; });

// A Rock Ridge name longer than the longest one read gives way to the file's ISO 9660 name.
TEST_F(DiscNameCasesTest, RockRidgeNameOverTheLimitGivesTheIsoName)
{
    Bytes content = timgen::quietFiller(3000, 1);
    timgen::place(content, 10, imageNumber(1));
    const Bytes iso = genisoimage({{std::string(150, 'n') + ".bin", content}}, {}, "-R");
    const IndexedDisc index = indexOf(iso, SectorLayout::Plain, {.nameLength = 100});
    const std::string name = index.nameAt(discByteOf(iso, imageNumber(1)));
    EXPECT_EQ(name.find(std::string(100, 'n')), std::string::npos) << name;
    EXPECT_EQ(name.substr(name.size() - 3), "@10") << name;
    EXPECT_EQ(index.notices(),
              std::vector<std::string>{"disc file names: a Rock Ridge name longer than 100 bytes; its ISO 9660 name is used"});
}

} // namespace
} // namespace rastek::test
