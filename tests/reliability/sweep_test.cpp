// The real samples embedded in generated files, cut at every byte for the first 64 KiB and then
// every 4 KiB, and damaged in up to 1% of their bytes (100 variants each). Every run completes,
// and every image found holds exactly the file's bytes at its place; on damaged files the
// engine also finds what the whole-file reference search finds.
#include <gtest/gtest.h>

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

class Sweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::is_directory(dir_))
            GTEST_SKIP() << "no real TIM samples at " << dir_;
    }

    // Small integers, zero runs and a stray 10 00 00 now and then around the sample.
    static Bytes embed(const Bytes& sample, std::uint32_t seed)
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

    std::vector<std::string> sampleNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    const fs::path dir_ = RASTEK_REAL_TIM_DIR;
    ScratchDir scratch_;
    std::uint64_t cases_ = 0;
    std::uint64_t foreignImages_ = 0;
};

TEST_F(Sweep, CutAtEveryByteThenEvery4KiB)
{
    std::uint32_t seed = 0;
    for (const std::string& name : sampleNames()) {
        const Bytes file = embed(readFile(dir_ / name), ++seed);
        writeFile("f.bin", file);
        // Cut from the end down, so that one file serves every cut.
        std::vector<std::uint64_t> cuts;
        for (std::uint64_t cut = 0; cut < std::min<std::uint64_t>(file.size(), 65536); ++cut)
            cuts.push_back(cut);
        for (std::uint64_t cut = 65536; cut < file.size(); cut += 4096) cuts.push_back(cut);
        for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
            fs::resize_file("f.bin", *cut);
            scan(file, *cut, kSweepBlockSizes[*cut % 3]);
        }
    }
    std::cout << "truncation sweep: " << cases_ << " cases, " << foreignImages_
              << " images holding bytes not in the file\n";
    RecordProperty("cases", int(cases_));
}

TEST_F(Sweep, DamagedInUpToOnePercentOfTheBytes)
{
    std::uint32_t seed = 100;
    std::uint64_t mismatches = 0;
    for (const std::string& name : sampleNames()) {
        const Bytes clean = embed(readFile(dir_ / name), ++seed);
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
