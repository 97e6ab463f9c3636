// The real samples embedded in generated files, cut at every byte for the first 64 KiB and then
// every 4 KiB (a test for each share of a sample's cuts, so that each stays well inside the time
// a test is given under the sanitizers), and damaged in up to 1% of their bytes (100 variants
// each). Every run completes, and every image found holds exactly the file's bytes at its place;
// on damaged files the engine also finds what the whole-file reference search finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <unistd.h>

#include "test_support.hpp"
#include "tests/support/reference_search.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

// Block sizes taken in turn: the program's own and small ones that put edges everywhere.
const std::size_t kSweepBlockSizes[] = {kBlockSize, 1000, 61};

const fs::path kSampleDir = RASTEK_REAL_TIM_DIR;

// The samples' names in sorted order; none where the samples are missing.
std::vector<std::string> sampleNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kSampleDir, error))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Small integers, zero runs and a stray 10 00 00 now and then around the sample.
Bytes embed(const Bytes& sample, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes file(1500 + seed % 7);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = i % 4 == 0 ? std::uint8_t(random() % 20) : 0;
    file.insert(file.end(), sample.begin(), sample.end());
    const Bytes tail = timgen::randomBytes(700, seed);
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

class Sweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::is_directory(kSampleDir))
            GTEST_SKIP() << "no real TIM samples at " << kSampleDir;
    }

    // Searches "f.bin", whose first `size` bytes are those of `file`; counts the images whose
    // bytes are not the file's. Returns the images found.
    std::vector<Found> scan(const Bytes& file, std::uint64_t size, std::size_t blockSize)
    {
        RecordingHost host;
        RecordingSink sink;
        std::int32_t total = 0;
        const RunResult result =
            runEngine(host, {.inputPattern = "f.bin", .blockSize = blockSize}, total, &sink);
        ++cases_;
        if (result != RunResult::Done) ADD_FAILURE() << "result " << int(result);
        for (const Found& image : sink.images) {
            const bool inside = image.offset + image.length <= size;
            if (!inside || image.bytes != slice(file, image.offset, image.length)) {
                ++foreignImages_;
                ADD_FAILURE() << "size " << size << ": image at " << image.offset << " holds bytes not in the file";
            }
        }
        return sink.images;
    }

    ScratchDir scratch_;
    std::uint64_t cases_ = 0;
    std::uint64_t foreignImages_ = 0;
};

// Every byte for the first 64 KiB, then every 4 KiB.
std::vector<std::uint64_t> cutsOf(std::uint64_t size)
{
    std::vector<std::uint64_t> cuts;
    for (std::uint64_t cut = 0; cut < std::min<std::uint64_t>(size, 65536); ++cut) cuts.push_back(cut);
    for (std::uint64_t cut = 65536; cut < size; cut += 4096) cuts.push_back(cut);
    return cuts;
}

// A sample's cuts are shared out evenly among tests of at most this many cuts each.
constexpr std::size_t kCutsPerTest = 16384;

std::size_t sharesOf(std::size_t cuts) { return (cuts + kCutsPerTest - 1) / kCutsPerTest; }
std::size_t shareSize(std::size_t cuts) { return (cuts + sharesOf(cuts) - 1) / sharesOf(cuts); }

// One test's share: the sample (its index in sorted order, which is also its seed, so that every
// run cuts the same files) and which of its shares.
struct CutShare {
    std::size_t sample;
    std::size_t share;
};

void PrintTo(const CutShare& share, std::ostream* out)
{
    *out << "sample " << share.sample << ", share " << share.share + 1;
}

std::uint64_t embeddedSize(std::size_t sample)
{
    return embed(readFile(kSampleDir / sampleNames().at(sample)), std::uint32_t(sample + 1)).size();
}

std::vector<CutShare> cutShares()
{
    std::vector<CutShare> shares;
    for (std::size_t sample = 0; sample < sampleNames().size(); ++sample) {
        const std::size_t count = cutsOf(embeddedSize(sample)).size();
        for (std::size_t share = 0; share < sharesOf(count); ++share) shares.push_back({sample, share});
    }
    return shares;
}

class CutSweep : public Sweep, public ::testing::WithParamInterface<CutShare> {};

TEST_P(CutSweep, CutAtEveryByteThenEvery4KiB)
{
    const CutShare share = GetParam();
    const Bytes file =
        embed(readFile(kSampleDir / sampleNames().at(share.sample)), std::uint32_t(share.sample + 1));
    const std::vector<std::uint64_t> cuts = cutsOf(file.size());
    const std::size_t first = share.share * shareSize(cuts.size());
    const std::size_t end = std::min(cuts.size(), first + shareSize(cuts.size()));
    writeFile("f.bin", file);
    // Cut from the end down, so that one file serves every cut.
    for (std::size_t i = end; i-- > first;) {
        fs::resize_file("f.bin", cuts[i]);
        scan(file, cuts[i], kSweepBlockSizes[cuts[i] % 3]);
    }
    std::cout << "truncation sweep: " << cases_ << " cases, " << foreignImages_
              << " images holding bytes not in the file\n";
    RecordProperty("cases", int(cases_));
}

INSTANTIATE_TEST_SUITE_P(RealSamples, CutSweep, ::testing::ValuesIn(cutShares()),
                         [](const ::testing::TestParamInfo<CutShare>& test) {
                             std::string name = sampleNames().at(test.param.sample);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name + "_" + std::to_string(test.param.share + 1);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CutSweep);

TEST_F(Sweep, DamagedInUpToOnePercentOfTheBytes)
{
    std::uint32_t seed = 100;
    std::uint64_t mismatches = 0;
    for (const std::string& name : sampleNames()) {
        const Bytes clean = embed(readFile(kSampleDir / name), ++seed);
        std::mt19937 random(seed);
        for (int variant = 0; variant < 100; ++variant) {
            Bytes file = clean;
            const auto flips = 1 + random() % (file.size() / 100);
            for (std::uint32_t i = 0; i < flips; ++i)
                file[random() % file.size()] ^= std::uint8_t(1 + random() % 255);
            writeFile("f.bin", file);
            const std::vector<Found> found = scan(file, file.size(), kSweepBlockSizes[variant % 3]);
            ImageSpans spans;
            for (const Found& image : found) spans.emplace_back(image.offset, image.length);
            if (spans != referenceSearch(file, 0, 0)) {
                ++mismatches;
                ADD_FAILURE() << name << " variant " << variant << ": not what the reference finds";
            }
        }
    }
    std::cout << "corruption sweep: " << cases_ << " cases, " << foreignImages_
              << " images holding bytes not in the file, " << mismatches
              << " differences from the reference search\n";
}

} // namespace
} // namespace rastek::test
