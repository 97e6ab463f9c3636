/*
 * Runs the extraction engine against inputs that can't be opened, outputs that can't be created,
 * written or closed, an input that shrinks and a block that can't be allocated, then checks the
 * result, the calls the host recorded and the files left in "out/". Some faults come from
 * FileLayer subclasses that set errno and return -1 as the system calls do; others are real, made
 * with permissions, a resource limit or a resized file. The fixture's host_ and total_ carry over
 * from one run to the next, so tests that loop over runs replace host_, and clear old outputs
 * where they would disturb the next round.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

using Names = std::vector<std::string>;
using timgen::makeTim;

// Two input files: a.bin with a small image and a long one (340 bytes), b.bin with one small
// image. Output goes to "out/" as ABC00001.TIM and on.
class FailureTest : public ::testing::Test {
protected:
    void SetUp() override { writeInputs(); }

    // Also called in mid-test to restore an a.bin that was cut. The fixed seeds give the same
    // bytes again, so earlier expectations still hold. a.bin has 5 filler bytes, the small image
    // at 5 and the long one at 77, 417 bytes in all.
    void writeInputs()
    {
        // The first image has 72 bytes: 8 of header, a colour table block of 12 + 32 and a pixel
        // block of 12 + 2 x 2 x 2. The second has 8 + 12 + 2 x 16 x 10 = 340. The limits and cuts
        // in the tests below depend on these sizes.
        images_ = {makeTim({.mode = 8, .width = 2, .height = 2, .seed = 1}),
                   makeTim({.mode = 2, .width = 16, .height = 10, .seed = 2}),
                   makeTim({.mode = 9, .width = 2, .height = 2, .seed = 3})};
        Bytes a = quietFiller(5, 1);
        a.insert(a.end(), images_[0].begin(), images_[0].end());
        a.insert(a.end(), images_[1].begin(), images_[1].end());
        writeFile("a.bin", a);
        writeFile("b.bin", images_[2]);
    }

    // An empty outputBase stands for the scratch directory's own base, which lets a test pass ""
    // to reach the later parameters. The default block of 64 bytes is smaller than either image in
    // a.bin, so both cross block borders.
    RunResult run(FileLayer& files = posixFileLayer(), const std::string& outputBase = "",
                  std::size_t blockSize = 64, ExtractFlags flags = OPTESS)
    {
        return runEngine(host_,
                         {.outputBase = outputBase.empty() ? scratch_.outBase() : outputBase,
                          .flags = flags,
                          .blockSize = blockSize},
                         total_, nullptr, files);
    }

    Names outputs() const { return listNames(scratch_.out()); }
    Bytes output(const std::string& name) const { return readFile(scratch_.out() / name); }
    Names lastCalls(std::size_t count) const
    {
        // The host must have recorded at least `count` calls, or the range would start before the
        // vector.
        return Names(host_.calls.end() - std::ptrdiff_t(count), host_.calls.end());
    }

    ScratchDir scratch_;
    RecordingHost host_;
    std::int32_t total_ = 0;
    std::vector<Bytes> images_;
};

// Fails to open the inputs named.
class DenyOpen : public FileLayer {
public:
    std::set<std::string> denied;
    int openForReading(const char* path) override
    {
        // Compares the path as text, exactly as the engine passes it, so the names in `denied`
        // must be spelled the same way.
        if (denied.count(path)) {
            errno = EACCES;
            return -1;
        }
        return FileLayer::openForReading(path);
    }
};

TEST_F(FailureTest, InputThatCannotBeOpenedIsReportedAndPassedOver)
{
    DenyOpen files;
    files.denied = {"a.bin"};
    ASSERT_EQ(run(files), RunResult::Done);
    // Only b.bin is announced as searched: the failed open comes before the search of a.bin is
    // shown.
    EXPECT_EQ(host_.callsOf({"signal", "message", "search"}),
              (Names{"signal", "message:--- It can't open --- : a.bin", "search:b.bin"}));
    // The file passed over used up no number, so the image of b.bin gets the first name.
    EXPECT_EQ(outputs(), Names{"ABC00001.TIM"});
    EXPECT_EQ(output("ABC00001.TIM"), images_[2]);
}

TEST_F(FailureTest, UnreadableInputFileIsReportedAndPassedOver)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root can read a file without read permission";
    fs::permissions("a.bin", fs::perms::none);
    ASSERT_EQ(run(), RunResult::Done);
    EXPECT_EQ(host_.callsOf({"signal", "message"}),
              (Names{"signal", "message:--- It can't open --- : a.bin"}));
    EXPECT_EQ(outputs(), Names{"ABC00001.TIM"});
}

// Creates the first `allowed` output files, then refuses with EACCES.
class FailCreate : public FileLayer {
public:
    int allowed = 0;
    int createExclusive(const char* path) override
    {
        return allow() ? FileLayer::createExclusive(path) : -1;
    }
    int createUnnamed(const char* directory) override
    {
        return allow() ? FileLayer::createUnnamed(directory) : -1;
    }

private:
    // Both ways of creating an output draw on this one count, so the limit holds whichever the
    // engine uses. With `allowed` = 1 the first call sees 1 and passes, the second sees 0 and is
    // refused.
    bool allow()
    {
        if (allowed-- > 0) return true;
        errno = EACCES;
        return false;
    }
};

TEST_F(FailureTest, OutputThatCannotBeCreatedEndsTheRunWith253)
{
    struct Case {
        const char* what;
        std::string outputBase;
        int allowed;  // outputs created before the failure (FailCreate), -1: real file system
    };
    // A plain file where the path needs a directory, for the second case.
    writeFile(scratch_.root() / "plain", {});
    const Case cases[] = {
        {"missing directory", (scratch_.root() / "missing" / "ABC").string(), -1},
        {"directory is a file", (scratch_.root() / "plain" / "ABC").string(), -1},
        {"second creation refused", scratch_.outBase(), 1},
    };
    for (const Case& c : cases) {
        host_ = RecordingHost();
        FailCreate failing;
        failing.allowed = c.allowed;
        // A reference to the base class, so calls still reach the overrides in `failing`.
        FileLayer& files = c.allowed < 0 ? posixFileLayer() : failing;
        // OPTU: a name that can't be created is not a taken name to step over.
        EXPECT_EQ(run(files, c.outputBase, 64, OPTESS | OPTU), RunResult::CannotCreate) << c.what;
        EXPECT_EQ(lastCalls(2), (Names{"signal", "message:Can't make the file"})) << c.what;
        EXPECT_TRUE(host_.callsOf({"ask"}).empty()) << c.what;
        EXPECT_EQ(total_, c.allowed < 0 ? 0 : 1) << c.what << ": the image not made is not counted";
        EXPECT_EQ(host_.lastTotalShown(), total_) << c.what;
        // run() adds to total_, so it goes back to 0 for the next case's expected count.
        total_ = 0;
        // The run ends at the failure: b.bin is not searched.
        EXPECT_EQ(host_.callsOf({"search"}), Names{"search:a.bin"}) << c.what;
    }
    // The image written before the failure stays.
    EXPECT_EQ(outputs(), Names{"ABC00001.TIM"});
    EXPECT_EQ(output("ABC00001.TIM"), images_[0]);
}

TEST_F(FailureTest, OutputDirectoryWithoutPermissionGives253)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
    // With read and execute the directory can be listed and entered but takes no new file; with
    // none it can't even be entered.
    const fs::perms cases[] = {fs::perms::owner_read | fs::perms::owner_exec, fs::perms::none};
    for (const fs::perms perms : cases) {
        host_ = RecordingHost();
        fs::permissions(scratch_.out(), perms);
        EXPECT_EQ(run(posixFileLayer(), "", 64, OPTESS | OPTU), RunResult::CannotCreate);
        EXPECT_EQ(lastCalls(2), (Names{"signal", "message:Can't make the file"}));
        EXPECT_TRUE(host_.callsOf({"ask"}).empty());
        // Restored so that the directory can be used and removed again. The checks above are
        // EXPECT_, not ASSERT_, so a failed one doesn't skip this line.
        fs::permissions(scratch_.out(), fs::perms::owner_all);
    }
}

// A disk that fills up: writes succeed for `room` bytes in all, then write what still fits
// and fail with ENOSPC. Optionally the close of an output fails instead.
class FullDisk : public FileLayer {
public:
    std::uint64_t room = 0;
    bool failClose = false;
    // Descriptors of the outputs created, so that failClose leaves the closing of inputs alone.
    std::set<int> outputs;

    int createExclusive(const char* path) override
    {
        return noteOutput(FileLayer::createExclusive(path));
    }
    int createUnnamed(const char* directory) override
    {
        return noteOutput(FileLayer::createUnnamed(directory));
    }
    int noteOutput(int fd)
    {
        if (fd >= 0) outputs.insert(fd);
        return fd;
    }
    // Gives a short write before the failure, as a real disk can. With room for 36 bytes, a call
    // for 64 writes 36 and returns that; the next call finds no room and fails. A caller must go
    // on after a short write to learn of the error.
    ssize_t write(int fd, const void* data, std::size_t count) override
    {
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        const auto fits = std::size_t(std::min<std::uint64_t>(room, count));
        room -= fits;
        return FileLayer::write(fd, data, fits);
    }
    int close(int fd) override
    {
        // The descriptor is really closed before the failure is reported, so it doesn't leak.
        const int result = FileLayer::close(fd);
        if (failClose && outputs.count(fd)) {
            errno = EIO;
            return -1;
        }
        return result;
    }
};

TEST_F(FailureTest, FullDiskGives254AndLeavesNoPartialImage)
{
    // The three images need 72 + 340 + 552 = 964 bytes and the largest room below is 72 + 339 =
    // 411, so no case lets the run finish. At small - 1 even the first image lacks a byte and must
    // go; from small on it is whole and must stay.
    const std::uint64_t small = images_[0].size();
    struct Case {
        std::uint64_t room;
        std::size_t blockSize;
        Names left;
    };
    const Case cases[] = {
        {0, 64, {}},
        {small - 1, 64, {}},
        {small, 64, {"ABC00001.TIM"}},
        {small + 1, 64, {"ABC00001.TIM"}},
        {small + 100, 64, {"ABC00001.TIM"}},   // in a chunk of the long image
        {small + 339, 64, {"ABC00001.TIM"}},   // the long image's last byte
        {small + 100, kBlockSize, {"ABC00001.TIM"}},
    };
    for (const Case& c : cases) {
        const std::string context = "room " + std::to_string(c.room) + " block " +
                                    std::to_string(c.blockSize);
        // Left in place, the last round's ABC00001.TIM would be a taken name and the host would be
        // asked for a new base.
        for (const auto& name : outputs()) fs::remove(scratch_.out() / name);
        host_ = RecordingHost();
        FullDisk files;
        files.room = c.room;
        EXPECT_EQ(run(files, "", c.blockSize), RunResult::CannotWrite) << context;
        EXPECT_EQ(lastCalls(2),
                  (Names{"signal", "message:Can't Write to the file . Please check the disk space"}))
            << context;
        EXPECT_EQ(outputs(), c.left) << context;
        if (!c.left.empty()) {
            EXPECT_EQ(output("ABC00001.TIM"), images_[0]) << context;
        }
    }
}

TEST_F(FailureTest, FailedCloseOfAnOutputGives254AndRemovesIt)
{
    FullDisk files;
    // Far more than the images need, so no write fails and the close is the sole cause. The image
    // was written in full, yet it must not stay.
    files.room = 1 << 20;
    files.failClose = true;
    EXPECT_EQ(run(files), RunResult::CannotWrite);
    EXPECT_EQ(lastCalls(2),
              (Names{"signal", "message:Can't Write to the file . Please check the disk space"}));
    EXPECT_TRUE(outputs().empty());
}

// The real thing: a file size limit in a child process makes its writes fail.
TEST_F(FailureTest, FileSizeLimitGives254AndLeavesNoPartialImage)
{
    // The limit applies to a whole process, so a child takes it and the test program keeps its
    // own. The child's host_ is a copy the parent can't see; what it recorded has to come back in
    // the exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process. Ignored, it leaves the write to fail with an
        // error that the engine can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200, 200};  // the small image fits, the long one doesn't
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
        const RunResult result = run();
        // The child leaves with _exit, which runs no destructors, so the fixture's clean-up is
        // left to the parent. Status 1 means the limit wasn't set, 2 that the message was missing;
        // otherwise it is the run's result, 254, which fits the 8 bits a status keeps.
        const bool messaged = !host_.messages.empty() &&
                              host_.messages.back().text ==
                                  "Can't Write to the file . Please check the disk space";
        ::_exit(messaged ? int(result) : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(RunResult::CannotWrite));
    EXPECT_EQ(outputs(), Names{"ABC00001.TIM"});
    EXPECT_EQ(output("ABC00001.TIM"), images_[0]);
}

// The input shrinks after its size was taken: the copy ends with what was read and nothing of
// a cut image is left.
TEST_F(FailureTest, InputThatShrinksWhileReadLeavesNoCutImage)
{
    const std::uint64_t longStart = 5 + images_[0].size();
    // With the long image at 77 these are 3 (in the filler), 20 (in the small image), 81 (in the
    // long image's header), 137 (in its pixels) and 416 (one byte short of the end).
    const std::uint64_t cuts[] = {3, 20, longStart + 4, longStart + 60, longStart + 339};
    for (const std::size_t blockSize : kTestBlockSizes) {
        for (const std::uint64_t cut : cuts) {
            const std::string context = "cut at " + std::to_string(cut) + " block " +
                                        std::to_string(blockSize);
            for (const auto& name : outputs()) fs::remove(scratch_.out() / name);
            writeInputs();
            host_ = RecordingHost();
            // Set after host_ is replaced, since a new host has no hook. It cuts a.bin when its
            // search is announced and leaves b.bin whole.
            host_.onSearchFile = [cut](const std::string& name) {
                if (name == "a.bin") fs::resize_file(name, cut);
            };
            EXPECT_EQ(run(posixFileLayer(), "", blockSize), RunResult::Done) << context;
            for (const auto& name : outputs()) {
                const Bytes bytes = output(name);
                EXPECT_TRUE(bytes == images_[0] || bytes == images_[2]) << context << " " << name;
            }
            // b.bin is searched last, so its image has the highest number and comes last by name.
            // It must come out whatever happened to a.bin.
            EXPECT_EQ(output(outputs().back()), images_[2]) << context;
        }
    }
}

TEST_F(FailureTest, BlockThatCannotBeAllocatedGives252BeforeAnyFile)
{
    Engine engine(host_);
    // 2 to the power of 62 bytes, more than an address space can give, so the allocation fails on
    // a 64-bit machine.
    engine.setBlockSize(std::size_t(1) << 62);
    EXPECT_EQ(engine.rastekpr("*.*", scratch_.outBase(), "", total_, OPTESS, 0, 1, ""),
              RunResult::NoMemory);
    EXPECT_EQ(lastCalls(2), (Names{"signal", "message:not enough memory"}));
    EXPECT_TRUE(host_.callsOf({"search", "directory"}).empty());
}

TEST_F(FailureTest, NoSignalWhenTheRunSucceeds)
{
    // The prepared file makes the first name taken, so the run has to ask and gets "NEW".
    writeFile(scratch_.out() / "ABC00001.TIM", {});
    writeFile("skipped.tim", images_[0]);
    host_.answers = {"NEW"};
    ASSERT_EQ(run(), RunResult::Done);
    // The prepared file, two images from a.bin and one from b.bin; skipped.tim adds none.
    EXPECT_EQ(outputs().size(), 4u);
    EXPECT_TRUE(host_.callsOf({"signal", "message"}).empty());
}

} // namespace
} // namespace rastek::test
