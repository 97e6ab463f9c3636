// CHDs made by the real chdman from the project's discs: every byte the reader gives is the byte
// `chdman extractcd` writes at the same offset, for each codec, with and without threads, read in
// large pieces, in odd ones and a few bytes at a time far apart; the images placed on the disc
// read back whole where the disc holds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "container_fixture.hpp"
#include "tests/cli/process_runner.hpp"
#include "tests/support/temp_directory.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;

class ChdmanTest : public ::testing::TestWithParam<ChdCase> {
protected:
    void SetUp() override { RASTEK_REQUIRE_CHDMAN(*GetParam().tool); }

    // Makes the CHD of `disc` and extracts it again; false (with a failure) when chdman fails.
    bool makeChd(const FixtureDisc& disc)
    {
        writeWhole(dir_.path() / "disc.bin", disc.bin());
        std::ofstream(dir_.path() / "disc.cue") << disc.cue("disc.bin");
        const std::string failure = makeAndExtractChd(*GetParam().tool, dir_.path(), "disc.cue", "disc.chd",
                                                      GetParam().codecs ? GetParam().codecs : "",
                                                      GetParam().hunkBytes ? GetParam().hunkBytes : "");
        EXPECT_EQ(failure, "");
        return failure.empty();
    }

    TempDirectory dir_{"rastek-chd"};
};

TEST_P(ChdmanTest, ReadsWhatExtractcdWrites)
{
    const FixtureDisc disc = GetParam().cooked ? cookedDisc() : mixedDisc();
    ASSERT_TRUE(makeChd(disc));
    const Bytes extracted = readWhole(dir_.path() / "out.bin");
    ASSERT_EQ(extracted, disc.bin()) << "chdman itself changed the disc";

    for (const unsigned threads : {1u, 0u}) {
        SCOPED_TRACE(threads == 1 ? "one thread" : "a thread a core");
        OpenedFile chd(dir_.path() / "disc.chd", threads);
        ASSERT_EQ(chd.refusal(), "");
        sources::DiscContainer& container = chd.disc();
        EXPECT_EQ(container.kind(), sources::ContainerKind::Chd);
        ASSERT_EQ(container.decodedSize(), extracted.size());
        EXPECT_EQ(readAll(container), extracted);
        EXPECT_EQ(readAll(container, 70'001), extracted);
        EXPECT_EQ(container.fileDone(), container.fileSize() > 0 ? container.fileDone() : 0);
        EXPECT_GT(container.fileDone(), 0u);
        EXPECT_LE(container.fileDone(), container.fileSize());

        // A few bytes at a time far apart, as the search reads records beyond its block.
        std::mt19937 random(7);
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t at = random() % (extracted.size() - 12);
            std::uint8_t record[12];
            ASSERT_EQ(container.read(record, sizeof record, at), 12);
            ASSERT_TRUE(std::equal(record, record + 12, extracted.begin() + std::ptrdiff_t(at))) << "at " << at;
        }
        EXPECT_EQ(container.damageIn(0, container.decodedSize()).count, 0u);

        // The tracks as the cue sheet laid them out.
        const auto& tracks = container.tracks();
        ASSERT_EQ(tracks.size(), disc.tracks.size());
        std::uint64_t begin = 0;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            EXPECT_EQ(tracks[t].number, t + 1);
            EXPECT_EQ(tracks[t].begin, begin);
            EXPECT_EQ(tracks[t].length, disc.tracks[t].bytes.size());
            begin += tracks[t].length;
        }
        if (GetParam().cooked) {
            EXPECT_EQ(tracks[0].format, sources::TrackFormat::Mode1Cooked);
        } else {
            EXPECT_EQ(tracks[0].format, sources::TrackFormat::Mode2Raw);
            EXPECT_EQ(tracks[1].format, sources::TrackFormat::Audio);
            EXPECT_EQ(tracks[2].format, sources::TrackFormat::Mode1Raw);
        }
    }
}

// The images on the first data track, read where the raw disc holds each of their bytes.
TEST_P(ChdmanTest, HoldsTheDiscsImages)
{
    if (GetParam().cooked) GTEST_SKIP() << "the cooked disc is checked whole above";
    const FixtureDisc disc = mixedDisc();
    ASSERT_TRUE(makeChd(disc));
    OpenedFile chd(dir_.path() / "disc.chd", 0);
    ASSERT_EQ(chd.refusal(), "");
    const TestDisc testDisc;
    for (const DiscImage& image : testDisc.images()) {
        // Every sector of a disc file holds 2,048 bytes of it after its Form 1 subheader.
        const std::uint64_t lsn = testDisc.file(image.isoPath).lsn;
        Bytes found(image.bytes.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            const std::uint64_t inFile = image.offset + i;
            const std::uint64_t raw = (lsn + inFile / kSectorUserData) * 2352 + 24 + inFile % kSectorUserData;
            ASSERT_EQ(chd.disc().read(&found[i], 1, raw), 1);
        }
        EXPECT_EQ(found, image.bytes) << image.isoPath << "@" << image.offset;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ChdmanTest,
    ::testing::Values(ChdCase{"cdlz", &kDebianChdman, "cdlz"}, ChdCase{"cdzl", &kDebianChdman, "cdzl"},
                      ChdCase{"cdfl", &kDebianChdman, "cdfl"},
                      ChdCase{"chdmans_choice", &kDebianChdman, nullptr},
                      ChdCase{"uncompressed", &kDebianChdman, "none"},
                      ChdCase{"hunks_of_40_frames", &kDebianChdman, "cdlz,cdzl", "97920"},
                      ChdCase{"cooked_mode1", &kDebianChdman, "cdzl,cdlz", nullptr, true},
                      ChdCase{"cdzs", &kNpmChdman, "cdzs"},
                      ChdCase{"cdzs_and_cdfl", &kNpmChdman, "cdzs,cdfl"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace rastek::test
