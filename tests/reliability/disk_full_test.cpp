// The real program under a file size limit (ulimit -f, SIGXFSZ ignored) from one block of 1024
// bytes up to more than its largest image: every write that fails ends the run with 254 and the
// message, and leaves nothing but whole images under output names; with --png, whose files are
// written on other threads, nothing but whole images and whole PNG files.
#include <gtest/gtest.h>

#include <iostream>

#include "decode/tim_decoder.hpp"
#include "test_support.hpp"
#include "tests/cli/process_runner.hpp"
#include "tests/support/pictures.hpp"

namespace rastek::test {
namespace {

TEST(DiskFull, EveryLimitGives254AndOnlyWholeImages)
{
    ScratchDir scratch;
    // 576, 2,144, 9,780 and 20,520 bytes: the limits fall before, inside and after each.
    const std::vector<Bytes> images = {
        timgen::makeTim({.mode = 8, .width = 16, .height = 16, .seed = 1}),
        timgen::makeTim({.mode = 9, .width = 40, .height = 20, .seed = 2}),
        timgen::makeTim({.mode = 2, .width = 40, .height = 122, .seed = 3}),
        timgen::makeTim({.mode = 3, .width = 41, .height = 250, .seed = 4}),
    };
    Bytes file;
    for (const Bytes& image : images) file.insert(file.end(), image.begin(), image.end());
    writeFile("in.bin", file);
    std::size_t largest = 0;
    for (const Bytes& image : images) largest = std::max(largest, image.size());

    int runs = 0;
    for (long blocks = 1; blocks <= long(largest / 1024) + 1; ++blocks) {
        const std::string context = "ulimit -f " + std::to_string(blocks);
        std::filesystem::remove_all(scratch.out());
        std::filesystem::create_directory(scratch.out());
        const auto result = runProcess(RASTEK_BINARY, {"-q", "-o", "../out", "in.bin"}, ".", {},
                                       blocks * 1024);
        ++runs;
        // The images go out in file order until the first that does not fit.
        std::size_t fitting = 0;
        while (fitting < images.size() && images[fitting].size() <= std::size_t(blocks) * 1024)
            ++fitting;
        if (fitting < images.size()) {
            EXPECT_EQ(result.exitCode, 254) << context;
            EXPECT_NE(result.err.find(kMessageCannotWrite), std::string::npos)
                << context << ": " << result.err;
        } else {
            EXPECT_EQ(result.exitCode, 0) << context << ": " << result.err;
        }
        const std::vector<std::string> names = listNames(scratch.out());
        ASSERT_EQ(names.size(), fitting) << context;
        for (std::size_t i = 0; i < fitting; ++i) {
            EXPECT_EQ(names[i], "Save000" + std::to_string(i + 1) + ".TIM") << context;
            EXPECT_TRUE(readFile(scratch.out() / names[i]) == images[i]) << context << " " << names[i];
        }
    }
    std::cout << "disk full: " << runs << " runs of rastek, largest image " << largest << " bytes\n";
}

// Twelve images whose PNG files are larger than their TIM files for the most part (random 16-bit
// pixels): the limit falls inside a PNG file before it falls inside the image.
TEST(DiskFull, PngFilesWrittenBesideTheSearchAreWholeOrAbsent)
{
    ScratchDir scratch;
    std::vector<Bytes> images;
    Bytes file;
    for (std::uint32_t i = 0; i < 12; ++i) {
        images.push_back(i % 3 == 2 ? timgen::makeTim({.mode = 8, .width = 16, .height = 16, .seed = i})
                                    : timgen::makeTim({.mode = 2, .width = std::uint16_t(20 + 10 * i), .height = 40, .seed = i}));
        file.insert(file.end(), images.back().begin(), images.back().end());
    }
    writeFile("in.bin", file);

    int runs = 0, failures = 0;
    for (long blocks = 1; blocks <= 40; ++blocks) {
        const std::string context = "ulimit -f " + std::to_string(blocks);
        std::filesystem::remove_all(scratch.out());
        std::filesystem::create_directory(scratch.out());
        const auto result = runProcess(RASTEK_BINARY, {"-q", "--png", "-o", "../out", "in.bin"}, ".", {},
                                       blocks * 1024);
        ++runs;
        const std::vector<std::string> names = listNames(scratch.out());
        std::size_t pngs = 0;
        for (const std::string& name : names) {
            // Save0001.TIM, Save0001.PNG, ...: nothing else, no temporary file.
            ASSERT_TRUE(name.size() == 12 && name.starts_with("Save")) << context << ": " << name;
            const std::size_t index = std::stoul(name.substr(4, 4)) - 1;
            ASSERT_LT(index, images.size()) << context << ": " << name;
            if (name.ends_with(".TIM")) {
                EXPECT_TRUE(readFile(scratch.out() / name) == images[index]) << context << " " << name;
            } else {
                ++pngs;
                EXPECT_EQ(pngPixels(scratch.out() / name), decode::decodeTim(images[index], 0).picture->rgba)
                    << context << " " << name;
            }
        }
        if (result.exitCode == 0) {
            EXPECT_EQ(names.size(), 2 * images.size()) << context;
            continue;
        }
        ++failures;
        EXPECT_EQ(result.exitCode, 254) << context << ": " << result.err;
        EXPECT_NE(result.err.find(kMessageCannotWrite), std::string::npos) << context << ": " << result.err;
        EXPECT_LT(pngs, images.size()) << context;
    }
    EXPECT_GT(failures, 10);
    EXPECT_LT(failures, runs);
}

} // namespace
} // namespace rastek::test
