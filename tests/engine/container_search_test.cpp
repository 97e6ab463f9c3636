// Compressed disc images (PBP and ECM of the test encoders' making) searched by the engine: they
// give the images their raw disc gives, at the raw disc's offsets, byte for byte, whatever the
// block size and the threads; each disc of several in turn, named; recognised by their bytes
// whatever their names, in wildcards, walks and cue sheets; refused ones and damaged blocks said;
// Cancel and Skip obeyed inside them; progress through the compressed file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "test_support.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/ecmgen/ecm_encoder.hpp"
#include "tools/pbpgen/pbp_encoder.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;

// Picks both the encoder in containerOf and the container name that the images found must carry,
// "pbp" or "ecm".
enum class Kind { Pbp, Ecm };

// The raw disc as the container of `kind` holds it; a PBP says where its audio track begins.
Bytes containerOf(Kind kind, const discgen::RawDisc& disc, std::uint32_t dataSectors)
{
    // The encoder gets the raw bytes alone: dataSectors goes unused here, so an ECM case with
    // audio says nothing of where the audio begins.
    if (kind == Kind::Ecm) return ecmgen::encodeEcm(disc.raw);
    pbpgen::PbpDisc packed{disc.raw};
    // The track list is written only when something follows the data. A disc of data alone has
    // exactly dataSectors * 2352 bytes, so the comparison fails and the list stays as it was. The
    // ull suffix makes the product 64 bits wide, so that a large sector count can't wrap.
    if (dataSectors * 2352ull < disc.raw.size()) packed.tracks = {{0, true}, {dataSectors, false}};
    return pbpgen::encodePbp({packed});
}

// What one run leaves behind: the images from the sink, the calls and messages the host heard, the
// tally and the result, kept together so that a test can check them against each other.
struct Search {
    std::vector<Found> images;
    RecordingHost host;
    SearchTally tally;
    RunResult result = RunResult::Done;
};

// Makes a new host and sink for each run, so nothing carries over between runs. A test that must
// set the host up beforehand, to cancel for example, has to call runEngine itself.
Search search(const EngineCall& call)
{
    Search out;
    RecordingSink sink;
    std::int32_t total = 0;
    // The file layer is named only because the tally comes after it in the argument list; the
    // tests that need no tally leave both out.
    out.result = runEngine(out.host, call, total, &sink, posixFileLayer(), &out.tally);
    out.images = std::move(sink.images);
    return out;
}

// The images without what tells one file from another.
std::vector<Found> placesAndBytes(std::vector<Found> images)
{
    // The images are taken by value, so the caller's list keeps its paths and track numbers for
    // the checks that follow the comparison.
    for (Found& image : images) {
        image.path.clear();
        image.container.clear();
        image.disc = image.track = 0;
    }
    return images;
}

// One disc in one container. The two switches go to testDisc().raw() and default to a Mode 2 disc
// without audio.
struct DiscCase {
    std::string name;
    Kind kind;
    bool mode1 = false;
    bool audioTrack = false;
};

class ContainerDiscTest : public ::testing::TestWithParam<DiscCase> {
protected:
    ScratchDir dir_;
};

TEST_P(ContainerDiscTest, FindsWhatItsRawDiscHolds)
{
    const DiscCase& c = GetParam();
    const discgen::RawDisc disc = testDisc().raw(SectorLayout::Raw2352, c.mode1, c.audioTrack);
    // The same disc built without audio has only the data sectors, so its length in sectors is
    // also the sector where the audio begins. Without an audio track both discs are equally long.
    const auto dataSectors = std::uint32_t(testDisc().raw(SectorLayout::Raw2352, c.mode1).raw.size() / 2352);
    writeFile("disc.bin", disc.raw);
    writeFile("disc.cont", containerOf(c.kind, disc, dataSectors));
    // The raw disc's own search is the yardstick. It must first find as many images as the disc
    // holds, or a search that finds nothing in either file would pass as equal.
    const Search raw = search({.inputPattern = "disc.bin"});
    ASSERT_EQ(raw.result, RunResult::Done);
    ASSERT_EQ(raw.images.size(), testDisc().images().size());
    // Neither 1000 nor 23 divides a sector of 2352 bytes (remainders 352 and 6), so block borders
    // fall at shifting places inside the sectors.
    for (const std::size_t blockSize : {kBlockSize, std::size_t(1000), std::size_t(23)}) {
        for (const unsigned threads : {1u, 0u, 3u}) {
            SCOPED_TRACE("block " + std::to_string(blockSize) + ", threads " + std::to_string(threads));
            const Search found = search({.inputPattern = "disc.cont", .blockSize = blockSize, .threads = threads});
            EXPECT_EQ(found.result, RunResult::Done);
            EXPECT_EQ(placesAndBytes(found.images), placesAndBytes(raw.images));
            for (const Found& image : found.images) {
                EXPECT_EQ(image.path, "disc.cont");
                EXPECT_EQ(image.container, c.kind == Kind::Pbp ? "pbp" : "ecm");
                // The data track is track 1, with or without audio behind it. A lone disc has
                // number 0; numbers from 1 on appear when the container holds several discs.
                EXPECT_EQ(image.track, 1u);
                EXPECT_EQ(image.disc, 0u);
            }
            EXPECT_FALSE(found.tally.inputUnread());
        }
    }
}

// The last argument turns each case's name into the test's name, so a name must be unique and keep
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Containers, ContainerDiscTest,
                         ::testing::Values(DiscCase{"pbp_mode2_and_audio", Kind::Pbp, false, true},
                                           DiscCase{"pbp_mode1", Kind::Pbp, true},
                                           DiscCase{"ecm_mode2_and_audio", Kind::Ecm, false, true},
                                           DiscCase{"ecm_mode1", Kind::Ecm, true}),
                         [](const auto& test) { return test.param.name; });

class ContainerSearchTest : public ::testing::Test {
protected:
    ScratchDir dir_;
    const discgen::RawDisc mode2_ = testDisc().raw(SectorLayout::Raw2352);
    const discgen::RawDisc mode1_ = testDisc().raw(SectorLayout::Raw2352, true);
};

TEST_F(ContainerSearchTest, SearchesEachDiscOfSeveralInTurnNamed)
{
    // The discs differ in sector mode on purpose: user data begins at byte 16 of a Mode 1 sector
    // but at byte 24 of a Mode 2 sector with a subheader. The same image therefore has another raw
    // offset on each disc, and discs searched in the wrong order fail the comparison.
    writeFile("EBOOT.PBP", pbpgen::encodePbp({{mode2_.raw, "SLUS00001"}, {mode1_.raw, "SLUS00002"}}));
    writeFile("disc1.bin", mode2_.raw);
    writeFile("disc2.bin", mode1_.raw);
    const Search found = search({.inputPattern = "EBOOT.PBP", .threads = 0});
    ASSERT_EQ(found.result, RunResult::Done);
    std::vector<Found> expected = search({.inputPattern = "disc1.bin"}).images;
    const std::vector<Found> second = search({.inputPattern = "disc2.bin"}).images;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(placesAndBytes(found.images), placesAndBytes(expected));
    const std::size_t first = testDisc().images().size();
    // The loop below tells the discs apart by index alone, so the count must be right first:
    // images 0 to first - 1 belong to disc 1, the others to disc 2.
    ASSERT_EQ(found.images.size(), 2 * first);
    for (std::size_t i = 0; i < found.images.size(); ++i) {
        const unsigned disc = i < first ? 1 : 2;
        EXPECT_EQ(found.images[i].path, "EBOOT.PBP: disc " + std::to_string(disc) + " (SLUS0000" + std::to_string(disc) + ")");
        EXPECT_EQ(found.images[i].disc, disc);
    }
    // The file is announced once under its plain name, then each disc under its own.
    EXPECT_EQ(found.host.callsOf({"search"}),
              (std::vector<std::string>{"search:EBOOT.PBP", "search:EBOOT.PBP: disc 1 (SLUS00001)",
                                        "search:EBOOT.PBP: disc 2 (SLUS00002)"}));
}

// By their bytes: the names say nothing, in a wildcard, a walk and a cue sheet alike.
TEST_F(ContainerSearchTest, RecognisesContainersByTheirBytesInEveryRun)
{
    fs::create_directories("sub");
    writeFile("sub/a.dat", ecmgen::encodeEcm(mode2_.raw));
    writeFile("b.iso", pbpgen::encodePbp({{mode1_.raw}}));
    const std::size_t perDisc = testDisc().images().size();
    // The checks on the first and last image also pin the order of the walk: the file in the
    // subdirectory comes before the one beside it.
    const Search walk = search({.inputPattern = "*.*", .dirPattern = "*.*"});
    ASSERT_EQ(walk.images.size(), 2 * perDisc);
    EXPECT_EQ(walk.images.front().path, "sub/a.dat");
    EXPECT_EQ(walk.images.front().container, "ecm");
    EXPECT_EQ(walk.images.back().path, "b.iso");
    EXPECT_EQ(walk.images.back().container, "pbp");

    // A cue sheet's tracks are the raw .bin's; the container says its own and is searched whole.
    std::ofstream("game.cue") << "FILE \"sub/a.dat\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n";
    // The sheet puts the audio at 00:10:00, which is 10 * 75 = 750 sectors or byte 1,764,000 of a
    // raw file. Applied to the compressed file that place would mean nothing, so the result must
    // equal a search of the container alone.
    const Search cue = search({.inputPattern = "game.cue"});
    EXPECT_EQ(cue.result, RunResult::Done);
    EXPECT_EQ(placesAndBytes(cue.images), placesAndBytes(search({.inputPattern = "sub/a.dat"}).images));
    ASSERT_FALSE(cue.images.empty());
    EXPECT_EQ(cue.images.front().path, "sub/a.dat");
}

TEST_F(ContainerSearchTest, RefusedContainerIsSaidAndTheRunGoesOn)
{
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    // Just enough header to be recognised and refused. Length and version are big-endian 32-bit
    // fields at bytes 8 and 12, so their small values go into the last byte of each, 11 and 15.
    Bytes chdV4(124, 0);
    std::copy_n("MComprHD", 8, chdV4.begin());
    chdV4[11] = 124;
    chdV4[15] = 4;
    Bytes overlapping = pbpgen::encodePbp({{mode2_.raw}});
    // Zeroes the four offset bytes of index entry 2, which sends that block back to the start of
    // the block area, where earlier blocks lie.
    std::fill_n(overlapping.begin() + std::ptrdiff_t(pbpgen::indexEntryAt(overlapping, 0, 2)), 4, 0);
    const Case cases[] = {
        {"a CHD of version 4", chdV4, "version 4"},
        {"a CHD cut to its magic", Bytes(chdV4.begin(), chdV4.begin() + 8), "cut short"},
        {"a PBP whose blocks overlap", overlapping, "overlaps"},
        {"an ECM without its end", Bytes{'E', 'C', 'M', 0, 0x03, 1, 2, 3}, "cut short"},
    };
    // Stays in place for all cases while a.chd is rewritten for each. Its full set of images at
    // the end of a case shows that the refusal ended one file, not the run.
    writeFile("z.bin", mode2_.raw);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("a.chd", c.file);
        const Search found = search({.flags = OPTESS});
        EXPECT_EQ(found.result, RunResult::Done);
        ASSERT_EQ(found.host.messages.size(), 1u);
        EXPECT_EQ(found.host.messages[0].text, std::string(kMessageCannotOpen) + "a.chd");
        EXPECT_EQ(found.host.messages[0].path, "a.chd");
        EXPECT_NE(found.host.messages[0].reason.find(c.reason), std::string::npos) << found.host.messages[0].reason;
        EXPECT_EQ(found.tally.containersRefused, 1u);
        EXPECT_TRUE(found.tally.inputUnread());
        // The signal sounds before the message, and the next file is searched.
        const auto message = std::find(found.host.calls.begin(), found.host.calls.end(),
                                       "message:" + found.host.messages[0].text);
        // The next check reads the call before the message, so the message must not be the first
        // call.
        ASSERT_NE(message, found.host.calls.begin());
        EXPECT_EQ(*(message - 1), "signal");
        EXPECT_EQ(found.images.size(), testDisc().images().size());
    }
}

// A block whose deflated bytes are garbled reads as zeros: the images through its sectors are
// marked, and the track's damage is said once.
TEST_F(ContainerSearchTest, DamagedBlockIsSaidAndItsImagesMarked)
{
    Bytes file = pbpgen::encodePbp({{mode1_.raw}});
    // The block of 16 sectors that holds the last byte of the image of 20 sectors, not its header.
    const DiscImage& across = testDisc().images()[4];
    // The image's place in the disc's user data, at 2048 bytes a sector; rawOffset turns it into a
    // place in the raw file.
    const std::uint64_t dataAt = testDisc().file(across.isoPath).lsn * 2048 + across.offset;
    // A block holds 16 * 2352 = 37,632 raw bytes. A last byte at raw offset 100,000, for example,
    // lies in block 2, which covers sectors 32 to 47.
    const std::size_t block = std::size_t(mode1_.rawOffset(dataAt + across.bytes.size() - 1) / (16 * 2352));
    // With the header in the garbled block the image would read as zeros from its start and not be
    // found at all, so there would be nothing to mark.
    ASSERT_NE(block, std::size_t(mode1_.rawOffset(dataAt) / (16 * 2352)));
    const std::size_t entry = pbpgen::indexEntryAt(file, 0, block);
    // From index entry 0 this goes back 0x4000 and forward 0x100000, to the point from which the
    // offsets in the index count.
    const std::size_t blocksAt = pbpgen::indexEntryAt(file, 0, 0) + 0x100000 - 0x4000;
    // The entry's offset is little-endian: bytes 00 90 00 00 give 0x9000. Each byte is widened to
    // unsigned before its shift, since a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    const std::uint32_t offset = std::uint32_t(file[entry]) | std::uint32_t(file[entry + 1]) << 8 |
                                 std::uint32_t(file[entry + 2]) << 16 | std::uint32_t(file[entry + 3]) << 24;
    // Flipping all bits changes each of the 16 bytes whatever it held. The index stays intact, so
    // the block is still located and only its unpacking fails.
    for (std::size_t i = 0; i < 16; ++i) file[blocksAt + offset + i] ^= 0xFF;
    writeFile("disc.pbp", file);
    const Search found = search({.inputPattern = "disc.pbp"});
    EXPECT_EQ(found.result, RunResult::Done);
    // The whole block is lost, not just the garbled bytes, so all 16 of its sectors count. The
    // host hears the count and the first sector: for block 2, "16@32".
    EXPECT_EQ(found.tally.damagedContainerSectors, 16u);
    EXPECT_TRUE(found.tally.inputUnread());
    EXPECT_EQ(found.host.callsOf({"damagedContainer"}),
              std::vector<std::string>{"damagedContainer:disc.pbp:16@" + std::to_string(block * 16)});
    const auto marked = std::count_if(found.images.begin(), found.images.end(), [](const Found& image) {
        return image.zeroed && image.damagedCount > 0;
    });
    // The chosen image must be marked; others may share the block, so more than one is allowed.
    EXPECT_GE(marked, 1);
    for (const Found& image : found.images) {
        if (!image.zeroed) continue;
        EXPECT_GE(image.damaged.front(), block * 16);
        EXPECT_LT(image.damaged.front(), block * 16 + 16);
    }
}

TEST_F(ContainerSearchTest, CancelAndSkipAreObeyedInsideAContainer)
{
    writeFile("a.pbp", pbpgen::encodePbp({{mode2_.raw}}));
    writeFile("b.bin", mode1_.raw);
    for (const unsigned threads : {1u, 0u}) {
        SCOPED_TRACE(threads);
        Search skipped;
        RecordingSink sink;
        std::int32_t total = 0;
        // Event counts decide where the run is stopped, so changing the block size or the order of
        // the host's events moves that point.
        skipped.host.skipAtEvent = 2;  // after the first block of a.pbp's track
        EngineCall call{.blockSize = 4096, .threads = threads};
        EXPECT_EQ(runEngine(skipped.host, call, total, &sink), RunResult::Done);
        ASSERT_FALSE(sink.images.empty());
        EXPECT_EQ(sink.images.back().path, "b.bin");
        // A skip that came too late would leave the full set of images from a.pbp. Any smaller
        // number will do, none included.
        EXPECT_LT(std::count_if(sink.images.begin(), sink.images.end(),
                                [](const Found& image) { return image.path == "a.pbp"; }),
                  std::ptrdiff_t(testDisc().images().size()));

        RecordingHost host;
        RecordingSink none;
        host.cancelAtEvent = 3;
        // Unlike Skip, which gives up one file and still ends in Done, Cancel ends the run, so
        // b.bin, next in turn, must give nothing.
        EXPECT_EQ(runEngine(host, call, total, &none), RunResult::Cancelled);
        EXPECT_TRUE(std::none_of(none.images.begin(), none.images.end(),
                                 [](const Found& image) { return image.path == "b.bin"; }));
    }
}

// An ECM's opening reads its records all along the file: the window's events go through meanwhile,
// and Cancel and Skip stop it before any track is searched.
TEST_F(ContainerSearchTest, CancelAndSkipStopTheOpeningOfAnEcm)
{
    writeFile("a.ecm", ecmgen::encodeEcm(mode2_.raw));
    writeFile("b.bin", mode1_.raw);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "skip");
        RecordingHost host;
        RecordingSink sink;
        std::int32_t total = 0;
        (cancel ? host.cancelAtEvent : host.skipAtEvent) = 2;  // the first event of the opening
        const RunResult result = runEngine(host, {}, total, &sink);
        EXPECT_EQ(result, cancel ? RunResult::Cancelled : RunResult::Done);
        const auto searches = host.callsOf({"search"});
        EXPECT_EQ(searches.front(), "search:a.ecm");
        // The file is announced before it is opened, and a track searched in it would be announced
        // as well, so a single call shows that the opening never got that far.
        EXPECT_EQ(std::count(searches.begin(), searches.end(), "search:a.ecm"), 1) << "no track of it was searched";
        // After Skip the images are those of b.bin alone, one full set; after Cancel there are
        // none.
        EXPECT_EQ(sink.images.size(), cancel ? 0u : testDisc().images().size());
    }
}

// Keeps every progress report in order, as pairs of bytes done and file size.
class ProgressHost : public RecordingHost {
public:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    void showFileProgress(std::uint64_t done, std::uint64_t size) override { progress.emplace_back(done, size); }
};

TEST_F(ContainerSearchTest, ProgressFollowsTheCompressedFile)
{
    const Bytes file = ecmgen::encodeEcm(mode2_.raw);
    writeFile("disc.ecm", file);
    ProgressHost host;
    RecordingSink sink;
    std::int32_t total = 0;
    EXPECT_EQ(runEngine(host, {.inputPattern = "disc.ecm", .blockSize = 64 * 1024, .threads = 0}, total, &sink),
              RunResult::Done);
    // Enough reports to make the comparisons below mean something, and at least one for the final
    // look at the last report.
    ASSERT_GT(host.progress.size(), 10u);
    for (std::size_t i = 0; i < host.progress.size(); ++i) {
        // The size reported must be that of the ECM on disk, not that of the larger disc it
        // unpacks to.
        EXPECT_EQ(host.progress[i].second, file.size());
        if (i > 0) {
            // Equal neighbours are allowed, but progress must never run backwards.
            EXPECT_GE(host.progress[i].first, host.progress[i - 1].first);
        }
    }
    EXPECT_EQ(host.progress.back().first, file.size());
}

} // namespace
} // namespace rastek::test
