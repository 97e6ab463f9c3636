// The command line killed with SIGKILL at random moments of a large extraction: no file under a
// final name differs from the image it names, and what is left over is recognisable and removed
// by the next run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <thread>

#include "test_support.hpp"
#include "tests/cli/process_runner.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

using Clock = std::chrono::steady_clock;

// A few large images among many small ones: most of a run's time goes into writing.
std::vector<Bytes> makeImages()
{
    std::vector<Bytes> images;
    for (std::uint32_t i = 0; i < 120; ++i) {
        const bool large = i % 10 == 3;
        images.push_back(timgen::makeTim({.mode = std::uint8_t(large ? 2 : 8 + i % 2),
                                          .width = std::uint16_t(large ? 1024 : 8 + i % 16),
                                          .height = std::uint16_t(large ? 512 : 4),
                                          .seed = i}));
    }
    return images;
}

Bytes fileHolding(const std::vector<Bytes>& images)
{
    Bytes file;
    for (const Bytes& image : images) {
        const Bytes gap = quietFiller(50, std::uint32_t(file.size()));
        file.insert(file.end(), gap.begin(), gap.end());
        file.insert(file.end(), image.begin(), image.end());
    }
    return file;
}

bool isLeftover(const std::string& name)
{
    static const std::regex pattern(R"(\.rastek-[0-9]+-[0-9]+\.part)");
    return std::regex_match(name, pattern);
}

// Every output under a final name ("Save0001.TIM" is the first image) holds its image whole.
// Returns the number of leftovers found beside them.
int checkOutputs(const fs::path& out, const std::vector<Bytes>& images, const std::string& when)
{
    static const std::regex finalName(R"(Save([0-9]{4})\.TIM)");
    int leftovers = 0;
    for (const std::string& name : listNames(out)) {
        std::smatch number;
        if (std::regex_match(name, number, finalName)) {
            const auto index = std::size_t(std::stoi(number[1])) - 1;
            EXPECT_LT(index, images.size()) << when << ": " << name;
            if (index < images.size()) {
                EXPECT_TRUE(readFile(out / name) == images[index])
                    << when << ": " << name << " is not the image it names";
            }
        } else {
            EXPECT_TRUE(isLeftover(name)) << when << ": unexpected file " << name;
            ++leftovers;
        }
    }
    return leftovers;
}

// Starts an extraction of "big.bin" into `out`; returns the process id.
using Starter = std::function<int(const fs::path& out)>;

// Kills the extractions that `start` makes at `kills` random moments of a run as long as an
// uninterrupted one, checks what each leaves, and that the next run removes its leftovers.
// Returns the number of leftovers seen.
int killAtRandomMoments(const ScratchDir& scratch, const std::vector<Bytes>& images,
                        const Starter& start, int kills)
{
    const fs::path whole = scratch.root() / "whole";
    fs::create_directory(whole);
    const auto started = Clock::now();
    const int first = start(whole);
    EXPECT_EQ(waitForExit(first), 0);
    const auto fullRun = Clock::now() - started;
    EXPECT_EQ(checkOutputs(whole, images, "uninterrupted run"), 0);
    EXPECT_EQ(listNames(whole).size(), images.size());
    fs::remove_all(whole);

    std::mt19937 random(6);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(fullRun).count());
    int leftovers = 0;
    for (int kill = 1; kill <= kills; ++kill) {
        const fs::path out = scratch.root() / ("out" + std::to_string(kill));
        fs::create_directory(out);
        const int pid = start(out);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(pid, SIGKILL);
        waitForExit(pid);
        const std::string when = "killed run " + std::to_string(kill);
        leftovers += checkOutputs(out, images, when);

        // The next run into the same directory removes what the killed one left.
        EXPECT_EQ(runProcess(RASTEK_BINARY, {"-q", "-o", out.string(), "small.bin"}, ".").exitCode, 0);
        for (const std::string& name : listNames(out))
            EXPECT_FALSE(isLeftover(name)) << when << ": " << name << " survived the next run";
        fs::remove_all(out);
    }
    return leftovers;
}

class KilledRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile("big.bin", fileHolding(images_));
        writeFile("small.bin", images_[0]);
    }

    ScratchDir scratch_;
    const std::vector<Bytes> images_ = makeImages();
};

TEST_F(KilledRun, CommandLineLeavesOnlyWholeImagesUnderFinalNames)
{
    const auto start = [](const fs::path& out) {
        return startProcess(RASTEK_BINARY, {"-q", "-o", out.string(), "big.bin"}, ".");
    };
    const int leftovers = killAtRandomMoments(scratch_, images_, start, 100);
    std::cout << "killed rastek 100 times: " << leftovers << " leftovers\n";
}

TEST_F(KilledRun, TemporaryFilesAreRecognisableAndRemovedByTheNextRun)
{
    const auto start = [](const fs::path& out) {
        const pid_t child = ::fork();
        if (child == 0) {
            RecordingHost host;
            // Where a file system has no unnamed files, images go to hidden temporary files.
            StorageLayer files(Storage::Renamed);
            std::int32_t total = 0;
            const RunResult result = runEngine(
                host, {.inputPattern = "big.bin", .outputBase = (out / "Save").string()}, total,
                nullptr, files);
            ::_exit(int(result));
        }
        return int(child);
    };
    const int leftovers = killAtRandomMoments(scratch_, images_, start, 50);
    EXPECT_GT(leftovers, 0) << "no run was killed while writing a temporary file";
    std::cout << "killed the engine on temporary files 50 times: " << leftovers
              << " leftovers, each removed by the next run\n";
}

} // namespace
} // namespace rastek::test
