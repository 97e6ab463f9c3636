// The PNG reader on every kind of file an editor may save, written here through libpng, and on
// damaged and hostile files.
#include <gtest/gtest.h>

#include <random>

#include "decode/png_reader.hpp"
#include "tests/decode/png_kinds.hpp"
#include "tests/engine/test_support.hpp"
#include "tests/support/temp_directory.hpp"

namespace rastek::decode {
namespace {

namespace fs = std::filesystem;
using test::PngKind;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 7;  // odd, so that packed rows end inside a byte
constexpr std::uint32_t kHeight = 5;

// A picture each kind holds exactly: grey kinds get grey pixels (of 4 levels for 2 bits, with
// the transparent grey 0 for tRNS), kinds without alpha opaque ones, palettes a few colours.
Bytes pictureFor(PngKind kind, std::uint32_t width = kWidth, std::uint32_t height = kHeight)
{
    std::mt19937 random(unsigned(kind) + 1);
    const bool grey = kind == PngKind::Grey8 || kind == PngKind::GreyAlpha16 ||
                      kind == PngKind::Grey2 || kind == PngKind::GreyTrns8;
    const bool alpha = kind == PngKind::Rgba8 || kind == PngKind::Rgba16 ||
                       kind == PngKind::Rgba8Interlaced || kind == PngKind::GreyAlpha16 ||
                       kind == PngKind::Palette8 || kind == PngKind::Palette4;
    const bool few = kind == PngKind::Palette4 || kind == PngKind::Grey2;
    const std::uint8_t levels[] = {0, 85, 170, 255};
    Bytes rgba;
    for (std::uint32_t i = 0; i < width * height; ++i) {
        std::uint8_t r = std::uint8_t(random()), g = std::uint8_t(random()),
                     b = std::uint8_t(random()), a = alpha ? std::uint8_t(random()) : 255;
        if (few) r = levels[random() % 4], g = levels[random() % 2], b = 0, a = alpha ? levels[random() % 2 * 3] : 255;
        if (grey) g = b = r;
        if (kind == PngKind::GreyTrns8) a = r == 0 ? 0 : 255;
        rgba.insert(rgba.end(), {r, g, b, a});
    }
    return rgba;
}

class PngReaderTest : public ::testing::Test {
protected:
    test::TempDirectory scratch_{"rastek-png-read"};
    fs::path file(const std::string& name) const { return scratch_.path() / name; }
};

TEST_F(PngReaderTest, ReadsEveryKindAsItsPixels)
{
    for (int k = 0; k <= int(PngKind::Palette4); ++k) {
        const auto kind = PngKind(k);
        SCOPED_TRACE(test::nameOf(kind));
        const Bytes rgba = pictureFor(kind);
        const fs::path path = file(test::nameOf(kind) + ".png");
        ASSERT_TRUE(test::writePngAs(path, kWidth, kHeight, rgba, kind));
        const PngReadResult read = readPngFile(path, kWidth, kHeight);
        ASSERT_TRUE(read.picture) << read.error;
        EXPECT_TRUE(read.picture->rgba == rgba);
        const bool palette = kind == PngKind::Palette8 || kind == PngKind::Palette4;
        EXPECT_EQ(read.picture->indices.size(), palette ? kWidth * kHeight : 0u);
        EXPECT_EQ(read.picture->palette.empty(), !palette);
    }
}

TEST_F(PngReaderTest, InterlacedPicturesOfEverySmallSize)
{
    for (std::uint32_t width = 1; width <= 9; ++width)
        for (std::uint32_t height = 1; height <= 9; ++height) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            const Bytes rgba = timgen::randomBytes(std::size_t(width) * height * 4, width * height);
            ASSERT_TRUE(test::writePngAs(file("i.png"), width, height, rgba, PngKind::Rgba8Interlaced));
            const PngReadResult read = readPngFile(file("i.png"), width, height);
            ASSERT_TRUE(read.picture) << read.error;
            EXPECT_TRUE(read.picture->rgba == rgba);
        }
}

// The rows one at a time, interlaced pictures a band of every height at a time (one row, a few,
// all), give the picture that the whole reading gives; a damaged file fails at the same row.
TEST_F(PngReaderTest, RowsInBandsAreThePicture)
{
    constexpr std::uint32_t width = 13, height = 11;
    for (int k = 0; k <= int(PngKind::Palette4); ++k) {
        const auto kind = PngKind(k);
        ASSERT_TRUE(test::writePngAs(file("rows.png"), width, height, pictureFor(kind, width, height), kind));
        const PngReadResult whole = readPngFile(file("rows.png"), width, height);
        ASSERT_TRUE(whole.picture) << whole.error;
        for (const std::size_t band : {std::size_t(1), std::size_t(3 * width * 4), kPngBandBytes}) {
            SCOPED_TRACE(test::nameOf(kind) + ", bands of " + std::to_string(band) + " bytes");
            PngRows rows(file("rows.png").string(), width, height, band);
            ASSERT_EQ(rows.error(), "");
            EXPECT_EQ(rows.palette(), whole.picture->palette);
            for (std::uint32_t y = 0; y < height; ++y) {
                const std::uint8_t *row = nullptr, *indices = nullptr;
                ASSERT_TRUE(rows.next(row, indices)) << rows.error();
                EXPECT_TRUE(std::equal(row, row + width * 4, whole.picture->rgba.begin() + y * width * 4)) << y;
                if (!whole.picture->indices.empty()) {
                    ASSERT_TRUE(indices);
                    EXPECT_TRUE(std::equal(indices, indices + width, whole.picture->indices.begin() + y * width));
                }
            }
            const std::uint8_t *row = nullptr, *indices = nullptr;
            EXPECT_FALSE(rows.next(row, indices));
        }
    }
    const Bytes noise = timgen::randomBytes(std::size_t(width) * height * 4, 99);
    ASSERT_TRUE(test::writePngAs(file("cut.png"), width, height, noise, PngKind::Rgba8Interlaced));
    const Bytes bytes = test::readFile(file("cut.png"));
    const Bytes cut(bytes.begin(), bytes.end() - 200);
    PngRows rows(cut, width, height, 1);
    const std::uint8_t *row = nullptr, *indices = nullptr;
    while (rows.next(row, indices)) {
    }
    EXPECT_EQ(rows.error(), readPngBytes(cut, width, height).error);
}

TEST_F(PngReaderTest, PaletteIndicesAndColoursAsWritten)
{
    const Bytes rgba = {10, 20, 30, 255, 0, 0, 0, 0, 10, 20, 30, 255, 1, 2, 3, 128};
    ASSERT_TRUE(test::writePngAs(file("p.png"), 4, 1, rgba, PngKind::Palette4));
    const PngReadResult read = readPngFile(file("p.png"), 4, 1);
    ASSERT_TRUE(read.picture) << read.error;
    EXPECT_EQ(read.picture->indices, Bytes({0, 1, 0, 2}));
    EXPECT_EQ(read.picture->palette,
              (std::vector<Rgba>{{10, 20, 30, 255}, {0, 0, 0, 0}, {1, 2, 3, 128}}));
}

// Bytes of a small valid PNG to damage: 4 x 4 RGBA, noise, so that it takes a few hundred bytes.
Bytes validPng(const fs::path& path)
{
    const Bytes noise = timgen::randomBytes(4 * 4 * 4, 3);
    EXPECT_TRUE(test::writePngAs(path, 4, 4, noise, PngKind::Rgba8));
    return test::readFile(path);
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An IDAT chunk of 4 x 4 RGBA rows (filter byte 0, every byte 0x7F) followed by `extra` bytes
// of zeros in the same compressed stream.
Bytes rgbaRows(std::size_t extra)
{
    Bytes raw;
    for (int y = 0; y < 4; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), 16, 0x7F);
    }
    raw.resize(raw.size() + extra);
    return test::pngChunk("IDAT", test::deflated(raw));
}

TEST_F(PngReaderTest, RefusesDamagedFilesWithAReason)
{
    const Bytes valid = validPng(file("valid.png"));
    ASSERT_GT(valid.size(), 100u);
    Bytes badCrc = valid;
    badCrc[valid.size() - 12 - 1] ^= 0xFF;  // the IDAT chunk's CRC, before IEND's 12 bytes
    Bytes rows(4 * (1 + 16), 0);
    Bytes badStream = test::deflated(rows);
    badStream[badStream.size() - 1] ^= 0xFF;  // the stream's own checksum, under a right CRC
    const Bytes badData = concat({test::pngHeader(4, 4, 8, 6), test::pngChunk("IDAT", badStream),
                                  test::pngChunk("IEND", {})});
    Bytes badIndex = concat({test::pngHeader(2, 1, 8, 3), test::pngChunk("PLTE", {1, 2, 3}),
                             test::pngChunk("IDAT", test::deflated({0, 0, 1})),
                             test::pngChunk("IEND", {})});
    struct Case { const char* name; Bytes bytes; std::uint32_t width, height; const char* error; };
    const Case cases[] = {
        {"empty", {}, 4, 4, "not a PNG file"},
        {"not a PNG", Bytes(valid.begin() + 1, valid.end()), 4, 4, "not a PNG file"},
        {"cut in its pixels", Bytes(valid.begin(), valid.end() - 40), 4, 4,
         "damaged PNG: the file ends too early"},
        {"cut in its header", Bytes(valid.begin(), valid.begin() + 20), 4, 4,
         "damaged PNG: the file ends too early"},
        {"a wrong CRC", badCrc, 4, 4, "damaged PNG: IDAT: CRC error"},
        {"damaged compressed data", badData, 4, 4, "damaged PNG: its pixels stop short (IDAT: IDAT: ADLER32 checksum mismatch)"},
        {"another size", valid, 5, 4, "another size: the PNG is 4 x 4 pixels, the image 5 x 4"},
        // Read from the header alone; libpng's own limit is the image's size too.
        {"a huge size", concat({test::pngHeader(0x7FFFFFFF, 0x7FFFFFFF, 16, 6), rgbaRows(0)}), 4, 4,
         "another size: the PNG is 2147483647 x 2147483647 pixels, the image 4 x 4"},
        {"an index past its palette", badIndex, 2, 1,
         "damaged PNG: the pixel at (1, 0) has colour 1 of a palette of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(file("case.png"), c.bytes);
        for (const PngReadResult& read : {readPngFile(file("case.png"), c.width, c.height),
                                          readPngBytes(c.bytes, c.width, c.height)}) {
            EXPECT_FALSE(read.picture);
            EXPECT_EQ(read.error, c.error);
        }
    }
    EXPECT_EQ(readPngFile(file("missing.png"), 4, 4).error,
              "can't open the PNG file: No such file or directory");
}

TEST_F(PngReaderTest, ShortImageDataIsDamage)
{
    Bytes raw(2 * (1 + 16), 0);  // two of the four rows
    const Bytes png = concat({test::pngHeader(4, 4, 8, 6), test::pngChunk("IDAT", test::deflated(raw)),
                              test::pngChunk("IEND", {})});
    const PngReadResult read = readPngBytes(png, 4, 4);
    EXPECT_FALSE(read.picture);
    EXPECT_EQ(read.error.rfind("damaged PNG: ", 0), 0u) << read.error;
}

// Compressed data past the last row is never inflated, and metadata is passed over unread:
// 16 MiB of zeros hidden behind a few kilobytes cost nothing (bench/ times a larger one).
TEST_F(PngReaderTest, DecompressionBombsAreNotInflated)
{
    const Bytes zeros(16 << 20, 0);
    const Bytes bombText = concat({Bytes{'k', 0, 0}, test::deflated(zeros)});
    const Bytes end = test::pngChunk("IEND", {});
    const Bytes bombs[] = {
        concat({test::pngHeader(4, 4, 8, 6), rgbaRows(zeros.size()), end}),
        concat({test::pngHeader(4, 4, 8, 6), test::pngChunk("zTXt", bombText),
                test::pngChunk("iCCP", bombText), rgbaRows(0), end}),
    };
    for (const Bytes& bomb : bombs) {
        ASSERT_LT(bomb.size(), 50'000u);
        const PngReadResult read = readPngBytes(bomb, 4, 4);
        ASSERT_TRUE(read.picture) << read.error;
        EXPECT_EQ(read.picture->rgba, Bytes(64, 0x7F));
    }
}

} // namespace
} // namespace rastek::decode
