// Disc images ripped as raw sectors: the search runs over the disc's data, so a raw image gives
// the images its plain 2,048-byte counterpart gives, byte for byte, at the raw file's offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <fcntl.h>
#include <unistd.h>

#include "sources/sector_file.hpp"
#include "sources/sector_layout.hpp"
#include "test_support.hpp"
#include "tests/support/reference_search.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/discgen/raw_sector.hpp"

namespace rastek::test {
namespace {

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

// Sixteen sectors' worth of one repeated byte, then four images, 33 x 2,336 bytes in all: a
// plain file whose size happens to be whole 2,336-byte sectors. No byte value makes it a disc,
// and so all four images are found.
TEST(RawDisc, RepeatedByteIsNoSubheader)
{
    ScratchDir scratch;
    for (int value = 0; value < 256; ++value) {
        Bytes file(2336 * 16, std::uint8_t(value));
        const Bytes tail = quietFiller(2336 * 17, 3);
        file.insert(file.end(), tail.begin(), tail.end());
        for (std::uint32_t i = 0; i < 4; ++i)
            timgen::place(file, 2336 * 16 + 100 + i * 9000, timgen::makeTim({.mode = 8, .width = 16, .height = 8, .seed = i}));
        ASSERT_EQ(detect(file), SectorLayout::Plain) << "byte " << value;
        if (value == 0xFF) {
            EXPECT_EQ(search(file, kBlockSize).size(), 4u);
        }
    }
}

// Subheaders that no disc has: copies that differ, a channel beyond 31, two kinds of content,
// a coding byte on a sector that holds no audio, audio that is not Form 2.
TEST(RawDisc, ImplausibleSubheadersMakeNoDisc)
{
    const Bytes disc = rawDisc(SectorLayout::Raw2336);
    ASSERT_EQ(detect(disc), SectorLayout::Raw2336);
    const std::array<std::array<std::uint8_t, 4>, 5> subheaders = {{
        {0, 32, 0x08, 0}, {0, 0, 0x0A, 0}, {0, 0, 0x08, 1}, {0, 0, 0x04, 0}, {1, 2, 3, 4},
    }};
    for (const auto& subheader : subheaders) {
        Bytes damaged = disc;
        std::copy(subheader.begin(), subheader.end(), damaged.begin() + 5 * 2336);
        std::copy(subheader.begin(), subheader.end(), damaged.begin() + 5 * 2336 + 4);
        EXPECT_EQ(detect(damaged), SectorLayout::Plain) << int(subheader[1]) << ' ' << int(subheader[2]);
    }
}

// Sectors of the kinds `kindOf` gives, data sectors holding random bytes.
discgen::RawDisc patternDisc(SectorLayout layout, std::uint32_t sectors,
                             const discgen::KindOf& kindOf, std::uint64_t cutFromEnd = 0)
{
    const Bytes data = timgen::randomBytes(std::size_t(sectors) * kSectorUserData, sectors);
    const auto other = [](std::uint32_t lsn, std::size_t size) { return timgen::randomBytes(size, lsn); };
    const discgen::RawDisc disc = discgen::wrapImage(data, layout, kindOf, other);
    return cutFromEnd ? disc.cutAt(disc.raw.size() - cutFromEnd) : disc;
}

// A raw file opened as the scanner opens it, read through its data sectors.
class OpenDisc {
public:
    OpenDisc(const Bytes& raw, SectorLayout layout, std::size_t stagedSectors,
             FileLayer& files = posixFileLayer())
        : staging_(stagedSectors * kMaxSectorSize)
    {
        writeFile("map.bin", raw);
        fd_ = ::open("map.bin", O_RDONLY);
        file_.emplace(files, fd_, raw.size(), layout, staging_);
    }
    ~OpenDisc() { ::close(fd_); }
    OpenDisc(const OpenDisc&) = delete;
    OpenDisc& operator=(const OpenDisc&) = delete;

    SectorFile& file() { return *file_; }
    Bytes read(std::size_t count, std::uint64_t offset)
    {
        Bytes bytes(count);
        const ssize_t got = file_->read(bytes.data(), count, offset);
        bytes.resize(got > 0 ? std::size_t(got) : 0);
        return bytes;
    }

private:
    Bytes staging_;
    int fd_ = -1;
    std::optional<SectorFile> file_;
};

using discgen::SectorKind;

struct MapCase {
    std::string name;
    SectorLayout layout;
    std::uint32_t sectors;
    std::function<SectorKind(std::uint32_t)> kindOf;
    std::uint64_t cutFromEnd = 0;
};

class SectorMapTest : public ::testing::TestWithParam<MapCase> {
protected:
    ScratchDir scratch_;
};

// Every data offset read, alone and in runs across sectors, gives the data's bytes and the place
// in the file of each, with the map's words met at every edge; a read that forgets what lies
// behind it as the scanner does gives the whole data.
TEST_P(SectorMapTest, ReadsTheDataOfEveryDataSector)
{
    const MapCase& c = GetParam();
    const discgen::RawDisc disc = patternDisc(c.layout, c.sectors, c.kindOf, c.cutFromEnd);
    const std::uint64_t size = disc.data.size();
    for (const std::size_t staged : {std::size_t(1), std::size_t(64)}) {
        SCOPED_TRACE("staged sectors " + std::to_string(staged));
        OpenDisc open(disc.raw, c.layout, staged);
        for (std::uint64_t at = 0; at < size; at += 1021) {
            for (const std::size_t count : {std::size_t(1), kSectorUserData, std::size_t(7000)}) {
                const std::size_t expected = std::size_t(std::min<std::uint64_t>(count, size - at));
                ASSERT_EQ(open.read(count, at), slice(disc.data, std::size_t(at), expected)) << "at " << at;
            }
        }
        for (std::uint64_t begin = 0; begin < size; begin += kSectorUserData) {
            const std::uint64_t last = std::min<std::uint64_t>(begin + kSectorUserData, size) - 1;
            EXPECT_EQ(open.file().fileOffset(begin), disc.rawOffset(begin));
            EXPECT_EQ(open.file().fileOffset(last), disc.rawOffset(last));
        }
        EXPECT_TRUE(open.file().holds(size));
        EXPECT_FALSE(open.file().holds(size + 1));
        EXPECT_TRUE(open.read(10, size).empty());
    }
    OpenDisc open(disc.raw, c.layout, 3);
    Bytes streamed;
    for (std::uint64_t at = 0;;) {
        open.file().forgetBefore(at);
        const Bytes got = open.read(5000, at);
        if (got.empty()) break;
        streamed.insert(streamed.end(), got.begin(), got.end());
        at += got.size();
    }
    EXPECT_EQ(streamed, disc.data);
}

const MapCase kMapCases[] = {
    {"AlternatingWithForm2", SectorLayout::Raw2352, 300,
     [](std::uint32_t lsn) { return lsn % 2 ? SectorKind::Form2 : SectorKind::Form1; }},
    {"Mode1AndMode2Mixed", SectorLayout::Raw2448, 300,
     [](std::uint32_t lsn) {
         if (lsn % 7 == 3) return SectorKind::Form2;
         return lsn % 3 == 0 ? SectorKind::Mode1 : SectorKind::Form1;
     }},
    {"DataAroundWordEdgesAndGapsLongerThanAWord", SectorLayout::Raw2352, 400,
     [](std::uint32_t lsn) {
         for (const std::uint32_t data : {0u, 63u, 64u, 65u, 127u, 300u, 301u})
             if (lsn == data) return SectorKind::Form1;
         return lsn % 5 ? SectorKind::Audio : SectorKind::DamagedSync;
     }},
    {"LastDataSectorCutShort", SectorLayout::Raw2352, 129,
     [](std::uint32_t lsn) { return lsn % 2 ? SectorKind::Form2 : SectorKind::Mode1; }, 1000},
    {"AlternatingIn2336", SectorLayout::Raw2336, 200,
     [](std::uint32_t lsn) {
         if (lsn % 11 == 5) return SectorKind::DamagedSync;
         return lsn % 2 ? SectorKind::Form2 : SectorKind::Form1;
     }},
    // Runs of 1 to 10 damaged sectors between data sectors: those of up to eight are data.
    {"DamagedRunsOfEveryLength", SectorLayout::Raw2352, 120,
     [](std::uint32_t lsn) {
         std::uint32_t start = 1;
         for (std::uint32_t run = 1; run <= 10; start += run + 1, ++run)
             if (lsn >= start && lsn < start + run) return SectorKind::DamagedSync;
         return SectorKind::Form1;
     }},
    {"EveryOtherSectorDamagedIn2448", SectorLayout::Raw2448, 130,
     [](std::uint32_t lsn) { return lsn % 2 ? SectorKind::DamagedSync : SectorKind::Mode1; }},
    // Damage at a file's end, after Form 2, or between Mode 1 and Mode 2 data is no data run.
    {"DamageThatEndsTheFile", SectorLayout::Raw2352, 70,
     [](std::uint32_t lsn) { return lsn >= 66 ? SectorKind::DamagedSync : SectorKind::Form1; }},
    {"DamageNextToForm2OrAnotherMode", SectorLayout::Raw2352, 90,
     [](std::uint32_t lsn) {
         if (lsn % 10 == 4 || lsn % 10 == 7) return SectorKind::DamagedSync;
         if (lsn % 10 == 5) return SectorKind::Form2;
         return lsn % 20 < 10 ? SectorKind::Form1 : SectorKind::Mode1;
     }},
    {"ShortAudioTrackBetweenDataTracks", SectorLayout::Raw2352, 60,
     [](std::uint32_t lsn) { return lsn >= 20 && lsn < 26 ? SectorKind::Audio : SectorKind::Form1; }},
};

INSTANTIATE_TEST_SUITE_P(Patterns, SectorMapTest, ::testing::ValuesIn(kMapCases),
                         [](const auto& param) { return param.param.name; });

// A three-sector image whose middle sector's header is damaged (past the first sectors, which
// must bear out the layout): sync, address, mode or subheader. A sector's size is fixed, so its user data is still where its neighbours' is: the
// image comes out whole, and the damaged sector is named.
struct DamageCase {
    std::string name;
    SectorLayout layout;
    std::size_t byte;  // in the sector, counted from its first byte in the file
    std::uint8_t value;
};

const DamageCase kDamageCases[] = {
    {"SyncIn2352", SectorLayout::Raw2352, 3, 0x7E},
    {"AddressIn2352", SectorLayout::Raw2352, 13, 0x99},
    {"ModeIn2352", SectorLayout::Raw2352, 15, 0x07},
    {"SubheaderIn2448", SectorLayout::Raw2448, 18, 0x09},
    {"SubheaderIn2336", SectorLayout::Raw2336, 6, 0x09},
};

class DamagedSectorTest : public ::testing::TestWithParam<DamageCase> {
protected:
    ScratchDir scratch_;
};

TEST_P(DamagedSectorTest, ImageComesOutWholeAndNamesTheSector)
{
    const DamageCase& c = GetParam();
    Bytes data = quietFiller(24 * kSectorUserData, 4);
    const Bytes image = directImageOfLength(3 * kSectorUserData - 300, 8);
    timgen::place(data, 19 * kSectorUserData + 100, image);
    discgen::RawDisc disc = discgen::wrapImage(data, c.layout, [](std::uint32_t) { return SectorKind::Form1; },
                                               [](std::uint32_t, std::size_t size) { return Bytes(size, 0); });
    disc.raw[20 * sectorSize(c.layout) + c.byte] = c.value;
    for (const std::size_t blockSize : {std::size_t(20), std::size_t(3000), kBlockSize}) {
        const std::vector<Found> found = search(disc.raw, blockSize);
        ASSERT_EQ(found.size(), 1u) << "block size " << blockSize;
        EXPECT_EQ(found[0].bytes, image);
        EXPECT_EQ(found[0].offset, disc.rawOffset(19 * kSectorUserData + 100));
        EXPECT_EQ(found[0].damagedCount, 1u);
        EXPECT_EQ(found[0].damaged, std::vector<std::uint64_t>{20});
    }
    // Where another module writes the image back, the pieces are the same sectors.
    writeFile("disc.bin", disc.raw);
    const int fd = ::open("disc.bin", O_RDONLY);
    Bytes pieces;
    std::vector<bool> damaged;
    ASSERT_TRUE(forEachImagePiece(posixFileLayer(), fd, disc.raw.size(), c.layout,
                                  disc.rawOffset(19 * kSectorUserData + 100), image.size(),
                                  [&](const ImagePiece& piece) {
                                      pieces.insert(pieces.end(), disc.raw.begin() + std::ptrdiff_t(piece.fileOffset),
                                                    disc.raw.begin() + std::ptrdiff_t(piece.fileOffset + piece.count));
                                      damaged.push_back(piece.damaged);
                                      return true;
                                  }));
    ::close(fd);
    EXPECT_EQ(pieces, image);
    EXPECT_EQ(damaged, (std::vector<bool>{false, true, false}));
}

INSTANTIATE_TEST_SUITE_P(Headers, DamagedSectorTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& param) { return param.param.name; });

// The worst damaged input: every other sector of an image damaged (past the first sectors,
// which must bear out the layout). Each lies in a data run and is read; the count says how many,
// the first sixteen are named.
TEST(DamagedSectors, EveryOtherSectorOfAnImage)
{
    ScratchDir scratch;
    const Bytes image = directImageOfLength(40 * kSectorUserData, 3);
    Bytes data(64 * kSectorUserData, 0);
    timgen::place(data, 20 * kSectorUserData + 10, image);
    const discgen::RawDisc disc = discgen::wrapImage(
        data, SectorLayout::Raw2352,
        [](std::uint32_t lsn) { return lsn > 20 && lsn < 60 && lsn % 2 ? SectorKind::DamagedSync : SectorKind::Form1; },
        [](std::uint32_t, std::size_t size) { return Bytes(size, 0); });
    const std::vector<Found> found = search(disc.raw, kBlockSize);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].bytes, image);
    EXPECT_EQ(found[0].damagedCount, 20u);
    ASSERT_EQ(found[0].damaged.size(), SectorDamage::kNamed);
    EXPECT_EQ(found[0].damaged.front(), 21u);
    EXPECT_EQ(found[0].damaged.back(), 51u);
}

// A damaged sector whose neighbours' addresses do not count it (sectors missing from the rip)
// is not read: what lies between them is unknown.
TEST(DamagedSectors, AddressesThatDoNotCountTheGapLeaveItOut)
{
    ScratchDir scratch;
    const Bytes data = quietFiller(6 * kSectorUserData, 2);
    discgen::RawDisc disc = discgen::wrapImage(
        data, SectorLayout::Raw2352, [](std::uint32_t lsn) { return lsn == 2 ? SectorKind::DamagedSync : SectorKind::Form1; },
        [](std::uint32_t, std::size_t size) { return Bytes(size, 0); });
    for (std::size_t sector = 3; sector < 6; ++sector) disc.raw[sector * 2352 + 14] += 1;  // one frame later
    OpenDisc open(disc.raw, SectorLayout::Raw2352, 64);
    Bytes expected = slice(data, 0, 2 * kSectorUserData);
    const Bytes after = slice(data, 3 * kSectorUserData, 3 * kSectorUserData);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(open.read(expected.size() + 1, 0), expected);
}

// Form 2 sectors with a damaged sync still say what they are in their subheader: they are left
// out as Form 2 is, not read as data.
TEST(DamagedSectors, Form2SectorWithADamagedSyncHoldsNoData)
{
    ScratchDir scratch;
    const Bytes data = quietFiller(6 * kSectorUserData, 2);
    discgen::RawDisc disc = discgen::wrapImage(
        data, SectorLayout::Raw2352, [](std::uint32_t lsn) { return lsn == 2 ? SectorKind::Form2 : SectorKind::Form1; },
        [](std::uint32_t, std::size_t size) { return Bytes(size, 0x10); });
    disc.raw[2 * 2352 + 4] = 0;
    OpenDisc open(disc.raw, SectorLayout::Raw2352, 64);
    EXPECT_EQ(open.read(disc.data.size() + 1, 0), disc.data);
}

// A header whose lengths reach the end of the data makes every sector of the file be judged at
// once. Where data sectors alternate with Form 2 sectors, every data sector stands alone; the
// map still takes well under a byte a sector, and forgetting what lies behind leaves almost
// nothing.
TEST(SectorMap, StaysSmallWhenEverySectorIsJudgedAtOnce)
{
    ScratchDir scratch;
    constexpr std::uint32_t kSectors = 4096;
    const discgen::RawDisc disc = patternDisc(SectorLayout::Raw2352, kSectors, [](std::uint32_t lsn) {
        return lsn % 2 ? SectorKind::Form2 : SectorKind::Form1;
    });
    OpenDisc open(disc.raw, SectorLayout::Raw2352, 64);
    ASSERT_TRUE(open.file().holds(disc.data.size()));
    EXPECT_LE(open.file().mapBytes(), kSectors / 2);
    open.file().forgetBefore(disc.data.size() - 1);
    EXPECT_LE(open.file().mapBytes(), 64u);
    EXPECT_EQ(open.read(1, disc.data.size() - 1), slice(disc.data, disc.data.size() - 1, 1));
}

// The file seems to end at `cutAt` for one read, as one cut short and then written again would.
class EndsOnceAt : public FileLayer {
public:
    explicit EndsOnceAt(std::uint64_t cutAt) : cutAt_(cutAt) {}
    ssize_t readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        if (!cut_ && offset < cutAt_ && offset + count > cutAt_) {
            cut_ = true;
            count = std::size_t(cutAt_ - offset);
        } else if (cut_ && !ended_ && offset == cutAt_) {
            ended_ = true;
            return 0;
        }
        return FileLayer::readAt(fd, buffer, count, offset);
    }

private:
    std::uint64_t cutAt_;
    bool cut_ = false;
    bool ended_ = false;
};

// A data sector that came short ends the data even when the sectors after it can be read
// later: what comes out is the data up to the cut, never bytes from a later sector in its place.
TEST(SectorMap, DataSectorCutShortWhileReadEndsTheData)
{
    ScratchDir scratch;
    const discgen::RawDisc disc = patternDisc(SectorLayout::Raw2352, 200, [](std::uint32_t lsn) {
        return lsn % 3 == 2 ? SectorKind::Form2 : SectorKind::Form1;
    });
    constexpr std::uint64_t kCutSector = 70;  // a data sector, in the second word
    EndsOnceAt files(kCutSector * 2352 + 1000);
    OpenDisc open(disc.raw, SectorLayout::Raw2352, 64, files);
    Bytes streamed;
    for (Bytes got; !(got = open.read(3000, streamed.size())).empty();)
        streamed.insert(streamed.end(), got.begin(), got.end());
    const std::size_t dataBeforeCut = std::size_t(kCutSector - kCutSector / 3) * kSectorUserData;
    EXPECT_EQ(streamed, slice(disc.data, 0, dataBeforeCut + 1000 - 24));
}

// A 4-bit header every 24 bytes, 10 00 00 00 08 00 00 00 and the colour table length that
// `length1Of` gives the i-th, then twelve 01 bytes: a second length 8 + L1 on that falls on the
// 01 bytes of a later header reads 01 01 01 01 (odd, so never an image).
Bytes headersWithFarLengths(std::size_t count, const std::function<std::uint32_t(std::size_t)>& length1Of)
{
    Bytes file(24 * count, 0x01);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t l1 = length1Of(i);
        const std::uint8_t header[12] = {0x10, 0, 0, 0, 8, 0, 0, 0, std::uint8_t(l1), std::uint8_t(l1 >> 8),
                                         std::uint8_t(l1 >> 16), std::uint8_t(l1 >> 24)};
        std::memcpy(&file[24 * i], header, sizeof header);
    }
    return file;
}

// The reads of the file a search of it makes, which finds no image.
ReadLog readLogOfSearch(const Bytes& file, std::size_t blockSize)
{
    writeFile("hostile.bin", file);
    RecordingHost host;
    RecordingSink sink;
    ReadLog files;
    std::int32_t total = 0;
    const EngineCall call{.inputPattern = "hostile.bin", .blockSize = blockSize};
    EXPECT_EQ(runEngine(host, call, total, &sink, files), RunResult::Done);
    EXPECT_TRUE(sink.images.empty());
    return files;
}

std::size_t readsToSearch(const Bytes& file, std::size_t blockSize)
{
    return readLogOfSearch(file, blockSize).reads.size();
}

// Every candidate's colour table block claims more than the block holds (L1 = 4,204), so every
// second length lies beyond it. One read of the window serves many candidates.
TEST(LengthsBeyondTheBlock, OneReadServesManyCandidates)
{
    ScratchDir scratch;
    constexpr std::size_t kCandidates = 20000;
    const Bytes file = headersWithFarLengths(kCandidates, [](std::size_t) { return 4204u; });
    EXPECT_LT(readsToSearch(file, 4096), kCandidates / 20);
}

// Second lengths that point in turn at several places far apart (30,000 bytes on and every
// 28,800 bytes beyond): a few places keep a window each, more are gathered a block at a time.
// Either way each place costs a read or two a block, as one place does.
TEST(LengthsBeyondTheBlock, PlacesInTurnCostAReadOrTwoEachABlock)
{
    ScratchDir scratch;
    constexpr std::size_t kBlock = 4096;
    for (const std::uint32_t places : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u}) {
        // k = 0 (mod 3) puts the second length, 20 + 32 k bytes on, onto the 01 bytes.
        const Bytes file = headersWithFarLengths(20000, [&](std::size_t i) {
            return 12 + 32 * (936u + 900u * std::uint32_t(i % places));
        });
        const std::size_t blocks = file.size() / kBlock + 1;
        EXPECT_LT(readsToSearch(file, kBlock), blocks * (1 + 2 * places)) << places << " places";
    }
}

// Second lengths scattered at random over the rest of the file, one in 97 made valid (so that an
// image reaches past it and the candidates inside it are passed over): sorted, read, and handed
// back in the order the search asks for them, they find what the whole-file search finds.
TEST(LengthsBeyondTheBlock, ScatteredPlacesFindWhatTheWholeFileSearchFinds)
{
    ScratchDir scratch;
    constexpr std::size_t kCandidates = 20000;
    std::mt19937 random(7);
    // k = 0 (mod 3) puts the second length, 20 + 32 k bytes on, onto the 01 bytes.
    std::vector<std::uint32_t> lengths(kCandidates);
    for (std::size_t i = 0; i < kCandidates; ++i)
        lengths[i] = 12 + 96 * std::uint32_t(random() % ((kCandidates - i) * 24 / 96 + 1));
    Bytes file = headersWithFarLengths(kCandidates, [&](std::size_t i) { return lengths[i]; });
    for (std::size_t i = 0; i < kCandidates; i += 97) {
        const std::size_t at = 24 * i + 8 + lengths[i];
        const std::uint8_t valid[4] = {0x10, 0, 0, 0};  // 16: a whole pixel block
        if (at + 4 <= file.size()) std::memcpy(&file[at], valid, sizeof valid);
    }
    writeFile("scattered.bin", file);
    for (const Recognition recognition : {Recognition::Regular, Recognition::Lenient}) {
        RecordingHost host;
        RecordingSink sink;
        std::int32_t total = 0;
        const EngineCall call{.inputPattern = "scattered.bin", .blockSize = 4096, .recognition = recognition};
        ASSERT_EQ(runEngine(host, call, total, &sink), RunResult::Done);
        ImageSpans found;
        for (const Found& image : sink.images) found.emplace_back(image.offset, image.length);
        const ImageSpans expected = referenceSearch(file, 0, 0, recognition);
        EXPECT_GE(expected.size(), 3u);
        EXPECT_EQ(found, expected) << "lenient " << (recognition == Recognition::Lenient);
    }
}

// Colour tables of random lengths up to the block's size, as every real image's are (a table is
// never larger than the video memory), so that second lengths lie at random places of the next
// block: the next block, read once for them, is the block searched next, so that they cost no
// read of their own, in a plain file and through raw sectors.
TEST(LengthsBeyondTheBlock, LengthsInTheNextBlockCostNoRead)
{
    ScratchDir scratch;
    constexpr std::size_t kBlock = 4096;
    constexpr std::size_t kCandidates = 20000;
    std::mt19937 random(11);
    Bytes file = headersWithFarLengths(kCandidates, [&](std::size_t) {
        std::uint32_t k = std::uint32_t(random() % ((kBlock - 64) / 32));
        if (k % 3 == 1) ++k;  // 20 + 32 k bytes on: on the 01 bytes
        return 12 + 32 * k;
    });
    file.resize(file.size() / kSectorUserData * kSectorUserData);
    const std::size_t blocks = file.size() / kBlock + 1;
    EXPECT_LE(readsToSearch(file, kBlock), blocks + blocks / 8);
    const Bytes raw = discgen::wrapImage(file, SectorLayout::Raw2352, [](std::uint32_t) { return SectorKind::Form1; },
                                         [](std::uint32_t, std::size_t size) { return Bytes(size, 0); },
                                         discgen::ErrorCodes::Zero).raw;
    // Sectors are staged a run at a time, 64 to a read, and judged ahead once.
    EXPECT_LE(readsToSearch(raw, kBlock), 2 * (blocks + blocks / 8));
}

// Sparse candidates (one every 4 KiB) whose second lengths are scattered over the file: each
// would miss every window, so they are gathered after the first few misses of each block instead
// of costing a window's read each.
TEST(LengthsBeyondTheBlock, SparseScatteredLengthsAreGathered)
{
    ScratchDir scratch;
    constexpr std::size_t kSize = 16 << 20;
    constexpr std::size_t kApart = 24 * 171;
    Bytes file(kSize, 0x01);
    std::mt19937 random(5);
    for (std::size_t at = 0; at + kApart <= kSize; at += kApart) {
        // 20 + 32 k bytes on, k % 3 != 1: on the 01 bytes of a later unit of 24.
        std::uint32_t k = std::uint32_t(random() % ((kSize - at - 64) / 32));
        if (k % 3 == 1) --k;
        const std::uint32_t l1 = 12 + 32 * k;
        const std::uint8_t header[12] = {0x10, 0, 0, 0, 8, 0, 0, 0, std::uint8_t(l1), std::uint8_t(l1 >> 8),
                                         std::uint8_t(l1 >> 16), std::uint8_t(l1 >> 24)};
        std::memcpy(&file[at], header, sizeof header);
    }
    const ReadLog log = readLogOfSearch(file, kBlockSize);
    const std::uint64_t bytesRead = std::accumulate(log.sizes.begin(), log.sizes.end(), std::uint64_t(0));
    // Each block once, and for each a few window reads before gathering (1 MiB) and the gathered
    // runs: about twice the file, where a window read for each candidate was ten times.
    EXPECT_LT(bytesRead, 4 * std::uint64_t(kSize));
}

// A block's second lengths at places 20 KiB apart, in no order: once gathered, each is read
// on its own, a few bytes, rather than with the window's worth of bytes around it (which, for
// positions spread over a large file, cost more than a read a record).
TEST(LengthsBeyondTheBlock, RecordsFarApartAreReadOneByOne)
{
    ScratchDir scratch;
    constexpr std::size_t kBlock = 64 * 1024;
    constexpr std::size_t kCandidates = 100;
    constexpr std::uint64_t kApart = 20 * 1024;
    std::vector<std::uint32_t> slots(kCandidates);
    std::iota(slots.begin(), slots.end(), 0u);
    std::shuffle(slots.begin(), slots.end(), std::mt19937(3));
    Bytes file = headersWithFarLengths(kCandidates, [&](std::size_t i) {
        // 20 + 32 k bytes on, onto the 01 bytes that fill the file after the headers.
        const std::uint64_t distance = 2 * kBlock + slots[i] * kApart - 24 * i;
        return std::uint32_t(12 + 32 * ((distance - 20) / 32));
    });
    file.resize(2 * kBlock + kCandidates * kApart + 64, 0x01);
    const ReadLog log = readLogOfSearch(file, kBlock);
    const std::size_t blocks = file.size() / kBlock + 1;
    // All but the few records before gathering are read alone; the block reads and those few
    // window reads are the only large ones.
    const auto countOf = [&](auto&& which) { return std::size_t(std::count_if(log.sizes.begin(), log.sizes.end(), which)); };
    EXPECT_GE(countOf([](std::size_t n) { return n <= 64; }), kCandidates - 20);
    EXPECT_LE(countOf([](std::size_t n) { return n > 4096; }), blocks + 20);
}

// Second lengths that point alternately at two places far apart (30,000 and 150,000 bytes on):
// every read of the window would miss. The records of a block's candidates are gathered and
// read a cluster at a time, in a plain file and through raw sectors alike.
TEST(LengthsBeyondTheBlock, AlternatingPlacesCostAFewReadsABlock)
{
    ScratchDir scratch;
    constexpr std::size_t kBlock = 4096;
    Bytes file = headersWithFarLengths(20000, [](std::size_t i) { return i % 2 ? 12 + 32 * 4686u : 12 + 32 * 936u; });
    file.resize(file.size() / kSectorUserData * kSectorUserData);
    const std::size_t blocks = file.size() / kBlock + 1;
    EXPECT_LT(readsToSearch(file, kBlock), blocks * 8);
    const Bytes raw = discgen::wrapImage(file, SectorLayout::Raw2352, [](std::uint32_t) { return SectorKind::Form1; },
                                         [](std::uint32_t, std::size_t size) { return Bytes(size, 0); },
                                         discgen::ErrorCodes::Zero).raw;
    // Sectors are staged a run at a time; a block's gathered records cost a few runs more.
    EXPECT_LT(readsToSearch(raw, kBlock), blocks * 12);
}

} // namespace
} // namespace rastek::test
