// Compressed disc images through the whole program: a PBP and an ECM of a raw disc give what the
// raw disc gives with every switch (the listing and its disc-file names, --json with the
// container and track, extraction, --png, --unique, --record, any threads); the discs of a PBP of
// several are named; hostile containers of every kind end with their message, exit 241, in
// bounded memory, never a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_fixture.hpp"
#include "json_lines.hpp"
#include "tests/sources/container_fixture.hpp"
#include "tests/sources/hostile_containers.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/ecmgen/ecm_encoder.hpp"
#include "tools/pbpgen/pbp_encoder.hpp"

namespace rastek::test {
namespace {

using Json = nlohmann::json;

// In KiB, the unit of peakMemoryKiB, so 48 * 1024 = 49152 KiB is 48 MiB for one whole run of the
// program on one hostile file.
constexpr long kMemoryBoundKiB = 48 * 1024;

// Splits at the newlines and drops them. A newline at the end of the text starts no further line,
// so "a\nb\n" gives two, and the size of the result is the number of rows in a listing.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The listing's lines without their first column, the path.
std::vector<std::string> withoutPaths(const std::string& listing)
{
    std::vector<std::string> out;
    // The tab stays at the front of what is kept. Each line must have one: without it find gives
    // npos, and substr throws std::out_of_range.
    for (const std::string& line : lines(listing)) out.push_back(line.substr(line.find('\t')));
    return out;
}

// A JSON line without what tells one file from another.
Json placeOf(Json line)
{
    // Erasing a key that is absent does nothing, so lines of the raw disc and of a container go
    // through the same list. Whatever is not named here, such as the offset, is still compared; a
    // new field that depends on the container has to be added.
    for (const char* key : {"path", "container", "disc", "track", "source", "source_size", "source_modified"})
        line.erase(key);
    return line;
}

// Keeps the order and the number of the objects, so comparing two results also finds an image that
// is missing, added or out of turn.
std::vector<Json> placesOf(const std::vector<Json>& objects)
{
    std::vector<Json> out;
    for (const Json& object : objects) out.push_back(placeOf(object));
    return out;
}

class ContainerCliTest : public CliTest {
protected:
    // The test disc with a track of audio after its data, as the raw disc and as containers.
    void writeDiscs()
    {
        const discgen::RawDisc disc = TestDisc().raw(SectorLayout::Raw2352, false, true);
        // The same disc without the audio has as many sectors as the data track, and that number
        // is the first sector of the audio: with 100 data sectors the second track would start at
        // 100. The PBP's track list below takes it as the start of its second entry.
        const auto dataSectors = std::uint32_t(TestDisc().raw(SectorLayout::Raw2352).raw.size() / 2352);
        writeFile("disc.bin", disc.raw);
        writeFile("disc.pbp", pbpgen::encodePbp({{disc.raw, "SLUS01234", {{0, true}, {dataSectors, false}}}}));
        writeFile("disc.ecm", ecmgen::encodeEcm(disc.raw));
    }

    ProcessResult measured(const std::vector<std::string>& arguments)
    {
        // Run inside dir_, so the tests pass bare file names and the messages repeat them. The
        // last argument asks for the peak memory where the platform can give it; elsewhere
        // peakMemoryKiB must not be relied on.
        return runProcess(RASTEK_BINARY, arguments, dir_.string(), {}, 0, kCanMeasureMemory);
    }

    // Each ends with its message and 241, never a crash, in bounded memory.
    void expectEndsWithItsMessage(const std::vector<HostileContainer>& cases)
    {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const HostileContainer& c = cases[i];
            SCOPED_TRACE(c.name);
            // The index makes each name different, so the name looked for in the messages belongs
            // to this case alone.
            const std::string name = "hostile" + std::to_string(i) + ".dat";
            writeFile(name, c.file);
            const ProcessResult result = measured({"--list", name});
            EXPECT_EQ(result.exitCode, 241) << result.err;
            // A case without a refusal is a file that opens but has a damaged sector, reported
            // under the file's name; one with a refusal can't be opened at all. Both end with 241.
            const std::string said = c.refusal.empty()
                ? name + ": sector"
                : "rastek: --- It can't open --- : " + name + ": ";
            EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
            // Looked for apart from the start of the message, so what stands between the two, such
            // as a sector's number, is left open.
            EXPECT_NE(result.err.find(c.refusal.empty() ? "damaged in the compressed file and read as zeros" : c.refusal),
                      std::string::npos)
                << result.err;
            if (kCanMeasureMemory) {
                EXPECT_LT(result.peakMemoryKiB, kMemoryBoundKiB);
            }
            // The cases are written one at a time and removed, so the directory never holds all of
            // them together.
            fs::remove(dir_ / name);
        }
    }
};

TEST_F(ContainerCliTest, EverySwitchGivesWhatTheRawDiscGives)
{
    writeDiscs();
    const ProcessResult raw = rastek({"--list", "disc.bin"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    // Without this check the comparisons below would also pass if neither listing named the files
    // on the disc.
    ASSERT_NE(raw.out.find("/DATA/CHARA.BIN;1@"), std::string::npos) << "the raw disc's file names";
    const std::vector<Json> rawJson = jsonLines(rastek({"--list", "--json", "-q", "disc.bin"}).out);
    // The extraction every container is compared with; its folder "raw" is read again in each
    // round below.
    const ProcessResult rawOut = rastek({"-q", "--png", "--unique", "--record", "-o", "raw", "disc.bin"});
    ASSERT_EQ(rawOut.exitCode, 0) << rawOut.err;

    for (const std::string container : {"pbp", "ecm"}) {
        SCOPED_TRACE(container);
        const std::string file = "disc." + container;
        for (const std::string threads : {"1", "4"}) {
            const ProcessResult listed = rastek({"--list", "--threads", threads, file});
            EXPECT_EQ(listed.exitCode, 0) << listed.err;
            EXPECT_EQ(withoutPaths(listed.out), withoutPaths(raw.out));
            // The first column, left out of the comparison above, is checked on the first row: for
            // disc.pbp the first nine characters are the name and its tab.
            EXPECT_EQ(listed.out.substr(0, file.size() + 1), file + "\t");
        }
        const std::vector<Json> json = jsonLines(rastek({"--list", "--json", "-q", file}).out);
        EXPECT_EQ(placesOf(json), placesOf(rawJson));
        ASSERT_FALSE(json.empty());
        EXPECT_EQ(json[0]["path"], file);
        EXPECT_EQ(json[0]["container"], container);
        EXPECT_EQ(json[0]["track"], 1);
        // A container of one disc gives no disc number; DiscsOfSeveralAreNamedInTheListing has the
        // case where it is there.
        EXPECT_FALSE(json[0].contains("disc"));

        const ProcessResult out = rastek({"-q", "--png", "--unique", "--record", "-o", container, file});
        EXPECT_EQ(out.exitCode, 0) << out.err;
        const std::vector<std::string> names = timFilesIn("raw");
        EXPECT_EQ(timFilesIn(container), names);
        for (const std::string& name : names) {
            // The record names the source and the container, so it can't be equal byte for byte.
            // Its first line is checked for both below.
            if (name == "rastek-record.jsonl") continue;
            EXPECT_EQ(readFile(fs::path(container) / name), readFile(fs::path("raw") / name)) << name;
        }
        std::ifstream record(dir_ / container / "rastek-record.jsonl");
        std::stringstream text;
        text << record.rdbuf();
        const std::vector<Json> recorded = jsonLines(text.str());
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(recorded[0]["container"], container);
        EXPECT_EQ(recorded[0]["source"], (dir_ / file).string());
    }
}

// The raw disc a container holds is nowhere in its file: a put-back is refused, saying how to
// proceed, and nothing is written.
TEST_F(ContainerCliTest, PutBackIntoAContainerSaysHowToProceed)
{
    writeDiscs();
    const struct {
        const char* file;
        const char* said;
    } cases[] = {{"disc.pbp", "is a PBP, a compressed disc image: nothing is put back into it. Unpack its disc"},
                 {"disc.ecm", "is an ECM, a compressed disc image: nothing is put back into it. Decode it to the .bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path out = fs::path("out") / c.file;
        ASSERT_EQ(rastek({"-q", "--record", "-o", out.string(), c.file}).exitCode, 0);
        Bytes tim = readFile(out / "Save0001.TIM");
        // XOR with a value other than zero always changes the byte, so the image differs from the
        // one extracted and there is something to put back.
        tim.back() ^= 0x5A;
        writeFile(out / "Save0001.TIM", tim);
        const Bytes before = readFile(c.file);
        for (const bool dryRun : {true, false}) {
            std::vector<std::string> arguments{"--put-back", out.string()};
            // Goes in after --put-back and before the folder. The dry run must be refused with the
            // same message and exit code as the real one.
            if (dryRun) arguments.insert(arguments.begin() + 1, "--dry-run");
            const ProcessResult result = rastek(arguments);
            EXPECT_EQ(result.exitCode, 1) << result.err;
            EXPECT_NE(result.err.find((dir_ / c.file).string() + ": " + c.said), std::string::npos) << result.err;
        }
        EXPECT_EQ(readFile(c.file), before);
        EXPECT_FALSE(fs::exists(dir_ / (std::string(c.file) + ".rastek-undo")));
    }
}

TEST_F(ContainerCliTest, DiscsOfSeveralAreNamedInTheListing)
{
    const Bytes first = TestDisc().raw(SectorLayout::Raw2352).raw;
    const Bytes second = TestDisc().raw(SectorLayout::Raw2352, true).raw;
    writeFile("EBOOT.PBP", pbpgen::encodePbp({{first, "SLUS00001"}, {second, "SLUS00002"}}));
    const ProcessResult listed = rastek({"--list", "EBOOT.PBP"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const std::vector<std::string> rows = lines(listed.out);
    // Both discs hold the same number of images, so the first row belongs to disc 1 and the last
    // to disc 2.
    ASSERT_EQ(rows.size(), 2 * TestDisc().images().size());
    EXPECT_EQ(rows.front().substr(0, rows.front().find('\t')), "EBOOT.PBP: disc 1 (SLUS00001)");
    EXPECT_EQ(rows.back().substr(0, rows.back().find('\t')), "EBOOT.PBP: disc 2 (SLUS00002)");
    const std::vector<Json> json = jsonLines(rastek({"--list", "--json", "-q", "EBOOT.PBP"}).out);
    EXPECT_EQ(json.front()["disc"], 1);
    EXPECT_EQ(json.back()["disc"], 2);
}

TEST_F(ContainerCliTest, HostilePbpAndEcmFilesEndWithTheirMessage)
{
    // The hostile PBPs are built from a good raw disc; the ECMs need no disc. Both kinds go
    // through the same checks in one list.
    std::vector<HostileContainer> cases = hostilePbps(TestDisc().raw(SectorLayout::Raw2352).raw);
    const std::vector<HostileContainer> ecms = hostileEcms();
    cases.insert(cases.end(), ecms.begin(), ecms.end());
    expectEndsWithItsMessage(cases);
}

TEST_F(ContainerCliTest, HostileChdFilesEndWithTheirMessage)
{
    RASTEK_REQUIRE_CHDMAN(kDebianChdman);
    const FixtureDisc disc = mixedDisc();
    writeWhole(dir_ / "disc.bin", disc.bin());
    // The stream is a temporary, closed at the end of this statement, so the cue sheet is complete
    // on the disk before chdman reads it.
    std::ofstream(dir_ / "disc.cue") << disc.cue("disc.bin");
    // An assertion that ends the test, since every hostile CHD below is made from the parts of
    // this good one.
    ASSERT_EQ(makeAndExtractChd(kDebianChdman, dir_, "disc.cue", "disc.chd", "cdzl"), "");
    expectEndsWithItsMessage(hostileChds(ChdParts(readWhole(dir_ / "disc.chd"))));
}

} // namespace
} // namespace rastek::test
