/*
 * Checks which images the engine finds in a file and at which offsets, whatever the size of the
 * blocks it reads. The parameterised tests build a file from quiet filler and generated images,
 * run it once per block size and compare the complete list of finds. The plain tests put their own
 * file layer under the engine to log reads, shorten them, or invent a file of 5 GiB. Positions are
 * chosen around the places where a search by blocks can go wrong: block edges, image ends and the
 * end of the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "test_support.hpp"

namespace rastek::test {
namespace {

using timgen::makeTim;

// One image the search should give; expectFound adds the file name and the length.
struct Expected {
    std::uint64_t offset;
    Bytes image;
};

// Small images of the four modes; the mode 8 one has its L2 field 52 bytes in.
std::vector<Bytes> smallImages()
{
    // Other tests pick from this list by index: the first has to stay the 22-byte image. In mode 8
    // the colour table block is 12 + 32 = 44 bytes long, which puts L2 at 8 + 44 = 52.
    return {
        makeTim({.mode = 2, .width = 1, .height = 1, .seed = 11}),
        makeTim({.mode = 3, .width = 3, .height = 2, .seed = 12}),
        makeTim({.mode = 8, .width = 2, .height = 3, .seed = 13}),
        makeTim({.mode = 9, .width = 3, .height = 1, .seed = 14}),
    };
}

// Runs the engine on one file, in blocks of the parameter's size, and returns what it found.
class ScannerTest : public ::testing::TestWithParam<std::size_t> {
protected:
    std::size_t blockSize() const { return GetParam(); }

    std::vector<Found> scan(const Bytes& file, ExtractFlags flags = 0,
                            const std::string& name = "input.bin")
    {
        writeFile(name, file);
        RecordingSink sink;
        std::int32_t total = 0;
        const EngineCall call{.inputPattern = name, .flags = flags, .blockSize = blockSize()};
        EXPECT_EQ(runEngine(host_, call, total, &sink), RunResult::Done);
        return sink.images;
    }

    // Compares the whole list, so a missing, extra or misplaced image fails as much as a wrong
    // byte. The failure is not fatal, and loops in the callers go on to their next case.
    void expectFound(const Bytes& file, const std::vector<Expected>& expected,
                     ExtractFlags flags = 0, const std::string& name = "input.bin")
    {
        std::vector<Found> wanted;
        for (const Expected& e : expected)
            wanted.push_back({name, e.offset, e.image.size(), e.image});
        EXPECT_EQ(scan(file, flags, name), wanted) << "block size " << blockSize();
    }

    ScratchDir scratch_;
    // Kept across all scans of one test, so its recorded calls add up.
    RecordingHost host_;
};

TEST_P(ScannerTest, FindsImagesAroundABlockEdge)
{
    const std::size_t edge = blockSize();
    const Bytes filler = quietFiller(edge + 64, 5);
    for (const Bytes& image : smallImages()) {
        // Starts where the header, the L2 field or the image's end meet the first block's end.
        std::set<std::size_t> starts;
        // Here d is how many image bytes lie before the edge. The minimum stops the unsigned
        // subtraction from wrapping when the block is shorter than d: a block of 20 with d = 21
        // starts at 0.
        for (std::size_t d = 0; d <= 21; ++d) starts.insert(edge - std::min(edge, d));
        // Covers L2 of the mode 8 image, bytes 52 to 55: d = 54 leaves two of its bytes on each
        // side of the edge.
        for (std::size_t d = 50; d <= 57; ++d) starts.insert(edge - std::min(edge, d));
        // The image ends one byte past the edge, exactly on it, and one byte before it.
        for (std::size_t d = image.size() - 1; d <= image.size() + 1; ++d)
            starts.insert(edge - std::min(edge, d));
        starts.insert(edge + 1);
        for (const std::size_t start : starts) {
            Bytes file = slice(filler, 0, start);
            timgen::place(file, start, image);
            file.insert(file.end(), filler.begin(), filler.begin() + 30);
            SCOPED_TRACE("mode " + std::to_string(image[4]) + " at " + std::to_string(start));
            expectFound(file, {{start, image}});
        }
    }
}

// Each image starts on the byte after the one before, at 7, then 7 + 22 = 29, and so on. The
// second round also puts the first mode after the last, and the file ends with its last image.
TEST_P(ScannerTest, FindsImagesBackToBack)
{
    const auto images = smallImages();
    Bytes file = quietFiller(7, 1);
    std::vector<Expected> expected;
    for (int round = 0; round < 2; ++round)
        for (const Bytes& image : images) {
            expected.push_back({file.size(), image});
            file.insert(file.end(), image.begin(), image.end());
        }
    expectFound(file, expected);
}

TEST_P(ScannerTest, TakesOnlyTheOuterOfNestedImages)
{
    // The outer image's pixel block holds a whole image and the start of one that runs past
    // the outer's end; the search resumes right after the outer image.
    Bytes outer = makeTim({.mode = 9, .width = 60, .height = 1, .seed = 3});
    const Bytes inner = makeTim({.mode = 2, .width = 4, .height = 2, .seed = 4});
    // The outer pixels start at 532 + 12 = 544, so the inner image's 36 bytes at 560 lie wholly
    // among them.
    timgen::place(outer, 560, inner);
    // Only 30 of the inner image's 36 bytes fit, so its lengths reach 6 bytes into the image that
    // follows. Taking it would swallow the start of that one.
    std::copy(inner.begin(), inner.begin() + 30, outer.end() - 30);
    const Bytes after = makeTim({.mode = 8, .width = 2, .height = 2, .seed = 5});
    Bytes file = quietFiller(3, 1);
    timgen::place(file, 3, outer);
    timgen::place(file, 3 + outer.size(), after);
    file.resize(file.size() + 10, 0x33);
    expectFound(file, {{3, outer}, {3 + outer.size(), after}});
}

TEST_P(ScannerTest, CopiesAnImageOverThreeBlocksLongInChunks)
{
    // A row is 512 x 2 = 1024 bytes. The two extra rows make up for the division rounding down:
    // blocks of 1000 give 2 + 2 = 4 rows, 4096 bytes of pixels against 3000.
    const auto height = std::uint16_t(3 * blockSize() / 1024 + 2);
    const Bytes big = makeTim({.mode = 2, .width = 512, .height = height, .seed = 8});
    ASSERT_GT(big.size(), 3 * blockSize());
    const Bytes small = smallImages()[2];
    Bytes file = quietFiller(5, 2);
    timgen::place(file, 5, big);
    timgen::place(file, 5 + big.size(), small);
    expectFound(file, {{5, big}, {5 + big.size(), small}});

    // The recorded text carries the step after its colon; every step reported during the long copy
    // has to lie within 0 to 15.
    for (const std::string& call : host_.callsOf({"progress"})) {
        const int step = std::stoi(call.substr(call.find(':') + 1));
        EXPECT_GE(step, 0);
        EXPECT_LE(step, 15);
    }
}

// With OPTS an image at offset 0, 1 or 2 is missed and one at 3 is the first that can be found.
// Without the flag all four are.
TEST_P(ScannerTest, StartsAtOffsetThreeWithOpts)
{
    const Bytes image = smallImages()[0];
    for (std::size_t offset = 0; offset <= 3; ++offset) {
        Bytes file = quietFiller(offset, 3);
        timgen::place(file, offset, image);
        file.resize(file.size() + 5, 0x20);
        SCOPED_TRACE("offset " + std::to_string(offset));
        expectFound(file, {{offset, image}});
        expectFound(file, offset < 3 ? std::vector<Expected>{} : std::vector<Expected>{{offset, image}},
                    OPTS);
    }
}

// Tries every possible cut, then the whole image ending on the file's last byte, which shows that
// one missing byte makes the difference.
TEST_P(ScannerTest, IgnoresImagesCutShortByTheFileEnd)
{
    for (const Bytes& image : smallImages()) {
        for (std::size_t cut = 1; cut < image.size(); ++cut) {
            Bytes file = quietFiller(30, 4);
            file.insert(file.end(), image.begin(), image.begin() + std::ptrdiff_t(cut));
            SCOPED_TRACE("mode " + std::to_string(image[4]) + " cut " + std::to_string(cut));
            expectFound(file, {});
        }
        Bytes whole = quietFiller(30, 4);
        whole.insert(whole.end(), image.begin(), image.end());
        expectFound(whole, {{30, image}});
    }
}

// The smallest image is 8 + 12 bytes of headers and one 2-byte pixel unit. A file of 22 bytes is
// searched even when OPTS leaves nothing to find, while one of 21 is passed over without a search
// call, hence two calls for three files.
TEST_P(ScannerTest, SmallestFiles)
{
    const Bytes image = smallImages()[0];
    ASSERT_EQ(image.size(), 22u);
    expectFound(image, {{0, image}}, 0, "tiny.bin");
    expectFound(image, {}, OPTS, "tiny.bin");
    expectFound(slice(image, 0, 21), {}, 0, "short.bin");
    EXPECT_EQ(host_.callsOf({"search"}),
              (std::vector<std::string>{"search:tiny.bin", "search:tiny.bin"}));
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, ScannerTest, ::testing::ValuesIn(kTestBlockSizes));

TEST(Scanner, NeverReadsFromACandidateInTheLastNineteenBytes)
{
    for (const std::size_t blockSize : kTestBlockSizes) {
        ScratchDir scratch;
        // The 15 extra bytes put the first candidate, 19 from the end, four bytes before a block
        // edge.
        Bytes file = quietFiller(3 * blockSize + 15, 6);
        const std::size_t size = file.size();
        // 10 00 00 at 19 and 10 bytes before the end, 10 00 on the last two bytes.
        const std::size_t candidates[] = {size - 19, size - 10, size - 2};
        for (const std::size_t at : candidates) {
            file[at] = 0x10;
            // The bound keeps the zeros inside the file, as the last candidate has one byte after
            // it.
            for (std::size_t i = at + 1; i < std::min(at + 3, size); ++i) file[i] = 0;
        }
        writeFile("end.bin", file);

        RecordingHost host;
        RecordingSink sink;
        ReadLog files;
        std::int32_t total = 0;
        const EngineCall call{.inputPattern = "end.bin", .blockSize = blockSize};
        ASSERT_EQ(runEngine(host, call, total, &sink, files), RunResult::Done);
        EXPECT_TRUE(sink.images.empty());
        for (const std::size_t at : candidates)
            EXPECT_EQ(std::count(files.reads.begin(), files.reads.end(), at), 0)
                << "block size " << blockSize << " candidate " << at;
        // A block read, and a second one to learn that the file has ended, at the most.
        EXPECT_LE(files.reads.size(), 2 * (size / blockSize + 1)) << "block size " << blockSize;
    }
}

// Reads that return fewer bytes than asked for, as network and FUSE file systems may.
class ShortReads : public FileLayer {
public:
    // Must stay above zero, because a read of no bytes means the end of the file.
    std::size_t most = 7;
    ssize_t readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        return FileLayer::readAt(fd, buffer, std::min(count, most), offset);
    }
};

TEST(Scanner, ShortReadsFindTheSameImages)
{
    ScratchDir scratch;
    const auto images = smallImages();
    Bytes file = quietFiller(3, 9);
    std::vector<Found> expected;
    for (const Bytes& image : images) {
        expected.push_back({"input.bin", file.size(), image.size(), image});
        file.insert(file.end(), image.begin(), image.end());
        file.push_back(0x42);
    }
    writeFile("input.bin", file);
    // With blocks of 64 bytes, no read fills a block at once; 19 and 20 stop just short of and
    // just at the 20 header bytes of an image without a colour table.
    for (const std::size_t most : {1, 7, 19, 20, 33}) {
        ShortReads files;
        files.most = most;
        RecordingHost host;
        RecordingSink sink;
        std::int32_t total = 0;
        ASSERT_EQ(runEngine(host, {.inputPattern = "input.bin", .blockSize = 64}, total, &sink,
                            files),
                  RunResult::Done);
        EXPECT_EQ(sink.images, expected) << "reads of at most " << most << " bytes";
    }
}

// A file of 5 GiB that exists only here: zeros, and one image beyond the first 4 GiB.
class HugeFile : public FileLayer {
public:
    static constexpr std::uint64_t kSize = 5ull << 30;
    // Cut to 32 bits this offset would become 12345, so the test notices a search that loses the
    // upper bits.
    static constexpr std::uint64_t kImageAt = (4ull << 30) + 12345;
    Bytes image = makeTim({.mode = 8, .width = 4, .height = 4, .seed = 21});

    std::int64_t sizeOf(int) override { return std::int64_t(kSize); }
    // Builds the bytes on demand: zeros, then the part of the image that overlaps the range asked
    // for. A read starting 10 bytes before the image gets image[0] in bytes[10]; without overlap
    // the loop does not run.
    ssize_t readAt(int, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        // Zero marks the end, as for a real file, and returning here keeps the subtraction below
        // from wrapping.
        if (offset >= kSize) return 0;
        count = std::size_t(std::min<std::uint64_t>(count, kSize - offset));
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        std::memset(bytes, 0, count);
        const std::uint64_t from = std::max(offset, kImageAt);
        const std::uint64_t to = std::min(offset + count, kImageAt + image.size());
        for (std::uint64_t at = from; at < to; ++at) bytes[at - offset] = image[at - kImageAt];
        return ssize_t(count);
    }
};

TEST(Scanner, SearchesFilesOver4GiBWhole)
{
    ScratchDir scratch;
    // The file on disk is empty and is there to be matched by name and opened; its size and bytes
    // come from HugeFile.
    writeFile("huge.bin", {});
    HugeFile files;
    RecordingHost host;
    RecordingSink sink;
    std::int32_t total = 0;
    ASSERT_EQ(runEngine(host, {.inputPattern = "huge.bin"}, total, &sink, files), RunResult::Done);
    ASSERT_EQ(sink.images.size(), 1u);
    EXPECT_EQ(sink.images[0].offset, HugeFile::kImageAt);
    EXPECT_EQ(sink.images[0].bytes, files.image);
}

} // namespace
} // namespace rastek::test
