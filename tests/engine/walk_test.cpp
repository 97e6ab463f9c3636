#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

using Names = std::vector<std::string>;

void addImageFile(const fs::path& path)
{
    Bytes file = quietFiller(40, 7);
    timgen::place(file, 40, timgen::makeTim({.mode = 2, .width = 2, .height = 2}));
    writeFile(path, file);
}

// The tree the walks start in:
//   s.bin, A/ (a.bin, A1/ (a1.bin)), B/ (b.bin),
//   .cache/ (c.bin), C -> A (a symbolic link to a directory)
class WalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* dir : {"A/A1", "B", ".cache"}) fs::create_directories(dir);
        for (const char* file : {"s.bin", "A/a.bin", "A/A1/a1.bin", "B/b.bin", ".cache/c.bin"})
            addImageFile(file);
        fs::create_directory_symlink("A", "C");
        startDir_ = fs::current_path().string();
    }

    // The files in which images were found, in the order they were searched.
    Names walk(const std::string& dirPattern, std::int32_t startLevel,
               RunResult expected = RunResult::Done, const std::string& inputPattern = "*.*")
    {
        RecordingSink sink;
        std::int32_t total = 0;
        EXPECT_EQ(runEngine(host_,
                            {.inputPattern = inputPattern, .dirPattern = dirPattern,
                             .startLevel = startLevel},
                            total, &sink),
                  expected);
        Names paths;
        for (const Found& image : sink.images) paths.push_back(image.path);
        return paths;
    }

    ScratchDir scratch_;
    RecordingHost host_;
    std::string startDir_;
};

struct WalkCase {
    const char* dirPattern;
    std::int32_t startLevel;
    Names order;
};

TEST_F(WalkTest, VisitsSubdirectoriesDepthFirstAndStartDirLast)
{
    const WalkCase cases[] = {
        {"*.*", 1, {"A/A1/a1.bin", "A/a.bin", "B/b.bin", "s.bin"}},
        {"*.*", 0, {"A/A1/a1.bin", "A/a.bin"}},
        {"*", 1, {"A/A1/a1.bin", "A/a.bin", "B/b.bin", "s.bin"}},
        {"", 1, {"s.bin"}},
        {" ", 1, {"s.bin"}},
        {"B*", 1, {"B/b.bin", "s.bin"}},
        {"A", 1, {"A/a.bin", "s.bin"}},  // A1 is entered only when its own name matches
        {"a*", 1, {"A/A1/a1.bin", "A/a.bin", "s.bin"}},
        {"Q*", 1, {"s.bin"}},
        {"Q*", 0, {"s.bin"}},
    };
    for (const WalkCase& c : cases) {
        EXPECT_EQ(walk(c.dirPattern, c.startLevel), c.order)
            << "'" << c.dirPattern << "' from level " << c.startLevel;
        EXPECT_EQ(fs::current_path().string(), startDir_) << c.dirPattern;
    }
}

TEST_F(WalkTest, ShowsEachDirectoryWithATrailingSlash)
{
    walk("*.*", 1);
    EXPECT_EQ(host_.callsOf({"directory"}),
              (Names{"directory:" + startDir_ + "/A/A1/", "directory:" + startDir_ + "/A/",
                     "directory:" + startDir_ + "/B/", "directory:" + startDir_ + "/"}));
}

// A pattern with a directory part names files of that directory; one that names a directory
// names all of its files. An absolute one names them once, with or without a walk.
TEST_F(WalkTest, PatternWithADirectoryPartNamesFilesThere)
{
    struct Case {
        std::string inputPattern;
        std::string dirPattern;
        Names found;
    };
    const std::string a = startDir_ + "/A";
    const Case cases[] = {
        {a + "/a.bin", " ", {a + "/a.bin"}},
        {a + "/*.BIN", " ", {a + "/a.bin"}},
        {a, " ", {a + "/a.bin"}},
        {a + "/", " ", {a + "/a.bin"}},
        {a + "/a.bin", "*.*", {a + "/a.bin"}},
        {"A1/*.bin", "*.*", {"A/A1/a1.bin"}},
        {startDir_ + "/none/a.bin", " ", {}},
        {a + "/A1/none.bin", " ", {}},
    };
    for (const Case& c : cases) {
        host_ = RecordingHost();
        EXPECT_EQ(walk(c.dirPattern, 1, RunResult::Done, c.inputPattern), c.found)
            << c.inputPattern << " walking " << c.dirPattern;
        EXPECT_EQ(fs::current_path().string(), startDir_) << c.inputPattern;
    }
}

TEST_F(WalkTest, DirectoryThatVanishesEndsTheWalkWith240)
{
    host_.onSearchFile = [](const std::string& name) {
        if (name == "a1.bin") fs::remove_all(fs::path("../../B"));
    };
    walk("*.*", 1, RunResult::DirectoryFailed);
    const Names tail = host_.callsOf({"signal", "directoryFailure"});
    EXPECT_EQ(tail, (Names{"signal", "directoryFailure:" + startDir_ + "/B"}));
    EXPECT_EQ(fs::current_path().string(), startDir_);
}

// Paths far longer than 260 characters are walked and written to without being cut.
TEST(WalkLongPaths, AreNeitherCutNorRefused)
{
    ScratchDir scratch;
    const std::string name(120, 'd');
    const fs::path deep = fs::path(name) / name / name;
    fs::create_directories(deep);
    addImageFile(deep / "x.bin");
    const fs::path outDir = scratch.out() / name / name;
    fs::create_directories(outDir);
    RecordingHost host;
    std::int32_t total = 0;
    ASSERT_EQ(runEngine(host, {.outputBase = (outDir / "ABC").string(), .dirPattern = "*.*"}, total),
              RunResult::Done);
    EXPECT_GT(fs::absolute(deep).string().size(), 360u);
    EXPECT_EQ(listNames(outDir), Names{"ABC00001.TIM"});
    EXPECT_EQ(host.callsOf({"directory"}).front(),
              "directory:" + fs::absolute(deep).string() + "/");
}

// A single-file pattern that the first directory of the walk lacks makes the rest of the call a
// wildcard run, in which TIM files are passed over.
TEST(WalkWildcardRun, SetByASingleFileMissingInTheFirstDirectory)
{
    for (const bool firstHasIt : {false, true}) {
        ScratchDir scratch;
        fs::create_directories("A/A1");
        addImageFile("A/x.tim");
        if (firstHasIt) addImageFile("A/A1/x.tim");
        RecordingHost host;
        RecordingSink sink;
        std::int32_t total = 0;
        ASSERT_EQ(runEngine(host, {.inputPattern = "x.tim", .dirPattern = "*.*", .flags = OPTS},
                            total, &sink),
                  RunResult::Done);
        Names paths;
        for (const Found& image : sink.images) paths.push_back(image.path);
        const Names expected = firstHasIt ? Names{"A/A1/x.tim", "A/x.tim"} : Names{};
        EXPECT_EQ(paths, expected)
            << "first directory has x.tim: " << firstHasIt;
    }
}

} // namespace
} // namespace rastek::test
