// The video memory on the command line (--vram) and colour tables given from a file for images
// without one of their own (--clut FILE.TIM[:ROW]): the real program on generated files.
#include <gtest/gtest.h>

#include "cli_fixture.hpp"
#include "decode/tim_decoder.hpp"
#include "tests/support/pictures.hpp"

namespace rastek::test {
namespace {

using timgen::makeTim;
using timgen::putLe16;

constexpr std::size_t kCanvasWidth = 4096;

// A 4-bit image without a colour table whose first row's texels are 0 1 2 3.
Bytes fourBitApart(std::uint16_t x, std::uint16_t y)
{
    Bytes image = makeTim({.mode = 0, .width = 1, .height = 2, .seed = 3, .x = x, .y = y});
    image[20] = 0x10;
    image[21] = 0x32;
    return image;
}

// A 4-bit image whose two tables are `first` and `second`, each one colour repeated.
Bytes twoTables(std::uint16_t first, std::uint16_t second)
{
    Bytes image = makeTim({.mode = 8, .width = 2, .height = 2, .tables = 2, .x = 100, .clutX = 0, .clutY = 480});
    for (int i = 0; i < 16; ++i) {
        putLe16(image, 20 + 2 * std::size_t(i), i == 0 ? 0 : first);
        putLe16(image, 52 + 2 * std::size_t(i), i == 0 ? 0 : second);
    }
    return image;
}

std::vector<std::uint8_t> canvasPixel(const std::vector<std::uint8_t>& canvas, std::size_t x, std::size_t y)
{
    const std::size_t at = (y * kCanvasWidth + x) * 4;
    return {canvas.begin() + std::ptrdiff_t(at), canvas.begin() + std::ptrdiff_t(at + 4)};
}

class VramCommandTest : public CliTest {};

// A directory's TIM files drawn where they go, the later on top, each texel at its resolution;
// what lies over what on standard output; an existing PNG never replaced.
TEST_F(VramCommandTest, DrawsADirectory)
{
    writeFile("dir/A.TIM", twoTables(0x001F, 0x03E0));
    writeFile("dir/B.tim", fourBitApart(100, 1));  // over A's pixels at (100, 0) to (101, 1)
    writeFile("dir/notes.txt", Bytes(20, 0x10));
    auto result = rastek({"--vram", "dir", "-o", "vram.png"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "B.tim\tpixels\tA.TIM\tpixels\n");
    EXPECT_NE(result.err.find("2 images drawn into vram.png (4096 x 512 pixels, 4 a 16-bit unit); 1 block lies over another"),
              std::string::npos) << result.err;
    const std::vector<std::uint8_t> canvas = pngPixels(dir_ / "vram.png");
    ASSERT_EQ(canvas.size(), kCanvasWidth * 512 * 4);
    // B's texels 0 1 2 3 in grey, one pixel each, at unit 100 of row 1.
    EXPECT_EQ(canvasPixel(canvas, 400, 1), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(canvasPixel(canvas, 403, 1), (std::vector<std::uint8_t>{51, 51, 51, 255}));
    // A's first table at (0, 480): colour 1 is red, four pixels a unit.
    EXPECT_EQ(canvasPixel(canvas, 4, 480), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(canvasPixel(canvas, 4, 481), (std::vector<std::uint8_t>{0, 255, 0, 255}));

    const Bytes before = readFile("vram.png");
    result = rastek({"--vram", "dir", "-o", "vram.png"});
    EXPECT_EQ(result.exitCode, 253);
    EXPECT_NE(result.err.find("vram.png: exists, not replaced"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("vram.png"), before);
}

// A file is searched with the search's switches, and nothing is written but the picture.
TEST_F(VramCommandTest, SearchesAFile)
{
    Bytes file = timgen::randomBytes(100, 1);
    timgen::place(file, file.size(), twoTables(0x001F, 0x03E0));
    timgen::place(file, file.size() + 7, fourBitApart(200, 0));
    writeFile("game.bin", file);
    auto result = rastek({"--vram", "game.bin", "-o", "plain.png", "-q"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(canvasPixel(pngPixels(dir_ / "plain.png"), 800, 0), (std::vector<std::uint8_t>{0x30, 0x30, 0x38, 255}));
    result = rastek({"--vram", "--without-clut", "game.bin", "-o", "apart.png", "-q"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(canvasPixel(pngPixels(dir_ / "apart.png"), 801, 0), (std::vector<std::uint8_t>{17, 17, 17, 255}));
    EXPECT_EQ(timFilesIn("."), (std::vector<std::string>{"apart.png", "game.bin", "plain.png"}));
}

// Table ROW of a TIM file for images without a table of their own: with --to-png and with --png;
// images with their own tables keep them.
TEST_F(VramCommandTest, TableFromAFile)
{
    writeFile("pal.tim", twoTables(0x001F, 0x03E0));
    writeFile("in/apart.tim", fourBitApart(0, 0));
    writeFile("in/own.TIM", twoTables(0x7C00, 0x7C00));
    auto result = rastek({"--to-png", "--clut", "pal.tim:1", "in/apart.tim", "in/own.TIM"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("pal.tim:1 holds 16 colours: 8-bit images"), std::string::npos) << result.err;
    const std::vector<std::uint8_t> apart = pngPixels(dir_ / "in/apart.png");
    ASSERT_FALSE(apart.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(apart.begin(), apart.begin() + 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 255, 0, 255}));
    EXPECT_EQ(pngPixels(dir_ / "in/own.PNG"), decode::decodeTim(readFile("in/own.TIM")).picture->rgba);

    Bytes file = timgen::randomBytes(64, 2);
    timgen::place(file, file.size(), fourBitApart(0, 0));
    writeFile("game.bin", file);
    fs::create_directory(dir_ / "out");
    result = rastek({"--without-clut", "--png", "--clut", "pal.tim", "-q", "-o", "out", "game.bin"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::uint8_t> found = pngPixels(dir_ / "out/Save0001.PNG");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(found.begin() + 4, found.begin() + 8), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

class VramUsageTest : public VramCommandTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(VramUsageTest, WrongUsageExitsWithTwo)
{
    writeFile("a.tim", fourBitApart(0, 0));
    writeFile("pal.tim", twoTables(0x001F, 0x03E0));
    const auto result = rastek(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir_ / "v.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VramUsageTest,
    ::testing::Values(UsageCase{"NoOutput", {"--vram", "a.tim"}, "--vram takes one FILE or DIR and -o FILE.png"},
                      UsageCase{"TwoInputs", {"--vram", "a.tim", "a.tim", "-o", "v.png"}, "--vram takes one FILE or DIR"},
                      UsageCase{"Missing", {"--vram", "none", "-o", "v.png"}, "none: no such file or directory"},
                      UsageCase{"WithPng", {"--vram", "--png", "a.tim", "-o", "v.png"}, "--vram takes no --png"},
                      UsageCase{"WithToPng", {"--vram", "--to-png", "a.tim", "-o", "v.png"}, "--to-png takes no --vram"},
                      UsageCase{"TableFileAlone", {"--clut", "pal.tim", "a.tim"}, "a table from a file requires --to-png or --png"},
                      UsageCase{"MissingRow", {"--to-png", "--clut", "pal.tim:2", "a.tim"},
                                "--clut pal.tim:2: colour table 2 does not exist: the image has 2 tables (0 to 1)"},
                      UsageCase{"NoTableThere", {"--to-png", "--clut", "a.tim", "a.tim"},
                                "--clut a.tim:0: no colour table: it is a 4-bit image"}),
    caseName<UsageCase>);

} // namespace
} // namespace rastek::test
