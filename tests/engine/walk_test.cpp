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

// The tree changed while the walk is under way: each step up lists the parent again and goes on
// with the directory that lists after the finished one, so a directory made meanwhile is
// visited where it lists, one removed is not sought, and one that vanished between its listing
// and its entering is passed over with a notice.
TEST_F(WalkTest, FollowsTheTreeAsItIsWhenItStepsUp)
{
    struct Case {
        const char* what;
        std::string moment;  // the file whose search starts, or "event N" for the N-th events call
        std::function<void(const fs::path&)> change;  // given the directory the walk starts in
        Names order;
        Names vanished;
    };
    const auto makeImageDir = [](const fs::path& dir, const std::string& file) {
        return [=](const fs::path& start) {
            fs::create_directories(start / dir);
            addImageFile(start / dir / file);
        };
    };
    const Case cases[] = {
        {"a later sibling removed", "a1.bin", [](const fs::path& start) { fs::remove_all(start / "B"); },
         {"A/A1/a1.bin", "A/a.bin", "s.bin"}, {}},
        {"the finished directory removed", "a.bin", [](const fs::path& start) { fs::remove_all(start / "A"); },
         {"A/A1/a1.bin", "A/a.bin", "B/b.bin", "s.bin"}, {}},
        {"a sibling made after the finished one", "a1.bin", makeImageDir("A/A2", "a2.bin"),
         {"A/A1/a1.bin", "A/A2/a2.bin", "A/a.bin", "B/b.bin", "s.bin"}, {}},
        {"a directory made between two", "a.bin", makeImageDir("AA", "aa.bin"),
         {"A/A1/a1.bin", "A/a.bin", "AA/aa.bin", "B/b.bin", "s.bin"}, {}},
        {"a directory made before the place", "a1.bin", makeImageDir("0", "z.bin"),
         {"A/A1/a1.bin", "A/a.bin", "B/b.bin", "s.bin"}, {}},
        // Events 1 and 2 are the descent's steps into A and A1, before A1 is entered.
        {"removed before it was entered", "event 2", [](const fs::path& start) { fs::remove_all(start / "A/A1"); },
         {"A/a.bin", "B/b.bin", "s.bin"}, {"A/A1"}},
        {"replaced by a file before it was entered", "event 2",
         [](const fs::path& start) {
             fs::remove_all(start / "A/A1");
             writeFile(start / "A/A1", {});
         },
         {"A/a.bin", "B/b.bin", "s.bin"}, {"A/A1"}},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        SetUp();
        host_ = RecordingHost();
        bool done = false;
        const auto changeOnce = [&] {
            if (!std::exchange(done, true)) c.change(startDir_);
        };
        if (c.moment.starts_with("event ")) {
            const int at = std::stoi(c.moment.substr(6));
            host_.onEvents = [at, &changeOnce](int n) { if (n == at) changeOnce(); };
        } else {
            host_.onSearchFile = [&](const std::string& name) { if (name == c.moment) changeOnce(); };
        }
        EXPECT_EQ(walk("*.*", 1), c.order) << c.what;
        Names vanished;
        for (const std::string& call : host_.callsOf({"directoryVanished"}))
            vanished.push_back(fs::relative(call.substr(call.find(':') + 1), startDir_).string());
        EXPECT_EQ(vanished, c.vanished) << c.what;
        EXPECT_TRUE(host_.callsOf({"directoryFailure"}).empty()) << c.what;
        EXPECT_EQ(fs::current_path().string(), startDir_) << c.what;
    }
}

// A directory that is there and can't be entered still ends the walk: here A1, replaced by a
// link to itself between its listing and its entering.
TEST_F(WalkTest, DirectoryThatCannotBeEnteredEndsTheWalkWith240)
{
    host_.onEvents = [&](int n) {
        if (n != 2) return;
        fs::remove_all(fs::path(startDir_) / "A/A1");
        fs::create_directory_symlink("A1", fs::path(startDir_) / "A/A1");
    };
    walk("*.*", 1, RunResult::DirectoryFailed);
    EXPECT_EQ(host_.callsOf({"signal", "directoryFailure"}),
              (Names{"signal", "directoryFailure:" + startDir_ + "/A/A1"}));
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
