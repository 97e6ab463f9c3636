// PBP files of the test encoder's making: each disc reads back as the raw disc packed into it,
// in blocks stored or deflated, one disc or several; encrypted and hostile ones are refused with
// the reason.
#include <gtest/gtest.h>

#include "container_fixture.hpp"
#include "hostile_containers.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/pbpgen/pbp_encoder.hpp"

namespace rastek::test {
namespace {

Bytes diskOf(const discgen::RawDisc& disc) { return disc.raw; }

class PbpTest : public ::testing::Test {
protected:
    // Writes `pbp` and opens it.
    OpenedFile open(const Bytes& pbp, unsigned threads = 1)
    {
        // Each call writes the same name, so a second call in one test replaces the file an
        // earlier OpenedFile was made from.
        writeWhole(dir_.path() / "EBOOT.PBP", pbp);
        return OpenedFile(dir_.path() / "EBOOT.PBP", threads);
    }

    TempDirectory dir_{"rastek-pbp"};
    const Bytes raw_ = diskOf(TestDisc().raw(SectorLayout::Raw2352));
};

TEST_F(PbpTest, ReadsTheDiscPackedIntoIt)
{
    for (const unsigned storedEvery : {0u, 3u, 1u}) {
        for (const unsigned threads : {1u, 0u}) {
            SCOPED_TRACE("stored every " + std::to_string(storedEvery) + ", threads " + std::to_string(threads));
            OpenedFile pbp = open(pbpgen::encodePbp({{raw_}}, {storedEvery}), threads);
            ASSERT_EQ(pbp.refusal(), "");
            ASSERT_EQ(pbp.discCount(), 1u);
            sources::DiscContainer& disc = pbp.disc();
            EXPECT_EQ(disc.kind(), sources::ContainerKind::Pbp);
            EXPECT_EQ(disc.title(), "");
            // The padding of the last block is not the disc's.
            EXPECT_EQ(readAll(disc), raw_);
            // 5,000 is a multiple of neither a 2,352-byte sector nor a block of 16 sectors (37,632
            // bytes), so pieces of that size begin inside sectors and cross block edges.
            EXPECT_EQ(readAll(disc, 5'000), raw_);
            ASSERT_EQ(disc.tracks().size(), 1u);
            EXPECT_EQ(disc.tracks()[0].format, sources::TrackFormat::Mode2Raw);
            EXPECT_EQ(disc.tracks()[0].length, raw_.size());
            // The disc has been read through twice by now; the count of bytes done must still end
            // at the file's size, not past it.
            EXPECT_EQ(disc.fileDone(), disc.fileSize());
        }
    }
}

TEST_F(PbpTest, GivesEachDiscOfSeveralAsAContainerOfItsOwn)
{
    // This disc is wrapped in Mode 1 sectors and the first in Mode 2, so their bytes differ and a
    // mix-up of the two would show.
    const Bytes second = diskOf(TestDisc().raw(SectorLayout::Raw2352, true));
    OpenedFile pbp = open(pbpgen::encodePbp({{raw_, "SLUS00001"}, {second, "SLUS00002"}}), 0);
    ASSERT_EQ(pbp.refusal(), "");
    ASSERT_EQ(pbp.discCount(), 2u);
    EXPECT_EQ(pbp.disc(0).title(), "disc 1 (SLUS00001)");
    EXPECT_EQ(pbp.disc(1).title(), "disc 2 (SLUS00002)");
    EXPECT_EQ(readAll(pbp.disc(0)), raw_);
    EXPECT_EQ(readAll(pbp.disc(1)), second);
}

TEST_F(PbpTest, TracksComeFromTheTableOfContents)
{
    Bytes disc = raw_;
    // The raw disc is whole sectors, so the division is exact and gives the first of the 40
    // appended sectors, where the second track begins.
    const auto dataSectors = std::uint32_t(raw_.size() / 2352);
    disc.resize(disc.size() + 40 * 2352, 0x5A);
    OpenedFile pbp = open(pbpgen::encodePbp({{disc, "SLUS01234", {{0, true}, {dataSectors, false}}}}));
    ASSERT_EQ(pbp.refusal(), "");
    const auto& tracks = pbp.disc().tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].length, raw_.size());
    EXPECT_EQ(tracks[1].format, sources::TrackFormat::Audio);
    EXPECT_EQ(tracks[1].begin, raw_.size());
    EXPECT_EQ(tracks[1].length, 40u * 2352);
}

TEST_F(PbpTest, DamagedBlockReadsAsZerosAndIsNamed)
{
    Bytes file = pbpgen::encodePbp({{raw_}});
    // Block 2's deflated bytes, garbled: its 16 sectors are damaged, the rest reads on.
    const std::size_t entry = pbpgen::indexEntryAt(file, 0, 2);
    // Index entries take 32 bytes, so two entries back is entry 0; the index begins 0x4000 after
    // the start of the disc's data and the blocks 0x100000 after it.
    const std::size_t blocksAt = entry - 0x4000 - 2 * 32 + 0x100000;
    // Only the low three bytes of the little-endian offset are put together, which is enough while
    // the block lies below 16 MiB, as it does on this small disc.
    const std::uint32_t offset = std::uint32_t(file[entry]) | std::uint32_t(file[entry + 1]) << 8 |
                                 std::uint32_t(file[entry + 2]) << 16;
    for (std::size_t i = 0; i < 16; ++i) file[blocksAt + offset + i] ^= 0xFF;
    OpenedFile pbp = open(file);
    ASSERT_EQ(pbp.refusal(), "");
    const Bytes read = readAll(pbp.disc());
    Bytes expected = raw_;
    // Block 2 covers bytes 75,264 up to 112,896 of the disc; a damaged block reads as zeros over
    // its whole length, so the bytes after it keep their places.
    std::fill(expected.begin() + 2 * 16 * 2352, expected.begin() + 3 * 16 * 2352, 0);
    EXPECT_EQ(read, expected);
    const sources::DamagedSectors damage = pbp.disc().damageIn(0, read.size());
    EXPECT_EQ(damage.count, 16u);
    ASSERT_FALSE(damage.first.empty());
    EXPECT_EQ(damage.first[0], 32u);
    // The range ends at byte 75,264, where the first damaged sector begins: its end is excluded,
    // so nothing is counted.
    EXPECT_EQ(pbp.disc().damageIn(0, 32 * 2352).count, 0u);
}

// A listing passes over the bytes inside an image beyond its block: the damage of blocks that no
// read took is told all the same.
TEST_F(PbpTest, DamageIsToldOfBlocksNotReadYet)
{
    Bytes file = pbpgen::encodePbp({{raw_}});
    const std::size_t entry = pbpgen::indexEntryAt(file, 0, 5);
    // The blocks' start is counted from entry 0 here, so it holds whichever block is garbled.
    const std::size_t blocksAt = pbpgen::indexEntryAt(file, 0, 0) - 0x4000 + 0x100000;
    const std::uint32_t offset = std::uint32_t(file[entry]) | std::uint32_t(file[entry + 1]) << 8 |
                                 std::uint32_t(file[entry + 2]) << 16;
    for (std::size_t i = 0; i < 16; ++i) file[blocksAt + offset + i] ^= 0xFF;
    for (const unsigned threads : {1u, 0u}) {
        OpenedFile pbp = open(file, threads);
        ASSERT_EQ(pbp.refusal(), "");
        // This read takes blocks 0 and 1 alone; the question below reaches to the end of block 6,
        // so block 5 has to be checked without a read having asked for it.
        Bytes start(2 * 16 * 2352);
        ASSERT_EQ(pbp.disc().read(start.data(), start.size(), 0), ssize_t(start.size()));
        const sources::DamagedSectors damage = pbp.disc().damageIn(0, 7 * 16 * 2352);
        EXPECT_EQ(damage.count, 16u);
        ASSERT_FALSE(damage.first.empty());
        EXPECT_EQ(damage.first[0], 5u * 16);
    }
}

TEST_F(PbpTest, RefusesHostileFilesWithTheReason)
{
    for (const HostileContainer& c : hostilePbps(raw_)) {
        SCOPED_TRACE(c.name);
        OpenedFile pbp = open(c.file);
        EXPECT_EQ(pbp.discCount(), 0u);
        // The expected reason need only be part of the refusal, so the text around it may vary.
        EXPECT_NE(pbp.refusal().find(c.refusal), std::string::npos) << pbp.refusal();
    }
}

} // namespace
} // namespace rastek::test
