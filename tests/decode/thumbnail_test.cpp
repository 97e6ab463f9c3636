// Thumbnails read from TIM files: an image that fits the square keeps its own pixels, a larger
// one takes, for each of its pixels, the image's pixel nearest to that pixel's centre; the reads
// stay small whatever the image's size; a file that is no whole image gives the reason the
// preview gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "decode/thumbnail.hpp"
#include "decode/tim_file.hpp"
#include "tests/decode/watched_reads.hpp"
#include "tests/engine/test_support.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::decode {
namespace {

namespace fs = std::filesystem;
using timgen::Bytes;

// Looks a thumbnail's colour up whichever way it is stored: with a palette, pixels holds one index
// a pixel; without one, four RGBA bytes a pixel. Both forms come out as an Rgba, so the sampling
// checks can compare them directly with the decoded picture.
Rgba pixelOf(const Thumbnail& thumbnail, std::uint32_t x, std::uint32_t y)
{
    const std::size_t at = std::size_t(y) * thumbnail.width + x;
    if (!thumbnail.palette.empty()) return thumbnail.palette.at(thumbnail.pixels.at(at));
    Rgba colour;
    // The pixel number becomes a byte offset here: in a thumbnail 64 wide, pixel (5, 7) is number
    // 453 and starts at byte 1812.
    std::copy_n(thumbnail.pixels.begin() + std::ptrdiff_t(4 * at), 4, colour.begin());
    return colour;
}

// The same lookup in a full decode, which has four bytes a pixel whatever the image's mode. The
// copy has no bounds check, so x and y must lie inside the picture.
Rgba pixelOf(const Picture& picture, std::uint32_t x, std::uint32_t y)
{
    Rgba colour;
    std::copy_n(picture.rgba.begin() + std::ptrdiff_t(4 * (std::size_t(y) * picture.width + x)), 4, colour.begin());
    return colour;
}

class ThumbnailTest : public ::testing::Test {
protected:
    test::TempDirectory scratch_{"rastek-thumbnail"};
    // Built from scratch_, so it has to stay declared after it.
    const fs::path path_ = scratch_.path() / "image.tim";

    // Each call overwrites the one file at path_ and leaves it there, so a test can open the same
    // bytes again afterwards.
    ThumbnailResult thumbnailOf(const Bytes& tim, std::uint32_t square)
    {
        test::writeFile(path_, tim);
        TimFile file(path_.string());
        return readThumbnail(file, square);
    }

    // Every pixel of the thumbnail is the image's pixel nearest to its centre.
    void expectSampled(const Bytes& tim, std::uint32_t square)
    {
        const PictureResult decoded = decodeTim(tim, 0);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(decoded.picture) << decoded.error;
        const Picture& picture = *decoded.picture;
        const ThumbnailResult result = thumbnailOf(tim, square);
        ASSERT_TRUE(result.thumbnail);
        const Thumbnail& thumbnail = *result.thumbnail;
        EXPECT_LE(std::max(thumbnail.width, thumbnail.height), square);
        // One side over the square is enough to count as reduced, even when the other side fits.
        EXPECT_EQ(thumbnail.reduced, picture.width > square || picture.height > square);
        if (!thumbnail.reduced) {
            EXPECT_EQ(thumbnail.width, picture.width);
            EXPECT_EQ(thumbnail.height, picture.height);
        }
        // Each axis has its own ratio because the fitted sides are whole numbers: 65 x 64 in a
        // square of 64 becomes 64 x 63, so across is 65/64 and down is 64/63.
        const double across = double(picture.width) / thumbnail.width, down = double(picture.height) / thumbnail.height;
        for (std::uint32_t y = 0; y < thumbnail.height; ++y)
            for (std::uint32_t x = 0; x < thumbnail.width; ++x) {
                // The centre of pixel x lies at x + 0.5. With 65 columns reduced to 64, the last
                // one gives 63.5 * 65/64 = 64.49, so column 64, still inside the image. Unreduced,
                // the ratio is 1 and x maps to itself.
                const auto sourceX = std::uint32_t(std::floor((x + 0.5) * across));
                const auto sourceY = std::uint32_t(std::floor((y + 0.5) * down));
                ASSERT_EQ(pixelOf(thumbnail, x, y), pixelOf(picture, sourceX, sourceY)) << x << ", " << y;
            }
    }
};

TEST(FittedSizeTest, KeepsTheShapeWithinTheSquare)
{
    struct Case {
        std::uint32_t width, height, square, fittedWidth, fittedHeight;
    };
    // The longer side takes the square's length and the other shrinks in proportion: 300 x 20 in
    // 256 gives 20 * 256 / 300 = 17.07, so 17. A side never falls to 0: 8 * 64 / 262140 is far
    // below 1 and still gives 1.
    for (const Case& c : {Case{16, 16, 64, 16, 16}, Case{64, 64, 64, 64, 64}, Case{65, 64, 64, 64, 63},
                          Case{256, 128, 64, 64, 32}, Case{4096, 512, 128, 128, 16},
                          Case{1, 1000, 64, 1, 64}, Case{300, 20, 256, 256, 17}, Case{262140, 8, 64, 64, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in " + std::to_string(c.square));
        EXPECT_EQ(fittedSize(c.width, c.height, c.square), std::pair(c.fittedWidth, c.fittedHeight));
    }
}

TEST_F(ThumbnailTest, TakesThePixelNearestToEachCentre)
{
    // A reduction by whole steps takes the pixel right of and below each block's middle.
    const Bytes exact = timgen::makeTim({2, 256, 128, 1, true, 11});
    expectSampled(exact, 64);
    const Picture picture = *decodeTim(exact).picture;
    const Thumbnail thumbnail = *thumbnailOf(exact, 64).thumbnail;
    // Checked with fixed numbers, apart from the helper's floating point: 256 x 128 becomes 64 x
    // 32, a step of 4, so pixel (5, 7) comes from (22, 30).
    EXPECT_EQ(pixelOf(thumbnail, 5, 7), pixelOf(picture, 4 * 5 + 2, 4 * 7 + 2));

    struct Case { timgen::TimSpec spec; std::uint32_t square; };
    // Widths in a spec are 16-bit units, not pixels: 1024 is 4096 pixels in mode 8, 960 is 640 in
    // mode 3, and 3 is 6 in mode 9. The first case fits its square; the last is so narrow that its
    // thumbnail is one pixel wide.
    for (const Case& c : {Case{{8, 4, 4, 3, true, 1}, 64}, Case{{9, 128, 100, 1, true, 2}, 64},
                          Case{{2, 1024, 512, 1, true, 3}, 128}, Case{{3, 960, 480, 1, true, 4}, 256},
                          Case{{8, 1024, 512, 1, true, 5}, 256}, Case{{9, 3, 700, 2, true, 6}, 96}}) {
        SCOPED_TRACE(int(c.spec.mode));
        SCOPED_TRACE(c.spec.width);
        expectSampled(timgen::makeTim(c.spec), c.square);
    }
    const fs::path real = RASTEK_REAL_TIM_DIR;
    // The generated cases have already run by now, so a skip leaves out the real images only.
    if (!fs::is_directory(real)) GTEST_SKIP() << "no real images at " << real;
    for (const auto& entry : fs::directory_iterator(real))
        for (const std::uint32_t square : {64u, 256u}) {
            SCOPED_TRACE(entry.path().filename().string() + " in " + std::to_string(square));
            expectSampled(test::readFile(entry.path()), square);
        }
}

// The largest image drawn, 4096 x 512 pixels, is read a piece of rows at a time.
TEST_F(ThumbnailTest, ReadsTheLargestImageInPieces)
{
    test::writeFile(path_, timgen::makeTim({8, 1024, 512, 1, true, 7}));
    // Declared before the file that reads through it, so that it outlives that file.
    WatchedReads reads;
    TimFile file(path_.string(), reads);
    const ThumbnailResult result = readThumbnail(file, 128);
    ASSERT_TRUE(result.thumbnail);
    EXPECT_EQ(result.thumbnail->width, 128u);
    EXPECT_EQ(result.thumbnail->height, 16u);
    // The pixel rows alone take 2048 * 512 bytes, 1 MiB, so reading them all at once would exceed
    // this limit four times over.
    EXPECT_LE(reads.largest, 256u * 1024);
}

// The reasons as kinds with their values: the window words them as the preview does.
TEST_F(ThumbnailTest, FilesThatAreNoWholeImageSayWhy)
{
    using Kind = NotShown::Kind;
    const Bytes good = timgen::makeTim({9, 16, 16, 1, true, 8});
    Bytes cut = good;
    // Takes the end off the last pixel row; the headers and the colour table stay whole.
    cut.resize(good.size() - 10);
    struct Case { const char* what; Bytes tim; Kind kind; DecodeWhy why; };
    // Forty bytes are more than the 20 of a header, so the first case is refused for its first
    // byte, not its length. In the last, 1025 units make 4100 pixels, just past the 4096 that can
    // be drawn.
    for (const Case& c : {Case{"no image", Bytes(40, 0x11), Kind::NoImage, DecodeWhy::NotTim},
                          Case{"cut short", cut, Kind::NoImage, DecodeWhy::CutShort},
                          Case{"larger than the video memory", timgen::makeTim({8, 1025, 512, 1, true, 9}),
                               Kind::TooLarge, DecodeWhy::None}}) {
        SCOPED_TRACE(c.what);
        const ThumbnailResult result = thumbnailOf(c.tim, 64);
        EXPECT_FALSE(result.thumbnail);
        EXPECT_EQ(result.notShown.kind, c.kind);
        EXPECT_EQ(result.notShown.why.kind, c.why);
        // Opens the file thumbnailOf has just left at path_; asking for the reason alone must
        // agree with trying to read a thumbnail.
        const NotShown fromHeaders = whyNotShown(TimFile(path_.string()));
        EXPECT_EQ(fromHeaders.kind, c.kind);
        EXPECT_EQ(fromHeaders.why.kind, c.why);
    }
    EXPECT_EQ(thumbnailOf(timgen::makeTim({8, 1025, 512, 1, true, 9}), 64).notShown.width, 4100u);
    const NotShown missing = whyNotShown(TimFile((scratch_.path() / "missing.tim").string()));
    EXPECT_EQ(missing.kind, Kind::CannotOpen);
    EXPECT_EQ(missing.error, ENOENT);

    // Its rows gone after its headers were read.
    test::writeFile(path_, good);
    // Must be opened before the file shrinks: opened afterwards, it would be reported as an image
    // cut short, not as one that cannot be read.
    TimFile file(path_.string());
    // 100 bytes end inside the colour table, which runs from byte 20 to 532, so no pixel row is
    // left.
    fs::resize_file(path_, 100);
    const ThumbnailResult result = readThumbnail(file, 64);
    EXPECT_FALSE(result.thumbnail);
    EXPECT_EQ(result.notShown.kind, Kind::CannotRead);
    EXPECT_EQ(result.notShown.error, 0);  // the file ends before its last row
}

} // namespace
} // namespace rastek::decode
