// Input that can't be read in places, as a scratched disc or a failing drive gives it: the bytes
// are said (where, how many, why), every image outside them comes out whole, an image across
// them is left out and said, and the search goes on after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "sources/sector_file.hpp"
#include "test_support.hpp"
#include "tests/support/test_disc.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

using Names = std::vector<std::string>;
using Stretches = std::vector<std::pair<std::uint64_t, std::uint64_t>>;  // [begin, end)

// Reads of one file fail with EIO in chosen stretches, as a disk's bad sectors do: a read that
// reaches one returns the bytes before it, one that begins in it fails.
class BadSectors : public FileLayer {
public:
    BadSectors(std::string name, Stretches bad) : name_(std::move(name)), bad_(std::move(bad)) {}

    std::size_t reads = 0;
    std::size_t failedReads = 0;

    int openForReading(const char* path) override
    {
        const int fd = FileLayer::openForReading(path);
        if (fd >= 0 && path == name_) fd_ = fd;
        return fd;
    }
    ssize_t readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        if (fd != fd_) return FileLayer::readAt(fd, buffer, count, offset);
        ++reads;
        for (const auto& [begin, end] : bad_) {
            if (offset >= begin && offset < end) {
                ++failedReads;
                errno = EIO;
                return -1;
            }
            if (offset < begin && offset + count > begin) count = std::size_t(begin - offset);
        }
        return FileLayer::readAt(fd, buffer, count, offset);
    }
    int close(int fd) override
    {
        if (fd == fd_) fd_ = -1;
        return FileLayer::close(fd);
    }

private:
    std::string name_;
    Stretches bad_;
    int fd_ = -1;
};

struct Searched {
    std::vector<Found> images;
    Names notes;  // what the host heard of bytes and images that could not be read
    SearchTally tally;
};

Searched search(FileLayer& files, std::size_t blockSize, const std::string& name = "data.bin")
{
    RecordingHost host;
    RecordingSink sink;
    std::int32_t total = 0;
    Searched searched;
    const EngineCall call{.inputPattern = name, .blockSize = blockSize};
    EXPECT_EQ(runEngine(host, call, total, &sink, files, &searched.tally), RunResult::Done);
    searched.images = sink.images;
    searched.notes = host.callsOf({"unreadable", "unreadImage"});
    return searched;
}

// The images of a search without read errors that lie wholly outside the stretches, in `file`
// terms through `fileOffset` (a raw disc's own offsets).
template <class FileOffset>
std::vector<Found> outside(const std::vector<Found>& all, const Stretches& bad, FileOffset&& fileOffset)
{
    std::vector<Found> kept;
    for (const Found& image : all) {
        const std::uint64_t first = image.offset;
        const std::uint64_t last = fileOffset(image, image.length - 1);
        const bool touches = std::any_of(bad.begin(), bad.end(), [&](const auto& stretch) {
            return first < stretch.second && last >= stretch.first;
        });
        if (!touches) kept.push_back(image);
    }
    return kept;
}

// data.bin, 12 KiB: an image before the first bad stretch, one across its start (its header
// readable), one inside it, one right after it, a long one after that, one inside the second
// stretch and one at the end.
class ReadErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = quietFiller(12 * 1024, 3);
        const std::pair<std::uint64_t, Bytes> placed[] = {
            {100, directImageOfLength(200, 1)},   {3000, directImageOfLength(800, 2)},
            {4000, directImageOfLength(300, 3)},  {4608, directImageOfLength(100, 4)},
            {6000, directImageOfLength(3000, 5)}, {10300, directImageOfLength(200, 6)},
            {11000, directImageOfLength(600, 7)},
        };
        for (const auto& [offset, image] : placed) timgen::place(file_, offset, image);
        writeFile("data.bin", file_);
    }

    std::vector<Found> clean(std::size_t blockSize)
    {
        return search(posixFileLayer(), blockSize).images;
    }

    ScratchDir scratch_;
    Bytes file_;
};

TEST_F(ReadErrors, AreSaidAndTheSearchGoesOnAfterThem)
{
    struct Case {
        const char* what;
        Stretches bad;
        Names notes;
    };
    const Case cases[] = {
        {"two stretches", {{3584, 4608}, {10240, 10752}},
         {"unreadImage:data.bin@3000 (at 3584)", "unreadable:data.bin@3584+1024", "unreadable:data.bin@10240+512"}},
        {"the file's start", {{0, 512}}, {"unreadable:data.bin@0+512"}},
        {"to the file's end", {{11264, 12288}},
         {"unreadImage:data.bin@11000 (at 11264)", "unreadable:data.bin@11264+1024"}},
        {"inside the long image", {{7168, 7680}},
         {"unreadImage:data.bin@6000 (at 7168)", "unreadable:data.bin@7168+512"}},
    };
    for (const std::size_t blockSize : kTestBlockSizes) {
        const std::vector<Found> all = clean(blockSize);
        ASSERT_EQ(all.size(), 7u);
        for (const Case& c : cases) {
            const std::string context = std::string(c.what) + ", block " + std::to_string(blockSize);
            BadSectors files("data.bin", c.bad);
            const Searched searched = search(files, blockSize);
            EXPECT_EQ(searched.images, outside(all, c.bad, [](const Found& f, std::uint64_t at) { return f.offset + at; }))
                << context;
            EXPECT_EQ(searched.notes, c.notes) << context;
            std::uint64_t unreadable = 0;
            for (const auto& [begin, end] : c.bad) unreadable += end - begin;
            EXPECT_EQ(searched.tally.unreadableBytes, unreadable) << context;
            EXPECT_TRUE(searched.tally.inputUnread()) << context;
        }
    }
}

// Each stretch costs a read for every megabyte it covers and a few to find its ends; the reads
// grow with the stretches, never with the square of anything, and a pattern of bad sectors
// that recurs at a round distance (a scratch across a disc) does not hide the good ones.
TEST(ReadErrorReads, GrowWithTheStretchesNotBeyond)
{
    struct Case {
        const char* what;
        Stretches bad;
        std::size_t atMost;        // reads of the file
        std::size_t atMostFailed;  // reads that failed, each of which a failing drive may take seconds for
    };
    constexpr std::uint64_t kMiB = 1 << 20;
    Stretches everySixtyFourKiB;
    for (std::uint64_t at = 32 * 1024; at < 16 * kMiB; at += 64 * 1024) everySixtyFourKiB.push_back({at, at + 512});
    const Case cases[] = {
        {"62 MiB unreadable", {{kMiB, 63 * kMiB}}, 2 + 62 + 2 * 11 + 4, 62 + 2 * 11 + 1},
        {"256 stretches of 512 bytes", everySixtyFourKiB, 64 + 256 * 3 + 16, 256},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        writeFile("data.bin", {});
        fs::resize_file(fs::path("data.bin"), 64 * kMiB);  // holes: zeros, no disk space
        BadSectors files("data.bin", c.bad);
        const Searched searched = search(files, kBlockSize);
        EXPECT_LE(files.reads, c.atMost) << c.what;
        EXPECT_LE(files.failedReads, c.atMostFailed) << c.what;
        EXPECT_EQ(searched.notes.size(), c.bad.size()) << c.what;
        std::uint64_t unreadable = 0;
        for (const auto& [begin, end] : c.bad) unreadable += end - begin;
        EXPECT_EQ(searched.tally.unreadableBytes, unreadable) << c.what;
    }
}

// Where the last byte of an image found in a raw disc image lies in it.
std::uint64_t lastRawByte(const discgen::RawDisc& raw, const Found& image)
{
    const auto after = std::upper_bound(raw.dataSectorAt.begin(), raw.dataSectorAt.end(), image.offset);
    const auto index = std::uint64_t(after - raw.dataSectorAt.begin() - 1);
    const std::uint64_t first = index * kSectorUserData + (image.offset - raw.dataSectorAt[index]);
    return raw.rawOffset(first + image.length - 1);
}

// A raw disc image: the sectors that can't be read keep their place in the data, so that no
// image is joined across them; every other image comes out as without them, at its raw offset.
// A read that fails inside a sector loses the whole sector.
TEST(ReadErrorsInRawSectors, PassOverTheSectorsAndKeepTheRest)
{
    static const TestDisc disc;
    const discgen::RawDisc raw = disc.raw(SectorLayout::Raw2352);
    ScratchDir scratch;
    writeFile("disc.bin", raw.raw);
    const std::vector<Found> all = search(posixFileLayer(), kBlockSize, "disc.bin").images;
    ASSERT_GT(all.size(), 4u);
    const std::uint64_t first = all[1].offset / 2352;      // four sectors from image 1's first byte
    const std::uint64_t second = lastRawByte(raw, all[3]) / 2352;  // the sector of image 3's last
    ASSERT_GT(second, first + 4);
    const Stretches bad = {{first * 2352, (first + 4) * 2352}, {second * 2352 + 1000, second * 2352 + 1100}};
    const Stretches lost = {bad[0], {second * 2352, (second + 1) * 2352}};
    const std::vector<Found> kept =
        outside(all, lost, [&](const Found& f, std::uint64_t) { return lastRawByte(raw, f); });
    ASSERT_LT(kept.size(), all.size() - 1);
    for (const std::size_t blockSize : {std::size_t(20), std::size_t(1000), kBlockSize}) {
        BadSectors files("disc.bin", bad);
        const Searched searched = search(files, blockSize, "disc.bin");
        EXPECT_EQ(searched.images, kept) << "block " << blockSize;
        Names unreadable;
        for (const std::string& note : searched.notes)
            if (note.starts_with("unreadable:")) unreadable.push_back(note);
        EXPECT_EQ(unreadable, (Names{"unreadable:disc.bin@" + std::to_string(lost[0].first) + "+" + std::to_string(4 * 2352),
                                     "unreadable:disc.bin@" + std::to_string(lost[1].first) + "+2352"}))
            << "block " << blockSize;
    }
}

} // namespace
} // namespace rastek::test
