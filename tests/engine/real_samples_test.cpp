#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

using Names = std::vector<std::string>;

// Real images made by other tools, kept beside the repository.
class RealSamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::is_directory(dir_))
            GTEST_SKIP() << "no real TIM samples at " << dir_
                         << " (shared/samples/real-tim beside the repository)";
    }

    Bytes sample(const std::string& name) const
    {
        const Bytes bytes = readFile(dir_ / name);
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    }

    std::vector<Found> scan(const Bytes& file, ExtractFlags flags = 0)
    {
        writeFile("samples.bin", file);
        RecordingHost host;
        RecordingSink sink;
        std::int32_t total = 0;
        EXPECT_EQ(runEngine(host, {.inputPattern = "samples.bin", .flags = flags}, total, &sink),
                  RunResult::Done);
        return sink.images;
    }

    const fs::path dir_ = RASTEK_REAL_TIM_DIR;
    ScratchDir scratch_;
};

TEST_F(RealSamples, ComeOutOfFillerByteForByte)
{
    const Names names = {"ball16c.tim",     "bungirl.tim", "bunpattern.tim",
                         "lamelotl16c.tim", "font.tim",    "texture64.tim"};
    const std::size_t leads[] = {0, 1, 3, 1021};
    const std::size_t blockSizes[] = {1000, kBlockSize};
    for (std::size_t round = 0; round < std::size(leads); ++round) {
        // The samples one after the other in random bytes, with gaps that vary per round.
        Bytes file = timgen::randomBytes(leads[round], std::uint32_t(round));
        std::vector<std::uint64_t> offsets;
        for (std::size_t i = 0; i < names.size(); ++i) {
            offsets.push_back(file.size());
            const Bytes image = sample(names[i]);
            file.insert(file.end(), image.begin(), image.end());
            const Bytes gap = timgen::randomBytes((round * 7 + i * 13) % 40, std::uint32_t(i));
            file.insert(file.end(), gap.begin(), gap.end());
        }
        writeFile("samples.bin", file);
        for (const std::size_t blockSize : blockSizes) {
            for (const auto& name : listNames(scratch_.out())) fs::remove(scratch_.out() / name);
            RecordingHost host;
            std::int32_t total = 0;
            ASSERT_EQ(runEngine(host, {.inputPattern = "samples.bin",
                                       .outputBase = scratch_.outBase(),
                                       .blockSize = blockSize},
                                total),
                      RunResult::Done);
            const Names outputs = listNames(scratch_.out());
            ASSERT_EQ(outputs.size(), names.size()) << "round " << round << " block " << blockSize;
            for (std::size_t i = 0; i < names.size(); ++i)
                EXPECT_TRUE(readFile(scratch_.out() / outputs[i]) == sample(names[i]))
                    << names[i] << " at " << offsets[i] << ", block " << blockSize;
        }
    }
}

TEST_F(RealSamples, ImageWithFlagBytesIsNotTaken)
{
    Bytes file = timgen::randomBytes(100, 1);
    const Bytes tiles = sample("tiles_256.tim");
    file.insert(file.end(), tiles.begin(), tiles.end());
    for (const ExtractFlags flags : {ExtractFlags(0), ExtractFlags(OPTUCV | OPTUCI | OPTUCF)})
        for (const Found& image : scan(file, flags))
            EXPECT_NE(image.offset, 100u) << "flags " << int(flags);
}

TEST_F(RealSamples, ImagesWithShortPixelLengthsComeOutAsTheirLengthsDefine)
{
    const std::pair<const char*, std::size_t> cases[] = {{"texture.tim", 800}, {"dbugfont.tim", 80}};
    for (const auto& [name, length] : cases) {
        Bytes file = timgen::randomBytes(50, 2);
        const Bytes image = sample(name);
        file.insert(file.end(), image.begin(), image.end());
        const std::vector<Found> found = scan(file);
        ASSERT_FALSE(found.empty()) << name;
        EXPECT_EQ(found[0].offset, 50u) << name;
        EXPECT_EQ(found[0].bytes, slice(image, 0, length)) << name;
    }
}

} // namespace
} // namespace rastek::test
