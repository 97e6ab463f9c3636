// TIM files read a piece at a time: the PNG written from the file equals the one written from
// the bytes in memory, the reads stay small whatever the image's size, and a file that loses its
// rows meanwhile gives a reason and no PNG.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "decode/tim_file.hpp"
#include "decode/tim_png.hpp"
#include "tests/decode/watched_reads.hpp"
#include "tests/engine/test_support.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::decode {
namespace {

namespace fs = std::filesystem;
using timgen::Bytes;

class TimFileTest : public ::testing::Test {
protected:
    test::TempDirectory scratch_{"rastek-tim-file"};
    const fs::path& dir_ = scratch_.path();

    // The PNG of `tim` with `table`, written from memory and from its file, byte for byte equal.
    void expectSamePng(const Bytes& tim, std::uint32_t table)
    {
        const fs::path timPath = dir_ / "image.tim";
        test::writeFile(timPath, tim);
        const LayoutResult layout = describeTim(tim);
        ASSERT_TRUE(layout.layout) << layout.error;
        ASSERT_EQ(writeTimPng(tim, *layout.layout, table, (dir_ / "memory.png").string()).status,
                  PngStatus::Written);
        WatchedReads reads;
        TimFile file(timPath.string(), reads);
        ASSERT_EQ(file.openError(), 0);
        ASSERT_TRUE(file.layout().layout);
        ASSERT_EQ(writeTimPng(file, table, (dir_ / "file.png").string()).status, PngStatus::Written);
        EXPECT_TRUE(test::readFile(dir_ / "memory.png") == test::readFile(dir_ / "file.png"));
        EXPECT_LE(reads.largest, std::max<std::size_t>(256 * 1024, layout.layout->rowBytes));
        fs::remove(dir_ / "memory.png");
        fs::remove(dir_ / "file.png");
    }
};

TEST_F(TimFileTest, GivesThePngOfTheBytesInMemory)
{
    struct Case { timgen::TimSpec spec; std::uint32_t table; };
    for (const Case& c : {Case{{2, 5, 3, 1, true, 1}, 0}, Case{{3, 6, 2, 1, true, 2}, 0},
                          Case{{8, 3, 4, 3, true, 3}, 2}, Case{{9, 2, 5, 2, true, 4}, 1},
                          // rows over many pieces, and rows longer than a piece
                          Case{{2, 300, 1000, 1, true, 5}, 0}, Case{{2, 65535, 3, 1, true, 6}, 0},
                          Case{{9, 40000, 9, 1, true, 7}, 0}}) {
        SCOPED_TRACE(int(c.spec.mode));
        SCOPED_TRACE(c.spec.width);
        expectSamePng(timgen::makeTim(c.spec), c.table);
    }
    const fs::path real = RASTEK_REAL_TIM_DIR;
    if (!fs::is_directory(real)) GTEST_SKIP() << "no real images at " << real;
    for (const auto& entry : fs::directory_iterator(real)) {
        SCOPED_TRACE(entry.path().filename().string());
        expectSamePng(test::readFile(entry.path()), 0);
    }
}

// A file that is no image, or far larger than its image, costs a read of its headers.
TEST_F(TimFileTest, ReadsTheHeadersBeforeThePixels)
{
    Bytes tim = timgen::makeTim({9, 8, 4, 1, true, 8});
    tim.resize(tim.size() + 5'000'000);
    test::writeFile(dir_ / "a.tim", tim);
    test::writeFile(dir_ / "b.bin", Bytes(5'000'000, 0x11));
    for (const char* name : {"a.tim", "b.bin"}) {
        WatchedReads reads;
        const TimFile file((dir_ / name).string(), reads);
        EXPECT_LE(reads.reads, 2);
        EXPECT_LE(reads.largest, kStartBytes);
    }
    EXPECT_EQ(TimFile((dir_ / "b.bin").string()).layout().error,
              "not a TIM image: the first byte is not 0x10");
    EXPECT_EQ(TimFile((dir_ / "missing").string()).openError(), ENOENT);
}

// The file is cut short after its headers were read, or a read fails: the reason, and no PNG.
TEST_F(TimFileTest, RowsThatCanNotBeReadLeaveNoPng)
{
    // 600-byte rows: three pieces of rows after the headers' two reads and the colour table's.
    const Bytes tim = timgen::makeTim({8, 300, 1000, 1, true, 9});
    const fs::path timPath = dir_ / "image.tim";
    test::writeFile(timPath, tim);
    const std::string png = (dir_ / "image.png").string();
    for (const int failing : {3, 5}) {  // the colour table, or a piece of rows after the first
        WatchedReads reads;
        reads.failing = failing;
        TimFile file(timPath.string(), reads);
        const PngOutcome outcome = writeTimPng(file, 0, png);
        EXPECT_EQ(outcome.status, PngStatus::CannotRead);
        EXPECT_EQ(describe(outcome), "can't read the image: Input/output error");
        EXPECT_FALSE(fs::exists(png));
    }
    TimFile file(timPath.string());
    fs::resize_file(timPath, tim.size() / 2);
    const PngOutcome outcome = writeTimPng(file, 0, png);
    EXPECT_EQ(outcome.status, PngStatus::CannotRead);
    EXPECT_EQ(describe(outcome), "can't read the image: the file ends before its last row");
    EXPECT_EQ(test::listNames(dir_), std::vector<std::string>{"image.tim"});
}

} // namespace
} // namespace rastek::decode
