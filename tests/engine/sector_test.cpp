// Disc images ripped as raw sectors: the search runs over the disc's data, so a raw image gives
// the images its plain 2,048-byte counterpart gives, byte for byte, at the raw file's offsets.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/sector_layout.hpp"
#include "test_support.hpp"
#include "tests/support/reference_search.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/discgen/raw_sector.hpp"

namespace rastek::test {
namespace {

const TestDisc& testDisc()
{
    static const TestDisc disc;
    return disc;
}

std::vector<Found> search(const Bytes& file, std::size_t blockSize,
                          SectorReading sectors = SectorReading::Auto, ExtractFlags flags = 0)
{
    writeFile("disc.bin", file);
    RecordingHost host;
    RecordingSink sink;
    std::int32_t total = 0;
    const EngineCall call{.inputPattern = "disc.bin", .flags = flags, .blockSize = blockSize,
                          .sectors = sectors};
    EXPECT_EQ(runEngine(host, call, total, &sink), RunResult::Done);
    return sink.images;
}

SectorLayout detect(const Bytes& file, SectorReading reading = SectorReading::Auto)
{
    return detectSectorLayout(reading, file.size(), [&](std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
        if (at >= file.size()) return std::size_t(0);
        const std::size_t n = std::min<std::size_t>(count, file.size() - at);
        std::memcpy(buffer, file.data() + at, n);
        return n;
    });
}

struct DiscCase {
    std::string name;
    SectorLayout layout;
    bool mode1 = false;
    bool audioTrack = false;
    std::int64_t cutFromEnd = 0;  // bytes taken off the raw file's end
};

class RawDiscTest : public ::testing::TestWithParam<DiscCase> {
protected:
    discgen::RawDisc disc() const
    {
        const DiscCase& c = GetParam();
        discgen::RawDisc raw = testDisc().raw(c.layout, c.mode1, c.audioTrack);
        return c.cutFromEnd ? raw.cutAt(raw.raw.size() - std::uint64_t(c.cutFromEnd)) : raw;
    }

    ScratchDir scratch_;
};

// The differential test: the raw image and its data as a plain file give the same images, and
// every one of them at the raw offset of its first byte.
TEST_P(RawDiscTest, FindsWhatItsPlainDataHolds)
{
    const discgen::RawDisc raw = disc();
    ASSERT_EQ(detect(raw.raw), GetParam().layout);
    const ImageSpans inData = referenceSearch(raw.data, 0, 0);
    for (const std::size_t blockSize : {std::size_t(20), std::size_t(1000), kBlockSize}) {
        const std::vector<Found> fromRaw = search(raw.raw, blockSize);
        const std::vector<Found> fromData = search(raw.data, blockSize);
        ASSERT_EQ(fromRaw.size(), inData.size()) << "block size " << blockSize;
        ASSERT_EQ(fromData.size(), inData.size()) << "block size " << blockSize;
        for (std::size_t i = 0; i < inData.size(); ++i) {
            EXPECT_EQ(fromData[i].offset, inData[i].first);
            EXPECT_EQ(fromRaw[i].offset, raw.rawOffset(inData[i].first)) << "image " << i;
            EXPECT_EQ(fromRaw[i].bytes, fromData[i].bytes) << "image " << i;
            EXPECT_EQ(fromRaw[i].bytes, slice(raw.data, inData[i].first, inData[i].second));
        }
    }
}

// Not an empty comparison: the placed images are among them, whole, and none of the Form 2
// sectors' or audio sectors' images is.
TEST_P(RawDiscTest, PlacedImagesComeOutWholeAndNoneFromForm2OrAudio)
{
    const discgen::RawDisc raw = disc();
    const std::vector<Found> found = search(raw.raw, kBlockSize);
    std::size_t expected = 0;
    for (const DiscImage& placed : testDisc().images()) {
        const auto& file = testDisc().file(placed.isoPath);
        const std::uint64_t isoByte = std::uint64_t(file.lsn) * kSectorUserData + placed.offset;
        // Where that byte went in the raw file: data sector order follows the disc's.
        const bool kept = std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.bytes == placed.bytes; });
        const bool cutOff = GetParam().cutFromEnd > 0 && placed.isoPath == "/LAST.BIN;1";
        EXPECT_EQ(kept, !cutOff) << placed.isoPath << " at " << placed.offset << " (disc byte " << isoByte << ")";
        expected += cutOff ? 0 : 1;
    }
    EXPECT_EQ(found.size(), expected);
}

TEST_P(RawDiscTest, SectorsOffSearchesTheFileAsItIs)
{
    const discgen::RawDisc raw = disc();
    const std::vector<Found> found = search(raw.raw, 1000, SectorReading::Off);
    ImageSpans spans;
    for (const Found& f : found) spans.emplace_back(f.offset, f.length);
    EXPECT_EQ(spans, referenceSearch(raw.raw, 0, 0));
}

const DiscCase kDiscCases[] = {
    {"Mode2In2352", SectorLayout::Raw2352},
    {"Mode1In2352", SectorLayout::Raw2352, true},
    {"Mode2In2448", SectorLayout::Raw2448},
    {"Mode1In2448", SectorLayout::Raw2448, true},
    {"Mode2In2336", SectorLayout::Raw2336},
    {"AudioTrackAfterTheData", SectorLayout::Raw2352, false, true},
    {"LastSectorCutInItsData", SectorLayout::Raw2352, false, false, 1000},
    {"LastSectorCutInItsHeader", SectorLayout::Raw2448, false, false, 2448 - 10},
    {"LastSectorCutIn2448", SectorLayout::Raw2448, false, false, 96 + 280 + 500},
};

INSTANTIATE_TEST_SUITE_P(Layouts, RawDiscTest, ::testing::ValuesIn(kDiscCases),
                         [](const auto& param) { return param.param.name; });

// A disc made only of Form 2 runs (audio and video) holds no data to search.
TEST(RawDisc, ImagesInForm2SectorsAreNotFound)
{
    ScratchDir scratch;
    Bytes raw;
    for (std::uint32_t lsn = 0; lsn < 20; ++lsn) {
        Bytes payload = quietFiller(discgen::kForm2Data, lsn);
        timgen::place(payload, 500, timgen::makeTim({.mode = 2, .width = 8, .height = 8, .seed = lsn}));
        discgen::appendSector(raw, SectorLayout::Raw2352, discgen::SectorKind::Form2, lsn, payload);
    }
    ASSERT_EQ(detect(raw), SectorLayout::Raw2352);
    EXPECT_TRUE(search(raw, kBlockSize).empty());
    EXPECT_EQ(search(raw, kBlockSize, SectorReading::Off).size(), 20u);
}

struct DetectionCase {
    std::string name;
    std::function<Bytes()> file;
    SectorReading reading;
    SectorLayout expected;
};

Bytes imagesAfter(Bytes head)
{
    const Bytes tail = quietFiller(20000, 9);
    head.insert(head.end(), tail.begin(), tail.end());
    timgen::place(head, head.size() - 5000, timgen::makeTim({.mode = 2, .width = 30, .height = 20, .seed = 5}));
    return head;
}

Bytes syncEvery(std::size_t size, std::size_t sectors)
{
    Bytes file = quietFiller(size * sectors, 7);
    for (std::size_t i = 0; i < sectors; ++i) {
        file[i * size] = 0;
        std::fill(file.begin() + std::ptrdiff_t(i * size + 1), file.begin() + std::ptrdiff_t(i * size + 11), 0xFF);
        file[i * size + 11] = 0;
    }
    return file;
}

Bytes rawDisc(SectorLayout layout)
{
    return testDisc().raw(layout).raw;
}

const DetectionCase kDetectionCases[] = {
    {"Raw2352", [] { return rawDisc(SectorLayout::Raw2352); }, SectorReading::Auto, SectorLayout::Raw2352},
    {"Raw2448", [] { return rawDisc(SectorLayout::Raw2448); }, SectorReading::Auto, SectorLayout::Raw2448},
    {"Raw2336", [] { return rawDisc(SectorLayout::Raw2336); }, SectorReading::Auto, SectorLayout::Raw2336},
    {"ChosenLayoutThatFits", [] { return rawDisc(SectorLayout::Raw2448); }, SectorReading::Raw2448, SectorLayout::Raw2448},
    {"ChosenLayoutThatDoesNotFit", [] { return rawDisc(SectorLayout::Raw2352); }, SectorReading::Raw2448, SectorLayout::Plain},
    {"Chosen2336OnA2352Disc", [] { return rawDisc(SectorLayout::Raw2352); }, SectorReading::Raw2336, SectorLayout::Plain},
    {"Off", [] { return rawDisc(SectorLayout::Raw2352); }, SectorReading::Off, SectorLayout::Plain},
    {"OnlyStartsWithASync", [] { return imagesAfter(syncEvery(2352, 1)); }, SectorReading::Auto, SectorLayout::Plain},
    {"SyncRecursWithoutHeaders", [] { return imagesAfter(syncEvery(2448, 16)); }, SectorReading::Auto, SectorLayout::Plain},
    {"ZerosInWhole2336Sectors", [] { return Bytes(2336 * 40, 0); }, SectorReading::Auto, SectorLayout::Plain},
    {"Chosen2336OnZeros", [] { return Bytes(2336 * 40, 0); }, SectorReading::Raw2336, SectorLayout::Plain},
    {"OneSector", [] { return slice(rawDisc(SectorLayout::Raw2352), 0, 2352); }, SectorReading::Auto, SectorLayout::Plain},
};

class DetectionTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(DetectionTest, RecognisesTheLayoutFromTheFirstSectors)
{
    EXPECT_EQ(detect(GetParam().file(), GetParam().reading), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, DetectionTest, ::testing::ValuesIn(kDetectionCases),
                         [](const auto& param) { return param.param.name; });

// A layout guess that the file does not bear out never costs an image: such files are searched
// as they are.
TEST(RawDisc, FileThatIsNoDiscIsSearchedAsItIs)
{
    ScratchDir scratch;
    for (const Bytes& file : {imagesAfter(syncEvery(2352, 1)), imagesAfter(syncEvery(2448, 16)),
                              imagesAfter(Bytes(2336 * 20, 0))}) {
        for (const SectorReading reading : {SectorReading::Auto, SectorReading::Raw2448, SectorReading::Raw2336}) {
            ImageSpans spans;
            for (const Found& f : search(file, 1000, reading)) spans.emplace_back(f.offset, f.length);
            EXPECT_EQ(spans, referenceSearch(file, 0, 0));
            EXPECT_EQ(spans.size(), 1u);
        }
    }
}

// A 4-bit header every 24 bytes whose colour table block claims more than the block holds:
// every candidate's second length lies beyond the block, where it reads 01 01 01 01 (odd, so
// never an image). One read of the window serves many candidates.
TEST(LengthsBeyondTheBlock, OneReadServesManyCandidates)
{
    ScratchDir scratch;
    constexpr std::size_t kBlock = 4096;
    Bytes file(24 * 20000, 0x01);
    for (std::size_t at = 0; at + 24 <= file.size(); at += 24) {
        // L1 = 4,204: whole tables, and 8 + L1 falls on the 01 bytes of a later header.
        const std::uint8_t header[12] = {0x10, 0, 0, 0, 8, 0, 0, 0, 0x6C, 0x10, 0, 0};
        std::memcpy(&file[at], header, sizeof header);
    }
    writeFile("hostile.bin", file);
    RecordingHost host;
    RecordingSink sink;
    ReadLog files;
    std::int32_t total = 0;
    const EngineCall call{.inputPattern = "hostile.bin", .blockSize = kBlock};
    ASSERT_EQ(runEngine(host, call, total, &sink, files), RunResult::Done);
    EXPECT_TRUE(sink.images.empty());
    const std::size_t candidates = file.size() / 24;
    EXPECT_LT(files.reads.size(), candidates / 20) << "reads of the file for " << candidates << " candidates";
}

} // namespace
} // namespace rastek::test
