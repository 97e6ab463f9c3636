/*
 * Runs replaceFileWhole on real files in a temporary directory, through a ReplaceSteps object that
 * can make one chosen system call fail. The parameterised tests break one step per run and require
 * the old content, or an empty directory, to remain with no extra files. The FileReplaceOnce tests
 * cover file modes, symbolic links and a failing hard link, where the errno decides whether the
 * save goes on.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "tests/support/temp_directory.hpp"
#include "platform/file_replace.hpp"

namespace fs = std::filesystem;

namespace rastek {
namespace {

using test::TempDirectory;

// The values serve as indexes into kNames in stepName, so both lists must keep the same order.
enum class Step {
    None, Create, SetMode, Write, SyncFile, Close, OpenDirectory, Link, Rename, SyncDirectory
};

// The real calls, with the one chosen step failing as an I/O error would (or as `error` says).
class FailingSteps : public ReplaceSteps {
public:
    FailingSteps(Step failing, int error = EIO) : failing_(failing), error_(error) {}

    int createTemporary(std::string& name) override
    {
        return fail(Step::Create) ? -1 : ReplaceSteps::createTemporary(name);
    }
    int setMode(int fd, mode_t mode) override
    {
        return fail(Step::SetMode) ? -1 : ReplaceSteps::setMode(fd, mode);
    }
    ssize_t write(int fd, const void* data, std::size_t count) override
    {
        if (fail(Step::Write)) return -1;
        // At most three bytes go out per call, so the caller has to loop on the returned count:
        // "new content" is 11 bytes and needs four writes, 3 + 3 + 3 + 2.
        return ReplaceSteps::write(fd, data, std::min<std::size_t>(count, 3));  // short writes
    }
    int sync(int fd) override
    {
        struct stat info {};
        ::fstat(fd, &info);
        // Files and directories are synced through the same call, so the descriptor's type tells
        // which of the two steps this is.
        const Step step = S_ISDIR(info.st_mode) ? Step::SyncDirectory : Step::SyncFile;
        return fail(step) ? -1 : ReplaceSteps::sync(fd);
    }
    int close(int fd) override
    {
        // A failed close still closes the descriptor, as close() does.
        const int result = ReplaceSteps::close(fd);
        // fail() runs after the real close, so the errno it sets cannot be overwritten by that
        // call.
        return fail(Step::Close) ? -1 : result;
    }
    int openDirectory(const char* path) override
    {
        return fail(Step::OpenDirectory) ? -1 : ReplaceSteps::openDirectory(path);
    }
    int link(const char* from, const char* to) override
    {
        return fail(Step::Link) ? -1 : ReplaceSteps::link(from, to);
    }
    int rename(const char* from, const char* to) override
    {
        // Only the first rename, the one that puts the new file in place, fails.
        if (failing_ == Step::Rename && !renamed_) {
            // Once set, later renames on this object reach the real call, so a rename made while
            // recovering is not blocked.
            renamed_ = true;
            errno = error_;
            return -1;
        }
        return ReplaceSteps::rename(from, to);
    }

private:
    // Sets errno as a failing system call would, but only for the chosen step; otherwise errno is
    // left alone and the override goes on to the real call.
    bool fail(Step step)
    {
        if (step != failing_) return false;
        errno = error_;
        return true;
    }

    Step failing_;
    int error_;
    bool renamed_ = false;
};

class FileReplace : public ::testing::TestWithParam<Step> {
protected:
    void SetUp() override
    {
        file_ = (dir_ / "Rastek95.ini").string();
    }

    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDirectory scratch_{"rastek-replace"};
    const fs::path& dir_ = scratch_.path();
    std::string file_;
};

TEST_P(FileReplace, FailedStepLeavesThePreviousFileAsItWas)
{
    write(file_, "[Old]\nkey=value\n");
    FailingSteps steps(GetParam());
    // Cleared so that the EIO found below must come from the replace. It also has to survive
    // whatever cleaning up follows the failed step.
    errno = 0;
    EXPECT_FALSE(replaceFileWhole(file_, "[New]\nkey=other value\n", steps));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(read(file_), "[Old]\nkey=value\n");
    // Exactly one entry: neither a temporary file nor a second link to the old content may stay
    // behind.
    EXPECT_EQ(entries(), std::vector<std::string>{"Rastek95.ini"});
}

TEST_P(FileReplace, FailedStepCreatesNoNewFile)
{
    FailingSteps steps(GetParam());
    EXPECT_FALSE(replaceFileWhole(file_, "[New]\n", steps));
    EXPECT_TRUE(entries().empty());
}

// Supplies the test name suffix, which googletest limits to letters, digits and underscores and
// requires to be unique.
std::string stepName(const ::testing::TestParamInfo<Step>& step)
{
    static const char* const kNames[] = {"None",  "Create",        "SetMode", "Write",
                                         "SyncFile", "Close",       "OpenDirectory", "Link",
                                         "Rename", "SyncDirectory"};
    return kNames[int(step.param)];
}

// Step::Link is left out because its failure has no single outcome: with EPERM the file is still
// saved, with EIO the save is refused. Two tests below cover these cases.
INSTANTIATE_TEST_SUITE_P(EveryStep, FileReplace,
                         ::testing::Values(Step::Create, Step::SetMode, Step::Write,
                                           Step::SyncFile, Step::Close, Step::OpenDirectory,
                                           Step::Rename, Step::SyncDirectory),
                         stepName);

// Borrows the fixture's helpers for tests that run once. They must not call GetParam(), which has
// no value under TEST_F.
class FileReplaceOnce : public FileReplace {};

TEST_F(FileReplaceOnce, ReplacesTheContentAndKeepsTheMode)
{
    write(file_, "old");
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
    // No override asks about Step::None, so nothing fails, but writes are still cut to three
    // bytes.
    FailingSteps steps(Step::None);
    ASSERT_TRUE(replaceFileWhole(file_, "new content", steps));
    EXPECT_EQ(read(file_), "new content");
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0640));
    EXPECT_EQ(entries(), std::vector<std::string>{"Rastek95.ini"});
}

TEST_F(FileReplaceOnce, NewFileGetsTheUsualMode)
{
    // The umask belongs to the whole process, so it is fixed for one call and restored before any
    // assertion can leave the test. With 022 the usual 0666 becomes 0644.
    const mode_t mask = ::umask(022);
    const bool replaced = replaceFileWhole(file_, "new");
    ::umask(mask);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0644));
}

TEST_F(FileReplaceOnce, LinkedFileIsReplacedThroughTheLink)
{
    fs::create_directory(dir_ / "real");
    write((dir_ / "real/settings.ini").string(), "old");
    fs::create_symlink("real/settings.ini", file_);
    ASSERT_TRUE(replaceFileWhole(file_, "new"));
    // Renaming onto file_ itself would have turned the link into a plain file.
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(read((dir_ / "real/settings.ini").string()), "new");
}

TEST_F(FileReplaceOnce, FileSystemWithoutHardLinksStillSaves)
{
    write(file_, "old");
    // EPERM is what link() reports where the file system has no hard links.
    FailingSteps steps(Step::Link, EPERM);
    ASSERT_TRUE(replaceFileWhole(file_, "new", steps));
    EXPECT_EQ(read(file_), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"Rastek95.ini"});
}

TEST_F(FileReplaceOnce, FailedLinkOfThePreviousFileStopsTheSave)
{
    write(file_, "old");
    FailingSteps steps(Step::Link, EIO);
    EXPECT_FALSE(replaceFileWhole(file_, "new", steps));
    EXPECT_EQ(read(file_), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"Rastek95.ini"});
}

} // namespace
} // namespace rastek
