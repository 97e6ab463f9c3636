// A sparse input of more than 4 GiB with images beyond the 4 GiB offset: the real program finds
// them at their offsets and copies them whole, with no more memory than for a small file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

#include "test_support.hpp"
#include "tests/cli/process_runner.hpp"

namespace rastek::test {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

struct Placed {
    std::uint64_t offset;
    Bytes image;
};

// Writes the images at their offsets into a sparse file of `size` bytes.
void writeSparse(const char* path, std::uint64_t size, const std::vector<Placed>& placed)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    for (const Placed& p : placed)
        ASSERT_EQ(::pwrite(fd, p.image.data(), p.image.size(), off_t(p.offset)),
                  ssize_t(p.image.size()));
    ::close(fd);
}

std::string listing(const char* path, const std::vector<Placed>& placed)
{
    std::string lines;
    for (const Placed& p : placed)
        lines += std::string(path) + '\t' + std::to_string(p.offset) + '\t' +
                 std::to_string(p.image.size()) + '\t' + std::to_string(p.image[4]) + "\t\n";  // no disc file
    return lines;
}

ProcessResult run(const std::vector<std::string>& arguments)
{
    return runProcess(RASTEK_BINARY, arguments, ".", {}, 0, kCanMeasureMemory);
}

TEST(LargeInput, ImagesBeyondFourGiBAreFoundWithTheMemoryOfASmallFile)
{
    ScratchDir scratch;
    const std::vector<Placed> placed = {
        {1000, timgen::makeTim({.mode = 8, .width = 8, .height = 8, .seed = 1})},
        {4 * kGiB - 100, timgen::makeTim({.mode = 2, .width = 64, .height = 64, .seed = 2})},
        {4 * kGiB + 10'007, timgen::makeTim({.mode = 9, .width = 32, .height = 32, .seed = 3})},
        {4 * kGiB + 1'048'314 * 3 - 5, timgen::makeTim({.mode = 3, .width = 30, .height = 20, .seed = 4})},
        {4 * kGiB + 512 * 1024 * 1024, timgen::makeTim({.mode = 2, .width = 1024, .height = 1024, .seed = 5})},
    };
    const std::uint64_t size = 4 * kGiB + 515 * 1024 * 1024;
    writeSparse("large.bin", size, placed);
    // A small file of a few blocks, with its images at the same places within them.
    std::vector<Placed> smallPlaced;
    for (const Placed& p : placed) smallPlaced.push_back({p.offset % (2 * 1'048'314), p.image});
    smallPlaced.resize(3);
    writeSparse("small.bin", 4 * 1024 * 1024, smallPlaced);

    const auto small = run({"-q", "--list", "small.bin"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    const auto listed = run({"-q", "--list", "large.bin"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, listing("large.bin", placed));

    const auto extracted = run({"-q", "-o", "../out", "large.bin"});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    const std::vector<std::string> names = listNames(scratch.out());
    ASSERT_EQ(names.size(), placed.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(readFile(scratch.out() / names[i]) == placed[i].image) << names[i];

    if (!kCanMeasureMemory) return;
    // The block and the program itself; nothing grows with the file.
    std::cout << "peak memory: " << small.peakMemoryKiB << " KiB listing a 4 MiB file, "
              << listed.peakMemoryKiB << " KiB listing " << size << " bytes, "
              << extracted.peakMemoryKiB << " KiB extracting from it\n";
    EXPECT_LE(listed.peakMemoryKiB, small.peakMemoryKiB + 256);
    EXPECT_LE(extracted.peakMemoryKiB, small.peakMemoryKiB + 1024);
}

std::uint32_t readBe32(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// One image of 64 MiB of pixels (4-bit, 32,768 x 4,096, holes but for a few rows): its PNG file
// is written from the image's file a piece at a time, beside the search, with the memory of a
// small image.
TEST(LargeInput, AHugeImagesPngCostsNoMoreMemoryThanASmallOnes)
{
    ScratchDir scratch;
    Bytes header = timgen::makeTim({.mode = 8, .width = 4, .height = 1, .tables = 1, .seed = 6});
    const std::size_t pixelBlock = timgen::pixelBlockOffset(header);
    header.resize(pixelBlock + 12);
    const std::uint16_t width = 8192, height = 4096;
    const std::uint64_t pixels = 2ull * width * height;
    timgen::putLe32(header, pixelBlock, std::uint32_t(12 + pixels));
    timgen::putLe16(header, pixelBlock + 8, width);
    timgen::putLe16(header, pixelBlock + 10, height);
    const Bytes rows = timgen::randomBytes(3 * 2 * width, 7);
    writeSparse("huge.bin", 100 + header.size() + pixels + 100,
                {{100, header}, {100 + header.size() + pixels / 2, rows}});
    writeSparse("small.bin", 1024 * 1024, {{100, timgen::makeTim({.mode = 8, .width = 64, .height = 64, .seed = 8})}});

    const auto small = run({"-q", "--png", "-o", "../out", "small.bin"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    std::filesystem::remove_all(scratch.out());
    std::filesystem::create_directory(scratch.out());
    const auto huge = run({"-q", "--png", "-o", "../out", "huge.bin"});
    ASSERT_EQ(huge.exitCode, 0) << huge.err;
    EXPECT_EQ(listNames(scratch.out()), (std::vector<std::string>{"Save0001.PNG", "Save0001.TIM"}));
    EXPECT_EQ(std::filesystem::file_size(scratch.out() / "Save0001.TIM"), header.size() + pixels);
    const Bytes png = readFile(scratch.out() / "Save0001.PNG");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(readBe32(png, 16), 4u * width);  // IHDR
    EXPECT_EQ(readBe32(png, 20), height);
    EXPECT_TRUE(std::equal(png.end() - 8, png.end(), Bytes{'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}.begin()));

    if (!kCanMeasureMemory) return;
    std::cout << "peak memory with --png: " << small.peakMemoryKiB << " KiB for an image of 8 KiB, "
              << huge.peakMemoryKiB << " KiB for " << pixels << " bytes of pixels\n";
    EXPECT_LE(huge.peakMemoryKiB, small.peakMemoryKiB + 2048);
}

} // namespace
} // namespace rastek::test
