// CHDs spoiled on purpose, from one that chdman made: a header of another version, kind or hunk
// size, a map rewritten to point outside the file, forward or into a parent, hunks whose CRCs
// fail everywhere. Each is refused with the reason or read with its damaged sectors named, in
// time linear in the disc.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "container_fixture.hpp"
#include "hostile_containers.hpp"
#include "sources/byte_order.hpp"
#include "sources/chd_map.hpp"
#include "sources/crc16.hpp"
#include "tests/cli/process_runner.hpp"
#include "tests/support/temp_directory.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;
using sources::HunkEntry;

class ChdHostileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RASTEK_REQUIRE_CHDMAN(kDebianChdman);
        const FixtureDisc disc = mixedDisc();
        writeWhole(dir_.path() / "disc.bin", disc.bin());
        std::ofstream(dir_.path() / "disc.cue") << disc.cue("disc.bin");
        const ProcessResult made = runProcess(
            "/usr/bin/chdman", {"createcd", "-i", "disc.cue", "-o", "disc.chd", "-c", "cdzl"}, dir_.path().string());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        chd_.emplace(readWhole(dir_.path() / "disc.chd"));
        bin_ = disc.bin();
        OpenedFile good(dir_.path() / "disc.chd");
        ASSERT_EQ(good.refusal(), "");
    }

    std::uint32_t hunkBytes() const { return chd_->hunkBytes(); }
    std::vector<HunkEntry> entries() const { return chd_->entries(); }
    Bytes withMap(const std::vector<HunkEntry>& entries, const std::vector<std::uint8_t>& symbols) const
    {
        return chd_->withMap(entries, symbols);
    }

    OpenedFile open(const Bytes& file)
    {
        writeWhole(dir_.path() / "spoiled.chd", file);
        return OpenedFile(dir_.path() / "spoiled.chd", 0);
    }

    TempDirectory dir_{"rastek-chd-hostile"};
    std::optional<ChdParts> chd_;
    Bytes bin_;
};

TEST_F(ChdHostileTest, ItsOwnMapRewrittenReadsAsBefore)
{
    const auto map = entries();
    OpenedFile chd = open(withMap(map, symbolsOf(map)));
    ASSERT_EQ(chd.refusal(), "");
    EXPECT_EQ(readAll(chd.disc()), bin_);
}

TEST_F(ChdHostileTest, RefusesWithTheReason)
{
    for (const HostileContainer& c : hostileChds(*chd_)) {
        if (c.refusal.empty()) continue;
        SCOPED_TRACE(c.name);
        OpenedFile chd = open(c.file);
        EXPECT_EQ(chd.discCount(), 0u);
        EXPECT_NE(chd.refusal().find(c.refusal), std::string::npos) << chd.refusal();
    }
}

// Copies read as their originals, a copy of a copy too: the last two hunks made copies (so that
// no stored hunk moves), of hunk 3 and of the first of them.
TEST_F(ChdHostileTest, CopiesOfCopiesReadAsTheirOriginal)
{
    auto map = entries();
    auto symbols = symbolsOf(map);
    const std::size_t last = map.size() - 1;
    symbols[last - 1] = symbols[last] = 5;
    map[last - 1] = {3, 0, 0, HunkEntry::Kind::Copy};
    map[last] = {last - 1, 0, 0, HunkEntry::Kind::Copy};
    OpenedFile chd = open(withMap(map, symbols));
    ASSERT_EQ(chd.refusal(), "");
    const Bytes read = readAll(chd.disc());
    const std::size_t frames = hunkBytes() / 2448;
    // Where the decoded disc holds CHD frame `frame` of the last track (raw sectors, like the first).
    const auto& third = chd.disc().tracks()[2];
    const std::size_t thirdFrame = (mixedDisc().tracks[0].bytes.size() / 2352 + 3) / 4 * 4 +
                                   (mixedDisc().tracks[1].bytes.size() / 2352 + 3) / 4 * 4;
    const auto frameAt = [&](std::size_t frame) {
        return Bytes(read.begin() + std::ptrdiff_t(third.begin + (frame - thirdFrame) * 2352),
                     read.begin() + std::ptrdiff_t(third.begin + (frame - thirdFrame + 1) * 2352));
    };
    const auto originalFrame = [&](std::size_t frame) {
        return Bytes(bin_.begin() + std::ptrdiff_t(frame * 2352), bin_.begin() + std::ptrdiff_t((frame + 1) * 2352));
    };
    const std::size_t lastFrame = thirdFrame + third.length / 2352;
    for (std::size_t frame = (last - 1) * frames; frame < lastFrame; ++frame)
        EXPECT_EQ(frameAt(frame), originalFrame(3 * frames + frame % frames)) << "frame " << frame;
    EXPECT_EQ(Bytes(read.begin(), read.begin() + std::ptrdiff_t(third.begin)),
              Bytes(bin_.begin(), bin_.begin() + std::ptrdiff_t(third.begin)));
}

// Wrong CRCs in every hunk: every sector reads as zeros and is named damaged; the reading goes on.
TEST_F(ChdHostileTest, HunksWhoseCrcsFailEverywhereAreDamaged)
{
    auto map = entries();
    for (HunkEntry& entry : map) entry.crc ^= 0x5555;
    OpenedFile chd = open(withMap(map, symbolsOf(map)));
    ASSERT_EQ(chd.refusal(), "");
    const Bytes read = readAll(chd.disc());
    EXPECT_EQ(read, Bytes(bin_.size(), 0));
    const sources::DamagedSectors damage = chd.disc().damageIn(0, read.size());
    EXPECT_EQ(damage.count, bin_.size() / 2352);
    EXPECT_EQ(damage.first.size(), sources::DamagedSectors::kNamed);
    EXPECT_EQ(damage.first[0], 0u);
}

// A hunk whose stored bytes are garbled (its sectors' stream longer than the hunk): its frames
// read as zeros and are named, the rest as extractcd writes them.
TEST_F(ChdHostileTest, AGarbledHunkIsDamagedAndTheRestReads)
{
    const auto map = entries();
    const HunkEntry& hunk = map[10];
    ASSERT_LT(int(hunk.kind), 4);
    Bytes file = chd_->chd();
    const std::size_t frames = hunkBytes() / 2448;
    setBe(file, std::size_t(hunk.offset) + (frames + 7) / 8, 0xFFFF, 2);
    OpenedFile chd = open(file);
    ASSERT_EQ(chd.refusal(), "");
    const Bytes read = readAll(chd.disc());
    Bytes expected = bin_;
    std::fill(expected.begin() + std::ptrdiff_t(10 * frames * 2352), expected.begin() + std::ptrdiff_t(11 * frames * 2352), 0);
    EXPECT_EQ(read, expected);
    const sources::DamagedSectors damage = chd.disc().damageIn(0, read.size());
    EXPECT_EQ(damage.count, frames);
    ASSERT_FALSE(damage.first.empty());
    EXPECT_EQ(damage.first[0], 10 * frames);
}

} // namespace
} // namespace rastek::test
