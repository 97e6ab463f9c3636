/*
 * Searches real TIM samples buried in random bytes and checks which come out, where and with which
 * bytes. A test joins sample files into one buffer, notes where they start, writes it as
 * samples.bin and runs the engine on it; some tests also wrap the buffer into raw 2352-byte
 * sectors and translate the expected offsets. The results are matched to the samples by index, so
 * the order in which samples are laid down is also the order expected back. The fixture reads the
 * samples from a directory outside the scratch area and skips its tests when that directory is
 * absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "sources/sector_layout.hpp"
#include "test_support.hpp"
#include "tools/discgen/raw_disc.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

using Names = std::vector<std::string>;

// Real images made by other tools, kept beside the repository.
class RealSamples : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so sample() is not reached without the
    // directory.
    void SetUp() override
    {
        if (!fs::is_directory(dir_))
            GTEST_SKIP() << "no real TIM samples at " << dir_
                         << " (shared/samples/real-tim beside the repository)";
    }

    // An empty result marks the test as failed but is still returned, so the caller carries on
    // with it.
    Bytes sample(const std::string& name) const
    {
        const Bytes bytes = readFile(dir_ / name);
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    }

    // `tally`, when given, gets what the search counted.
    std::vector<Found> scan(const Bytes& file, ExtractFlags flags = 0,
                            Recognition recognition = Recognition::Regular, SearchTally* tally = nullptr)
    {
        // Replaces the input of the scan before, while host, sink and total start afresh, so the
        // lists returned by two scans are independent and can be compared.
        writeFile("samples.bin", file);
        RecordingHost host;
        RecordingSink sink;
        std::int32_t total = 0;
        EXPECT_EQ(runEngine(host, {.inputPattern = "samples.bin", .flags = flags, .recognition = recognition},
                            total, &sink, posixFileLayer(), tally),
                  RunResult::Done);
        return sink.images;
    }

    const fs::path dir_ = RASTEK_REAL_TIM_DIR;
    ScratchDir scratch_;
};

// These are expected whole from both the regular and the lenient test.
const Names kRegularSamples = {"ball16c.tim",     "bungirl.tim", "bunpattern.tim",
                               "lamelotl16c.tim", "font.tim",    "texture64.tim"};
// Only the lenient test is expected to give these whole. The regular one cuts texture.tim and
// dbugfont.tim short and takes nothing at the start of tiles_256.tim.
const Names kIrregularSamples = {"tiles_256.tim", "dbugfont.tim", "texture.tim"};

// With the lenient test on and off alike.
TEST_F(RealSamples, ComeOutOfFillerByteForByte)
{
    const Names& names = kRegularSamples;
    // Lead 0 puts the first sample at the file's first byte, 1 and 3 put it off any four-byte
    // boundary, and 1021 puts it beyond the first 1000 bytes, the smaller block size.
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
            // The gap can be empty, so that two samples touch: in round 0 the gaps are 0, 13, 26,
            // 39, 12 and 25 bytes, and in round 2 the third is (14 + 26) % 40 = 0.
            const Bytes gap = timgen::randomBytes((round * 7 + i * 13) % 40, std::uint32_t(i));
            file.insert(file.end(), gap.begin(), gap.end());
        }
        writeFile("samples.bin", file);
        for (const std::size_t blockSize : blockSizes) {
            for (const Recognition recognition : {Recognition::Regular, Recognition::Lenient}) {
                // Files left from the run before would upset the count of outputs below.
                for (const auto& name : listNames(scratch_.out())) fs::remove(scratch_.out() / name);
                RecordingHost host;
                std::int32_t total = 0;
                ASSERT_EQ(runEngine(host, {.inputPattern = "samples.bin",
                                           .outputBase = scratch_.outBase(),
                                           .blockSize = blockSize,
                                           .recognition = recognition},
                                    total),
                          RunResult::Done);
                // Output i is compared with sample i, which relies on the listing giving the names
                // in the order the images were found.
                const Names outputs = listNames(scratch_.out());
                ASSERT_EQ(outputs.size(), names.size()) << "round " << round << " block " << blockSize;
                for (std::size_t i = 0; i < names.size(); ++i)
                    EXPECT_TRUE(readFile(scratch_.out() / outputs[i]) == sample(names[i]))
                        << names[i] << " at " << offsets[i] << ", block " << blockSize
                        << (recognition == Recognition::Lenient ? ", lenient" : "");
            }
        }
    }
}

// The irregular samples beside the regular ones, in random bytes and in a disc image of raw
// sectors: with the lenient test every one comes out equal to its file.
TEST_F(RealSamples, IrregularSamplesComeOutWholeWithTheLenientTest)
{
    Names names = kIrregularSamples;
    names.insert(names.end(), kRegularSamples.begin(), kRegularSamples.end());
    Bytes data = timgen::randomBytes(1021, 3);
    std::vector<std::uint64_t> offsets;
    for (const std::string& name : names) {
        offsets.push_back(data.size());
        const Bytes image = sample(name);
        data.insert(data.end(), image.begin(), image.end());
        // The offset is already pushed, so the gaps are 11, 22 and so on up to 99 bytes, and no
        // two samples touch.
        const Bytes gap = timgen::randomBytes(offsets.size() * 11, std::uint32_t(offsets.size()));
        data.insert(data.end(), gap.begin(), gap.end());
    }
    // Rounds up to whole sectors of user data, filling with zeros: with 2048 bytes a sector, 5000
    // bytes would become 3 * 2048 = 6144.
    data.resize((data.size() + kSectorUserData - 1) / kSectorUserData * kSectorUserData);
    const discgen::RawDisc disc = discgen::wrapImage(
        data, SectorLayout::Raw2352, [](std::uint32_t) { return discgen::SectorKind::Form1; }, {});
    for (const bool raw : {false, true}) {
        const std::vector<Found> found =
            scan(raw ? disc.raw : data, 0, Recognition::Lenient);
        ASSERT_EQ(found.size(), names.size()) << (raw ? "raw sectors" : "plain");
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(found[i].offset, raw ? disc.rawOffset(offsets[i]) : offsets[i]) << names[i];
            // The raw search is held to the same plain sample, so no sector framing may be left in
            // the image's bytes.
            EXPECT_TRUE(found[i].bytes == sample(names[i])) << names[i] << (raw ? " in raw sectors" : "");
        }
    }
}

// Without the lenient test, a search counts the images that a search with it writes besides (or
// longer): the real irregular samples among regular ones, each twice, plain and in raw sectors,
// with the switches that loosen the header test off and on.
TEST_F(RealSamples, ImagesTheLenientTestWouldTakeAreCountedWithoutIt)
{
    Names names = kIrregularSamples;
    names.insert(names.end(), kRegularSamples.begin(), kRegularSamples.end());
    // The second set of irregular samples checks that equal images at different offsets are
    // counted separately.
    names.insert(names.end(), kIrregularSamples.begin(), kIrregularSamples.end());
    Bytes data = timgen::randomBytes(517, 4);
    for (const std::string& name : names) {
        const Bytes image = sample(name);
        data.insert(data.end(), image.begin(), image.end());
        const Bytes gap = timgen::randomBytes(data.size() % 97, std::uint32_t(data.size()));
        data.insert(data.end(), gap.begin(), gap.end());
    }
    data.resize((data.size() + kSectorUserData - 1) / kSectorUserData * kSectorUserData);
    const discgen::RawDisc disc = discgen::wrapImage(
        data, SectorLayout::Raw2352, [](std::uint32_t) { return discgen::SectorKind::Form1; }, {});
    for (const bool raw : {false, true}) {
        for (const ExtractFlags flags : {ExtractFlags(0), ExtractFlags(OPTUCV | OPTUCI | OPTUCF)}) {
            SearchTally tally;
            const std::vector<Found> regular = scan(raw ? disc.raw : data, flags, Recognition::Regular, &tally);
            const std::vector<Found> lenient = scan(raw ? disc.raw : data, flags, Recognition::Lenient);
            // An image counts when no regular one has both its offset and its length. A sample
            // that the regular test cuts to 800 bytes and the lenient one takes longer therefore
            // counts once, although both start at the same place.
            const auto besides = std::count_if(lenient.begin(), lenient.end(), [&](const Found& image) {
                return std::none_of(regular.begin(), regular.end(), [&](const Found& r) {
                    return r.offset == image.offset && r.length == image.length;
                });
            });
            // Three irregular samples laid down twice make at least 6; more are allowed, as other
            // bytes may pass the lenient test too. This bound also keeps the equality below from
            // holding as 0 == 0.
            EXPECT_GE(besides, 6) << (raw ? "raw" : "plain") << ", flags " << int(flags);
            EXPECT_EQ(tally.irregularLeftOut, std::uint64_t(besides)) << (raw ? "raw" : "plain") << ", flags " << int(flags);
        }
    }
}

// Only an image starting at offset 100, the sample's first byte, fails this; finds elsewhere, or
// none, are accepted.
TEST_F(RealSamples, ImageWithFlagBytesIsNotTaken)
{
    Bytes file = timgen::randomBytes(100, 1);
    const Bytes tiles = sample("tiles_256.tim");
    file.insert(file.end(), tiles.begin(), tiles.end());
    for (const ExtractFlags flags : {ExtractFlags(0), ExtractFlags(OPTUCV | OPTUCI | OPTUCF)})
        for (const Found& image : scan(file, flags))
            EXPECT_NE(image.offset, 100u) << "flags " << int(flags);
}

// The regular test goes by the lengths in the blocks, so it ends these images after 800 and 80
// bytes, whatever follows in the file. Only the first find is checked, which must start right
// after the 50 random bytes.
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

// A real image's pixels as a game keeps them when it uploads the colour table apart: flag word
// 0 (4-bit) or 1 (8-bit), then the pixel block alone.
Bytes withoutColourTable(const Bytes& image)
{
    // The colour table block starts at 8 with its own length, which counts its 12-byte header.
    // With 16 colours that is 12 + 32 = 44, so the pixel block starts at 52. An image without a
    // table must not be passed in.
    const std::size_t pixels = 8 + readLe32(image.data() + 8);
    const std::size_t length = readLe32(image.data() + pixels);
    // Flag word 8 is 4-bit with a table and becomes 0; any other value becomes 1, so the only
    // other input that fits is 9, 8-bit with a table.
    Bytes bytes = {0x10, 0, 0, 0, std::uint8_t(image[4] == 8 ? 0 : 1), 0, 0, 0};
    bytes.insert(bytes.end(), image.begin() + std::ptrdiff_t(pixels),
                 image.begin() + std::ptrdiff_t(pixels + length));
    return bytes;
}

// The regular samples with colour tables, and the same pixels without them, in random bytes and
// in raw sectors: with the switch every one comes out whole, without it only those with tables.
TEST_F(RealSamples, ImagesWithoutColourTablesComeOutWithTheSwitch)
{
    // bunpattern.tim is left out, since withoutColourTable needs a table to remove.
    const Names withTables = {"ball16c.tim", "bungirl.tim", "lamelotl16c.tim", "font.tim", "texture64.tim"};
    std::vector<Bytes> images;
    for (const std::string& name : withTables) {
        images.push_back(sample(name));
        // Even indexes hold whole samples and odd ones the same sample without its table; the
        // checks below rely on i % 2 and i / 2 for this.
        images.push_back(withoutColourTable(sample(name)));
    }
    Bytes data = timgen::randomBytes(333, 4);
    std::vector<std::uint64_t> offsets;
    for (const Bytes& image : images) {
        offsets.push_back(data.size());
        data.insert(data.end(), image.begin(), image.end());
        const Bytes gap = timgen::randomBytes(offsets.size() * 7, std::uint32_t(offsets.size()));
        data.insert(data.end(), gap.begin(), gap.end());
    }
    data.resize((data.size() + kSectorUserData - 1) / kSectorUserData * kSectorUserData);
    const discgen::RawDisc disc = discgen::wrapImage(
        data, SectorLayout::Raw2352, [](std::uint32_t) { return discgen::SectorKind::Form1; }, {});
    for (const bool raw : {false, true}) {
        writeFile("samples.bin", raw ? disc.raw : data);
        for (const bool clutless : {false, true}) {
            RecordingHost host;
            RecordingSink sink;
            std::int32_t total = 0;
            ASSERT_EQ(runEngine(host, {.inputPattern = "samples.bin", .clutless = clutless}, total, &sink),
                      RunResult::Done);
            // Ten images are expected with the switch and five without it.
            ASSERT_EQ(sink.images.size(), clutless ? images.size() : withTables.size())
                << (raw ? "raw sectors" : "plain") << (clutless ? ", with the switch" : "");
            // i walks all the images laid down and k only those expected back. Without the switch
            // odd i are passed over, so image 2 is compared with find 1.
            for (std::size_t i = 0, k = 0; i < images.size(); ++i) {
                if (!clutless && i % 2 == 1) continue;
                const Found& found = sink.images[k++];
                EXPECT_EQ(found.offset, raw ? disc.rawOffset(offsets[i]) : offsets[i]) << i;
                EXPECT_TRUE(found.bytes == images[i]) << withTables[i / 2] << (i % 2 ? " without its table" : "");
            }
        }
    }
}

} // namespace
} // namespace rastek::test
