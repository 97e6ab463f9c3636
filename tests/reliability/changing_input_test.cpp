// Input that changes while the real program reads it: a helper process truncates it, grows it,
// or renames another file over it at a random moment. The run never crashes, every image it
// writes is a whole image of the file as it was or became, and it goes on with the next file.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "test_support.hpp"
#include "tests/cli/process_runner.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

using Clock = std::chrono::steady_clock;

// Images of 1 MiB and more with a little filler between them.
std::vector<Bytes> largeImages(std::uint32_t seed)
{
    std::vector<Bytes> images;
    for (std::uint32_t i = 0; i < 24; ++i)
        images.push_back(timgen::makeTim(
            {.mode = 2, .width = 512, .height = std::uint16_t(1024 + i), .seed = seed + i}));
    return images;
}

Bytes fileHolding(const std::vector<Bytes>& images)
{
    Bytes file;
    for (const Bytes& image : images) {
        file.insert(file.end(), 33, 0x55);
        file.insert(file.end(), image.begin(), image.end());
    }
    return file;
}

// Runs `change` in a helper process after `delay`.
pid_t changeLater(std::chrono::microseconds delay, const std::function<void()>& change)
{
    const pid_t helper = ::fork();
    if (helper == 0) {
        std::this_thread::sleep_for(delay);
        change();
        ::_exit(0);
    }
    return helper;
}

class ChangingInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile("a.bin", original_);
        writeFile("b.bin", next_);
        const auto started = Clock::now();
        ASSERT_EQ(extract().exitCode, 0);
        fullRun_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    }

    ProcessResult extract()
    {
        fs::remove_all(scratch_.out());
        fs::create_directory(scratch_.out());
        return runProcess(RASTEK_BINARY, {"-q", "-o", "../out", "a.bin", "b.bin"}, ".");
    }

    // Runs the program `runs` times, changing a.bin at a random moment of each run; every image
    // written must be one of `allowed` or b.bin's, b.bin's last.
    // The change gets the run's number.
    void runWhileChanging(const std::function<void(int)>& change,
                          const std::vector<Bytes>& allowed, int runs)
    {
        const std::set<Bytes> whole(allowed.begin(), allowed.end());
        std::mt19937 random(5);
        std::uniform_int_distribution<long long> moment(0, fullRun_.count());
        int runsWithOtherImages = 0;
        for (int run = 1; run <= runs; ++run) {
            const std::string context = "run " + std::to_string(run);
            writeFile("a.bin", original_);
            const pid_t helper = changeLater(std::chrono::microseconds(moment(random)),
                                             [&] { change(run); });
            const ProcessResult result = extract();
            ::waitpid(helper, nullptr, 0);
            EXPECT_EQ(result.exitCode, 0) << context << ": " << result.err;
            const std::vector<std::string> names = listNames(scratch_.out());
            ASSERT_FALSE(names.empty()) << context;
            EXPECT_EQ(readFile(scratch_.out() / names.back()), next_) << context;
            bool asUnchanged = names.size() == images_.size() + 1;
            for (std::size_t i = 0; i + 1 < names.size(); ++i) {
                const Bytes image = readFile(scratch_.out() / names[i]);
                EXPECT_TRUE(whole.count(image)) << context << ": " << names[i] << " is not a whole image";
                asUnchanged = asUnchanged && image == images_[i];
            }
            if (!asUnchanged) ++runsWithOtherImages;
        }
        std::cout << runs << " runs, " << runsWithOtherImages
                  << " of them found other images than the unchanged file holds\n";
    }

    ScratchDir scratch_;
    const std::vector<Bytes> images_ = largeImages(1);
    const Bytes original_ = fileHolding(images_);
    const Bytes next_ = directImageOfLength(100, 9);
    std::chrono::microseconds fullRun_{};
};

TEST_F(ChangingInput, Truncated)
{
    const std::size_t size = original_.size();
    runWhileChanging([size](int run) { fs::resize_file("a.bin", std::mt19937(run)() % size); },
                     images_, 15);
    runWhileChanging([](int) { fs::resize_file("a.bin", 0); }, images_, 5);
}

TEST_F(ChangingInput, Grown)
{
    const std::vector<Bytes> added = largeImages(100);
    const Bytes more = fileHolding(added);
    std::vector<Bytes> allowed = images_;
    allowed.insert(allowed.end(), added.begin(), added.end());
    runWhileChanging(
        [&](int) {
            std::ofstream("a.bin", std::ios::binary | std::ios::app)
                .write(reinterpret_cast<const char*>(more.data()), std::streamsize(more.size()));
        },
        allowed, 15);
}

TEST_F(ChangingInput, Replaced)
{
    const std::vector<Bytes> replacement = largeImages(200);
    writeFile("replacement.bin", fileHolding(replacement));
    std::vector<Bytes> allowed = images_;
    allowed.insert(allowed.end(), replacement.begin(), replacement.end());
    runWhileChanging(
        [](int) {
            fs::copy_file("replacement.bin", "a.new", fs::copy_options::overwrite_existing);
            fs::rename("a.new", "a.bin");
        },
        allowed, 15);
}

} // namespace
} // namespace rastek::test
