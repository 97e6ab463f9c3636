// CHDs made by the real chdman, searched by the real program: every image found in the CHD (by
// --list --json and by an extraction) is the one found in chdman's own extractcd output, searched
// through its cue sheet, at the same offset, byte for byte, with the same damaged sectors: for a
// disc of a Mode 2 track (Form 1 and Form 2 sectors), an audio track and a Mode 1 track, each with
// a damaged sector inside an image that crosses sectors and hunks, and for a Mode 1 disc of
// 2,048-byte sectors; for every codec of Debian's chdman and the npm chdman's zstd.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "cli_fixture.hpp"
#include "json_lines.hpp"
#include "tests/sources/container_fixture.hpp"
#include "tests/support/test_disc.hpp"

namespace rastek::test {
namespace {

using Json = nlohmann::json;

// The images' places, lengths, digests, names and damage, without their paths and container.
std::vector<Json> placesOf(std::vector<Json> objects)
{
    for (Json& object : objects)
        for (const char* key : {"path", "container", "track"}) object.erase(key);
    return objects;
}

// The mixed disc with the sync of a sector inside its image across eight sectors damaged, in the
// Mode 2 track and in the Mode 1 track.
FixtureDisc damagedMixedDisc()
{
    FixtureDisc disc = mixedDisc();
    const TestDisc testDisc;
    const DiscImage& image = testDisc.images()[3];
    const std::uint64_t dataAt = testDisc.file(image.isoPath).lsn * kSectorUserData + image.offset + 4 * kSectorUserData;
    for (const auto& [track, mode1] : {std::pair{0, false}, std::pair{2, true}}) {
        const std::uint64_t sector = testDisc.raw(SectorLayout::Raw2352, mode1).rawOffset(dataAt) / 2352;
        disc.tracks[std::size_t(track)].bytes[sector * 2352 + 5] ^= 0xFF;
    }
    return disc;
}

class ChdAgainstChdmanTest : public CliTest, public ::testing::WithParamInterface<ChdCase> {
protected:
    void SetUp() override { RASTEK_REQUIRE_CHDMAN(*GetParam().tool); }
};

TEST_P(ChdAgainstChdmanTest, ImagesAreThoseOfExtractcdsOutput)
{
    const FixtureDisc disc = GetParam().cooked ? cookedDisc() : damagedMixedDisc();
    writeWhole(dir_ / "disc.bin", disc.bin());
    std::ofstream(dir_ / "disc.cue") << disc.cue("disc.bin");
    ASSERT_EQ(makeAndExtractChd(*GetParam().tool, dir_, "disc.cue", "disc.chd", GetParam().codecs ? GetParam().codecs : ""), "");
    ASSERT_EQ(readWhole(dir_ / "out.bin"), disc.bin()) << "chdman itself changed the disc";

    const ProcessResult extracted = rastek({"--list", "--json", "-q", "out.cue"});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    const std::vector<Json> expected = jsonLines(extracted.out);
    ASSERT_EQ(expected.size(), (GetParam().cooked ? 1 : 2) * TestDisc().images().size());
    for (const std::string threads : {"1", "8"}) {
        SCOPED_TRACE("threads " + threads);
        const ProcessResult listed = rastek({"--list", "--json", "-q", "--threads", threads, "disc.chd"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        const std::vector<Json> found = jsonLines(listed.out);
        EXPECT_EQ(placesOf(found), placesOf(expected));
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front()["container"], "chd");
        EXPECT_EQ(found.front()["track"], 1);
        EXPECT_EQ(found.back()["track"], GetParam().cooked ? 1 : 3);
    }
    if (!GetParam().cooked) {
        const auto damaged = std::count_if(expected.begin(), expected.end(),
                                           [](const Json& image) { return image.contains("damaged_sectors"); });
        EXPECT_EQ(damaged, 2) << "an image in each data track is read through its damaged sector";
    }

    ASSERT_EQ(rastek({"-q", "-o", "fromchd", "disc.chd"}).exitCode, 0);
    ASSERT_EQ(rastek({"-q", "-o", "fromcue", "out.cue"}).exitCode, 0);
    const std::vector<std::string> names = timFilesIn("fromcue");
    EXPECT_EQ(timFilesIn("fromchd"), names);
    for (const std::string& name : names)
        EXPECT_EQ(readFile(fs::path("fromchd") / name), readFile(fs::path("fromcue") / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdAgainstChdmanTest,
                         ::testing::Values(ChdCase{"cdlz", &kDebianChdman, "cdlz"},
                                           ChdCase{"cdzl", &kDebianChdman, "cdzl"},
                                           ChdCase{"cdfl", &kDebianChdman, "cdfl"},
                                           ChdCase{"chdmans_choice", &kDebianChdman, nullptr},
                                           ChdCase{"cooked_mode1", &kDebianChdman, nullptr, nullptr, true},
                                           ChdCase{"cdzs", &kNpmChdman, "cdzs"}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace rastek::test
