// CHDs spoiled on purpose, from one that chdman made: a header of another version, kind or hunk
// size, a map rewritten to point outside the file, forward or into a parent, hunks whose CRCs
// fail everywhere. Each is refused with the reason or read with its damaged sectors named, in
// time linear in the disc.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "container_fixture.hpp"
#include "sources/byte_order.hpp"
#include "sources/chd_map.hpp"
#include "sources/crc16.hpp"
#include "tests/cli/process_runner.hpp"
#include "tests/support/temp_directory.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;
using sources::HunkEntry;

void setBe(Bytes& file, std::size_t at, std::uint64_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i) file[at + i] = std::uint8_t(value >> (8 * (bytes - 1 - i)));
}

// Writes a map as chdman does, with every symbol coded in 4 bits (all sixteen codes of length
// 4), so that any entries can be written, right or wrong.
class MapWriter {
public:
    void bits(std::uint64_t value, unsigned count)
    {
        for (unsigned i = count; i > 0; --i) {
            if (bitCount_ % 8 == 0) bytes_.push_back(0);
            if (value >> (i - 1) & 1) bytes_.back() |= std::uint8_t(0x80 >> (bitCount_ % 8));
            ++bitCount_;
        }
    }
    explicit MapWriter(std::uint32_t hunkBytes) : hunkBytes_(hunkBytes) {}

    // The map of `entries` (symbols 0 to 5, 6 for a parent): the stored hunks lie one after the
    // other from the first one's offset on, as the map gives no offsets of its own.
    Bytes map(const std::vector<HunkEntry>& entries, const std::vector<std::uint8_t>& symbols)
    {
        std::uint64_t running = entries.empty() ? 0 : entries[0].offset;
        for (int i = 0; i < 16; ++i) bits(4, 4);
        for (const std::uint8_t symbol : symbols) bits(symbol, 4);
        std::uint16_t crc = sources::kCrc16Start;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            HunkEntry e = entries[i];
            const std::uint8_t symbol = symbols[i];
            if (symbol <= 4) {
                if (symbol == 4) e.length = hunkBytes_;
                e.offset = running;
                running += e.length;
            }
            if (symbol <= 4) {
                if (symbol < 4) bits(e.length, 24);
                bits(e.crc, 16);
            } else {
                bits(e.offset, 24);
            }
            std::uint8_t raw[12] = {std::uint8_t(symbol)};
            for (int b = 0; b < 3; ++b) raw[1 + b] = std::uint8_t(e.length >> (16 - 8 * b));
            for (int b = 0; b < 6; ++b) raw[4 + b] = std::uint8_t(e.offset >> (40 - 8 * b));
            raw[10] = std::uint8_t(e.crc >> 8);
            raw[11] = std::uint8_t(e.crc);
            crc = sources::crc16(raw, sizeof raw, crc);
        }
        Bytes out(16, 0);
        setBe(out, 0, bytes_.size(), 4);
        setBe(out, 4, entries.empty() ? 0 : entries[0].offset, 6);
        setBe(out, 10, crc, 2);
        out[12] = 24;
        out[13] = 24;
        out[14] = 24;
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    std::uint32_t hunkBytes_;
    Bytes bytes_;
    std::uint64_t bitCount_ = 0;
};

class ChdHostileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists("/usr/bin/chdman")) GTEST_SKIP() << "chdman 0.251 (Debian's mame-tools) is not installed";
        const FixtureDisc disc = mixedDisc();
        writeWhole(dir_.path() / "disc.bin", disc.bin());
        std::ofstream(dir_.path() / "disc.cue") << disc.cue("disc.bin");
        const ProcessResult made = runProcess(
            "/usr/bin/chdman", {"createcd", "-i", "disc.cue", "-o", "disc.chd", "-c", "cdzl"}, dir_.path().string());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        chd_ = readWhole(dir_.path() / "disc.chd");
        bin_ = disc.bin();
        OpenedFile good(dir_.path() / "disc.chd");
        ASSERT_EQ(good.refusal(), "");
    }

    std::uint64_t mapOffset() const { return sources::loadBigEndian(chd_.data() + 40, 8); }
    std::uint32_t hunkBytes() const { return sources::loadBe32(chd_.data() + 56); }

    std::vector<HunkEntry> entries() const
    {
        const std::uint64_t at = mapOffset();
        const auto stored = sources::loadBe32(chd_.data() + at);
        const std::uint64_t hunks = (sources::loadBigEndian(chd_.data() + 32, 8) + hunkBytes() - 1) / hunkBytes();
        auto map = sources::decodeHunkMap(std::span(chd_).subspan(std::size_t(at), 16),
                                          std::span(chd_).subspan(std::size_t(at) + 16, stored),
                                          {hunks, hunkBytes(), chd_.size()});
        return std::get<std::vector<HunkEntry>>(map);
    }

    // The CHD with a map of its own writing put at its end.
    Bytes withMap(const std::vector<HunkEntry>& entries, const std::vector<std::uint8_t>& symbols) const
    {
        Bytes file = chd_;
        setBe(file, 40, file.size(), 8);
        const Bytes map = MapWriter(hunkBytes()).map(entries, symbols);
        file.insert(file.end(), map.begin(), map.end());
        return file;
    }

    OpenedFile open(const Bytes& file)
    {
        writeWhole(dir_.path() / "spoiled.chd", file);
        return OpenedFile(dir_.path() / "spoiled.chd", 0);
    }

    TempDirectory dir_{"rastek-chd-hostile"};
    Bytes chd_;
    Bytes bin_;
};

std::vector<std::uint8_t> symbolsOf(const std::vector<HunkEntry>& entries)
{
    std::vector<std::uint8_t> symbols;
    for (const HunkEntry& e : entries) symbols.push_back(std::uint8_t(e.kind));
    return symbols;
}

TEST_F(ChdHostileTest, ItsOwnMapRewrittenReadsAsBefore)
{
    const auto map = entries();
    OpenedFile chd = open(withMap(map, symbolsOf(map)));
    ASSERT_EQ(chd.refusal(), "");
    EXPECT_EQ(readAll(chd.disc()), bin_);
}

TEST_F(ChdHostileTest, RefusesWithTheReason)
{
    struct Case {
        const char* name;
        std::function<Bytes()> file;
        const char* refusal;
    };
    const auto spoiledHeader = [this](std::size_t at, std::uint64_t value, std::size_t bytes) {
        return [=, this] {
            Bytes file = chd_;
            setBe(file, at, value, bytes);
            return file;
        };
    };
    const auto spoiledMap = [this](const std::function<void(std::vector<HunkEntry>&, std::vector<std::uint8_t>&)>& spoil) {
        return [=, this] {
            auto map = entries();
            auto symbols = symbolsOf(map);
            spoil(map, symbols);
            return withMap(map, symbols);
        };
    };
    const Case cases[] = {
        {"version 4", spoiledHeader(12, 4, 4), "version 4"},
        {"version 6", spoiledHeader(12, 6, 4), "version 6"},
        {"a parent", spoiledHeader(110, 0x1234, 2), "parent"},
        {"hunks of 4 GiB", spoiledHeader(56, 0xFFFFF690, 4), "larger than any CD CHD"},
        {"hunks of no whole frames", spoiledHeader(56, 19585, 4), "not made of CD frames"},
        {"another codec", spoiledHeader(16, 0x7A6C6962, 4), "'zlib'"},
        {"a hard disk", [this] {
             Bytes file = chd_;
             std::copy_n("GDDD", 4, file.begin() + std::ptrdiff_t(sources::loadBigEndian(chd_.data() + 48, 8)));
             return file;
         }, "a hard disk"},
        {"metadata beyond the file", spoiledHeader(48, 0x7FFFFFFF, 8), "beyond the end"},
        {"a map beyond the file", spoiledHeader(40, 0x7FFFFFFF, 8), "cut short"},
        {"cut before its map", [this] { return Bytes(chd_.begin(), chd_.begin() + std::ptrdiff_t(mapOffset() + 8)); }, "cut short"},
        {"a map whose CRC fails", [this] {
             Bytes file = chd_;
             file[mapOffset() + 10] ^= 0x01;
             return file;
         }, "CRC"},
        {"a hunk beyond the file", spoiledMap([](auto& map, auto&) { map[3].length += 0x7FFFFF; }), "more bytes than it holds"},
        {"hunks running past the end", spoiledMap([this](auto& map, auto&) { map[0].offset = chd_.size() - 10; }), "beyond the end"},
        {"a copy of a later hunk", spoiledMap([](auto& map, auto& symbols) { symbols[5] = 5; map[5].offset = 9; }), "does not come before"},
        {"a copy of itself", spoiledMap([](auto& map, auto& symbols) { symbols[5] = 5; map[5].offset = 5; }), "does not come before"},
        {"a hunk of a parent", spoiledMap([](auto& map, auto& symbols) { symbols[7] = 6; map[7].offset = 0; }), "parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedFile chd = open(c.file());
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
    Bytes file = chd_;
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
