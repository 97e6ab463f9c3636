#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// Whether a listing taken long after the directory's last change is kept (settling 0) or one just
// taken is read again (the default), the next subdirectory is the one the directory holds now.
TEST_F(DirListing, SubdirectoryListingFollowsTheDirectory)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        std::optional<std::string> afterDir;  // the subdirectory that lists after "Dir" then
    };
    const Case cases[] = {
        {"nothing changed", [] {}, "sub.bin"},
        {"one made before the next", [this] { fs::create_directory(dir_ / "M"); }, "M"},
        {"the next removed", [this] { fs::remove(dir_ / "sub.bin"); }, std::nullopt},
        {"the asked-after one removed", [this] { fs::remove(dir_ / "Dir"); }, "sub.bin"},
    };
    for (const std::int64_t settling : {std::int64_t(0), SubdirectoryListing::kSettlingNanoseconds}) {
        for (const Case& c : cases) {
            fs::remove_all(dir_);
            fs::create_directory(dir_);
            SetUp();
            SubdirectoryListing listing(dir_, "*.*", settling);
            const std::string dir = "Dir";
            EXPECT_EQ(listing.nextAfter(nullptr), std::optional<std::string>("Dir")) << c.what;
            c.change();
            EXPECT_EQ(listing.nextAfter(&dir), c.afterDir) << c.what << ", settling " << settling;
        }
    }
}

} // namespace
} // namespace rastek
