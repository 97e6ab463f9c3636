/*
 * Checks listFiles and listSubdirectories against a real directory built afresh for every test. A
 * directory, a fifo and a dangling link all carry names ending in .bin, so the kind of entry must
 * decide the result, not the name. The expected lists are exact and so fix the order too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "tests/support/temp_directory.hpp"
#include "platform/dir_listing.hpp"

namespace fs = std::filesystem;

namespace rastek {
namespace {

using test::TempDirectory;

using Names = std::vector<std::string>;

// A directory with every kind of entry a listing must sort out.
class DirListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"b.bin", "A.BIN", "c.txt", ".hidden.bin"})
            std::ofstream(dir_ / file) << "x";
        for (const char* sub : {"sub.bin", "Dir", ".git"}) fs::create_directory(dir_ / sub);
        // Link targets are relative and resolve from dir_, so link.bin counts as an ordinary file
        // through c.txt.
        fs::create_symlink("c.txt", dir_ / "link.bin");
        fs::create_symlink("missing", dir_ / "dead.bin");
        fs::create_directory_symlink("Dir", dir_ / "dirlink");
        ASSERT_EQ(::mkfifo((dir_ / "fifo.bin").c_str(), 0600), 0);
    }


    TempDirectory scratch_{"rastek-list"};
    // Initialised from scratch_, which must therefore stay declared above it.
    const fs::path& dir_ = scratch_.path();
};

TEST_F(DirListing, FilesAreOrdinaryFilesAndLinksToThem)
{
    EXPECT_EQ(listFiles(dir_, "*.bin"), (Names{"A.BIN", "b.bin", "link.bin"}));
    EXPECT_EQ(listFiles(dir_, "*.*"), (Names{"A.BIN", "b.bin", "c.txt", "link.bin"}));
    // Without a wildcard, case is still ignored, and the spelling on disk is returned.
    EXPECT_EQ(listFiles(dir_, "C.TXT"), Names{"c.txt"});
}

// A pattern leaves hidden files out; a file named exactly is listed whatever its name.
TEST_F(DirListing, HiddenFileOnlyWhenNamed)
{
    EXPECT_EQ(listFiles(dir_, ".hidden.bin"), Names{".hidden.bin"});
    EXPECT_EQ(listFiles(dir_, ".HIDDEN.BIN"), Names{".hidden.bin"});
    EXPECT_EQ(listFiles(dir_, ".*"), Names{});
    EXPECT_EQ(listFiles(dir_, ".git"), Names{});
    EXPECT_EQ(listSubdirectories(dir_, ".git"), Names{});
}

TEST_F(DirListing, SubdirectoriesLeaveOutHiddenOnesAndLinks)
{
    // dirlink is missing although it leads to a listed directory.
    EXPECT_EQ(listSubdirectories(dir_, "*.*"), (Names{"Dir", "sub.bin"}));
    EXPECT_EQ(listSubdirectories(dir_, "S*"), Names{"sub.bin"});
    EXPECT_EQ(listSubdirectories(dir_, "*.txt"), Names{});
}

TEST_F(DirListing, MissingDirectoryListsNothing)
{
    EXPECT_TRUE(listFiles(dir_ / "nowhere", "*.*").empty());
    // b.bin is a file, so this path exists but cannot be listed.
    EXPECT_TRUE(listSubdirectories(dir_ / "b.bin", "*.*").empty());
}

} // namespace
} // namespace rastek
