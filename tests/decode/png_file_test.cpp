// PNG files written through libpng and read back through it; SHA-256 against known digests.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <png.h>

#include "decode/png_file.hpp"
#include "decode/sha256_digest.hpp"
#include "decode/tim_png.hpp"
#include "tests/engine/test_support.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::decode {
namespace {

namespace fs = std::filesystem;
using timgen::Bytes;

// A default ReadBack, 0 by 0 with no pixels, is what readPng returns on failure, so an unreadable
// file shows up as a size mismatch in the caller.
struct ReadBack {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

ReadBack readPng(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set after the begin call, which fills `image` with the file's own format, and before
    // PNG_IMAGE_SIZE, which works out the buffer size from it: 4 bytes a pixel here. libpng
    // converts to this format while reading.
    image.format = PNG_FORMAT_RGBA;
    ReadBack back{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, back.rgba.data(), 0, nullptr)) return {};
    return back;
}

class PngFileTest : public ::testing::Test {
protected:
    test::TempDirectory scratch_{"rastek-png"};
    // Bound to scratch_'s path, so it has to be declared after scratch_.
    const fs::path& dir_ = scratch_.path();
};

TEST_F(PngFileTest, ReadsBackAsTheDecodedPixels)
{
    const timgen::TimSpec specs[] = {{2, 5, 3, 1, true, 1}, {3, 6, 2, 1, true, 2},
                                     {8, 3, 4, 2, true, 3}, {9, 2, 5, 2, true, 4}};
    for (const timgen::TimSpec& spec : specs) {
        SCOPED_TRACE(int(spec.mode));
        const Bytes tim = timgen::makeTim(spec);
        // Index of the spec's last table. The decoder and the writer get the same one, or their
        // pixels could not be compared.
        const std::uint32_t table = spec.tables - 1;
        const PictureResult decoded = decodeTim(tim, table);
        // Fatal, because the lines below dereference the picture.
        ASSERT_TRUE(decoded.picture);
        const fs::path path = dir_ / ("mode" + std::to_string(spec.mode) + ".PNG");
        EXPECT_EQ(writeTimPng(tim, *decoded.layout, table, path).status, PngStatus::Written);
        const ReadBack back = readPng(path);
        EXPECT_EQ(back.width, decoded.picture->width);
        EXPECT_EQ(back.height, decoded.picture->height);
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print the pixel vectors.
        EXPECT_TRUE(back.rgba == decoded.picture->rgba);
    }
}

TEST_F(PngFileTest, NeverReplacesAFile)
{
    const fs::path path = dir_ / "taken.PNG";
    // The temporary stream closes at the end of this statement, so the four bytes are in the file
    // before writePng runs.
    std::ofstream(path) << "mine";
    const PngOutcome outcome =
        writePng(path, 1, 1, {}, [](std::uint32_t, std::uint8_t* rgba) { return rgba[3] = 255; });
    EXPECT_EQ(outcome.status, PngStatus::Exists);
    EXPECT_EQ(describe(outcome), "exists, not replaced");
    EXPECT_EQ(fs::file_size(path), 4u);
    // The listing also shows that no temporary file stays behind.
    EXPECT_EQ(test::listNames(dir_), std::vector<std::string>{"taken.PNG"});
}

// The k-th write of the file fails, for every k until a run makes fewer writes: each time the
// outcome says so and nothing is left in the directory.
class FailingWrites : public FileLayer {
public:
    explicit FailingWrites(int failing) : failing_(failing) {}
    ssize_t write(int fd, const void* data, std::size_t count) override
    {
        // Counts from 1 and includes the failing call. Writes after the k-th go through to the
        // real layer again.
        if (++writes == failing_) {
            errno = ENOSPC;
            return -1;
        }
        return FileLayer::write(fd, data, count);
    }
    int writes = 0;

private:
    int failing_;
};

TEST_F(PngFileTest, AFailedWriteLeavesNothing)
{
    // Noise does not compress: the file takes several writes.
    const Bytes noise = timgen::randomBytes(300 * 300 * 4, 7);
    // A row is 300 * 4 = 1200 bytes, so row 2 starts at byte 2400 of the noise.
    const RowSource rows = [&](std::uint32_t row, std::uint8_t* rgba) {
        std::copy_n(noise.begin() + std::ptrdiff_t(row) * 1200, 1200, rgba);
        return true;
    };
    // If the file takes 3 writes, k = 1, 2 and 3 fail and k = 4 succeeds and ends the loop. The
    // name can be reused each round only because a failed run leaves no file to be reported as
    // Exists.
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        FailingWrites files(k);
        const PngOutcome outcome = writePng(dir_ / "out.PNG", 300, 300, {}, rows, files);
        if (files.writes < k) {
            EXPECT_EQ(outcome.status, PngStatus::Written);
            // Ensures that at least a first and a second write were made to fail.
            EXPECT_GT(k, 2);
            break;
        }
        EXPECT_EQ(outcome.status, PngStatus::CannotWrite);
        EXPECT_EQ(describe(outcome), "can't write the file: No space left on device");
        EXPECT_TRUE(test::listNames(dir_).empty());
    }
}

TEST_F(PngFileTest, MissingDirectoryCannotCreate)
{
    const PngOutcome outcome = writePng(dir_ / "missing" / "a.PNG", 1, 1, {}, [](auto, auto) { return true; });
    EXPECT_EQ(outcome.status, PngStatus::CannotCreate);
    EXPECT_EQ(outcome.error, ENOENT);
}

TEST(PngName, FollowsTheTimName)
{
    struct Case { const char* tim; const char* suffix; const char* png; };
    // The suffix goes before the extension, and only an all-lowercase extension gives a lowercase
    // one. A dot in a directory name or at the start of the file name doesn't begin an extension,
    // so .PNG is appended there.
    for (const Case& c : {Case{"Save0001.TIM", "", "Save0001.PNG"},
                          Case{"dir/ball.tim", "", "dir/ball.png"},
                          Case{"a.Tim", "-c1", "a-c1.PNG"},
                          Case{"data.bin", "", "data.bin.PNG"},
                          Case{"dir.tim/x", "", "dir.tim/x.PNG"},
                          Case{".tim", "", ".tim.PNG"}}) {
        EXPECT_EQ(pngNameFor(c.tim, c.suffix), c.png) << c.tim;
    }
}

TEST(Sha256, KnownDigests)
{
    Sha256Digest digest;
    EXPECT_EQ(toHex(digest.finish()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The same object is used again after finish(), which must therefore start a new digest.
    // Splitting "abc" into 1 and 2 bytes checks that add() carries its state over between calls.
    const std::string abc = "abc";
    digest.add(reinterpret_cast<const std::uint8_t*>(abc.data()), 1);
    digest.add(reinterpret_cast<const std::uint8_t*>(abc.data()) + 1, 2);
    EXPECT_EQ(toHex(digest.finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace rastek::decode
