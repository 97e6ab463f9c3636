// Images get their names only when complete: unnamed files or, where a file system has none,
// hidden temporary files; a name taken while an image was written; what dead runs left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

using Names = std::vector<std::string>;

// Someone else makes a file under a name just before an image gets it.
class RacingLayer : public StorageLayer {
public:
    using StorageLayer::StorageLayer;
    // Compared with the engine's path as plain text, so it has to be spelled exactly as the engine
    // builds it; another spelling of the same place would never match.
    std::string takenMeanwhile;  // a path

    // The rival file appears inside the call that gives the image its name, after every earlier
    // look at the folder. So the naming call itself has to notice the clash.
    int linkUnnamed(int fd, const char* path) override
    {
        takeFirst(path);
        return FileLayer::linkUnnamed(fd, path);
    }
    // Passes on to StorageLayer rather than straight to FileLayer, so whatever StorageLayer does
    // here for the chosen storage still applies.
    int renameNoReplace(const char* from, const char* to) override
    {
        takeFirst(to);
        return StorageLayer::renameNoReplace(from, to);
    }
    int link(const char* from, const char* to) override
    {
        takeFirst(to);
        return FileLayer::link(from, to);
    }

private:
    void takeFirst(const std::string& path)
    {
        if (path == takenMeanwhile) writeFile(path, {'m', 'i', 'n', 'e'});
    }
};

// Has to equal the bytes takeFirst writes, since the test tells the rival file from an image by
// its content.
const Bytes kMine = {'m', 'i', 'n', 'e'};

struct RaceCase {
    const char* what;
    ExtractFlags flags;
    std::optional<std::string> answer;  // to the question for a new base name
    RunResult result;
    Names outputs;  // the images in file order, after "ABC00001.TIM" taken meanwhile
};

// Two images lie back to back and the first one meets the taken name. With OPTU the numbers move
// on to 2 and 3. Without it the answer "XY" starts again at 1, padded so that base and number fill
// eight characters, and no answer ends the run.
TEST(OutputFile, NameTakenWhileTheImageIsWrittenIsNeverReplaced)
{
    const RaceCase cases[] = {
        {"next number", OPTU, {}, RunResult::Done, {"ABC00002.TIM", "ABC00003.TIM"}},
        {"new base", 0, "XY", RunResult::Done, {"XY000001.TIM", "XY000002.TIM"}},
        {"no new base", 0, std::nullopt, RunResult::CannotCreate, {}},
    };
    for (const Storage storage : kStorages) {
        for (const RaceCase& c : cases) {
            const std::string context = std::string(c.what) + ", " + kStorageNames[int(storage)];
            ScratchDir scratch;
            // Different lengths and seeds, so that images written under each other's names would
            // show.
            const Bytes first = directImageOfLength(40, 1), second = directImageOfLength(60, 2);
            Bytes file = first;
            file.insert(file.end(), second.begin(), second.end());
            writeFile("in.bin", file);
            RacingLayer files(storage);
            files.takenMeanwhile = scratch.outBase("ABC00001.TIM");
            RecordingHost host;
            host.answers = {c.answer};
            std::int32_t total = 0;

            EXPECT_EQ(runEngine(host, {.outputBase = scratch.outBase(), .flags = c.flags}, total,
                                nullptr, files),
                      c.result)
                << context;
            // The whole listing is compared, hidden names included, so a temporary file left
            // behind fails the test too.
            Names expected = c.outputs;
            expected.insert(expected.begin(), "ABC00001.TIM");
            EXPECT_EQ(listNames(scratch.out()), expected) << context;
            EXPECT_EQ(readFile(scratch.out() / "ABC00001.TIM"), kMine) << context;
            if (c.outputs.size() == 2) {
                EXPECT_EQ(readFile(scratch.out() / c.outputs[0]), first) << context;
                EXPECT_EQ(readFile(scratch.out() / c.outputs[1]), second) << context;
                EXPECT_EQ(total, 2) << context;
                EXPECT_EQ(host.callsOf({"output"}).back(), "output:" + c.outputs[1]) << context;
            } else {
                EXPECT_EQ(host.lastCall(), "message:Can't make the file") << context;
            }
        }
    }
}

// Gives a process number that no longer belongs to a running process. Waiting for the child
// matters: until it is reaped, a finished child keeps its number and can still look alive.
pid_t deadProcess()
{
    const pid_t child = ::fork();
    // Leaves without exit handlers or flushing buffers copied from the parent, which could print
    // test output twice.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(OutputFile, NextRunRemovesTemporaryFilesOfDeadProcessesOnly)
{
    ScratchDir scratch;
    writeFile("in.bin", directImageOfLength(40, 1));
    const std::string dead = std::to_string(deadProcess());
    const std::string alive = std::to_string(::getpid());
    const Names removed = {".rastek-" + dead + "-1.part", ".rastek-" + dead + "-12.part"};
    // The first two belong to living processes: this one and process 1, which always runs. The
    // others carry no living number but each breaks the pattern in one place: ending, missing
    // counter, missing process number, counter that is no number, missing leading dot.
    const Names kept = {".rastek-" + alive + "-1.part", ".rastek-1-3.part",
                        ".rastek-" + dead + "-1.partial", ".rastek-" + dead + ".part",
                        ".rastek--1.part", ".rastek-" + dead + "-x.part", "rastek-" + dead + "-1.part"};
    for (const auto& name : removed) writeFile(scratch.out() / name, {1});
    for (const auto& name : kept) writeFile(scratch.out() / name, {1});

    RecordingHost host;
    std::int32_t total = 0;
    ASSERT_EQ(runEngine(host, {.outputBase = scratch.outBase()}, total), RunResult::Done);
    Names expected = kept;
    expected.push_back("ABC00001.TIM");
    // The process numbers differ from run to run, so the order can't be written down in advance.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listNames(scratch.out()), expected);
}

} // namespace
} // namespace rastek::test
