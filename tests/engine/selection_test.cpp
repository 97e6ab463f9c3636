#include <gtest/gtest.h>

#include "engine/input_scanner.hpp"
#include "test_support.hpp"

#include <cstring>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace rastek::test {
namespace {

using timgen::makeTim;

// A dot at index 0 does not count, so ".TIM" has no extension, while in "..A" the second dot is
// the first that counts and leaves "A".
TEST(Selection, ExtensionIsTheTextAfterTheFirstDotNotLeading)
{
    const std::pair<const char*, const char*> cases[] = {
        {"A.TIM", "TIM"}, {"A.B.TIM", "B.TIM"}, {".TIM", ""}, {"NAME", ""},
        {"A.", ""},       {"..A", "A"},         {"a.tar.gz", "tar.gz"},
    };
    for (const auto& [name, extension] : cases) EXPECT_EQ(fileExtension(name), extension) << name;
}

TEST(Selection, SkipListLinesMatchWholeIgnoringCase)
{
    const std::vector<std::string> list = {"STR", "XA"};
    EXPECT_TRUE(isSkippedExtension("str", list));
    EXPECT_TRUE(isSkippedExtension("Xa", list));
    EXPECT_FALSE(isSkippedExtension("stra", list));
    EXPECT_FALSE(isSkippedExtension("", list));
    // An empty entry matches a name without an extension; blanks in an entry are part of it and
    // are not trimmed.
    EXPECT_TRUE(isSkippedExtension("", {"BIN", ""}));
    EXPECT_FALSE(isSkippedExtension("STR", {" STR", "STR "}));
    EXPECT_FALSE(isSkippedExtension("STR", {}));
}

// Every file holds one image at offset 40 and one at offset 0 (the file's own image, which
// OPTS leaves out).
class SelectionRun : public ::testing::Test {
protected:
    void addFile(const std::string& name)
    {
        Bytes file = makeTim({.mode = 2, .width = 4, .height = 2, .seed = 1});
        // Brings the first image to exactly 40 bytes, so that the second starts at the offset the
        // tests expect.
        file.resize(40, 0x20);
        timgen::place(file, 40, makeTim({.mode = 8, .width = 2, .height = 2, .seed = 2}));
        writeFile(name, file);
    }

    // The files searched, as "name@offset" per image found.
    std::vector<std::string> run(const std::string& pattern, ExtractFlags flags)
    {
        RecordingSink sink;
        std::int32_t total = 0;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(runEngine(host_, {.inputPattern = pattern, .flags = flags}, total, &sink),
                  RunResult::Done);
        std::vector<std::string> found;
        for (const Found& image : sink.images)
            found.push_back(image.path + "@" + std::to_string(image.offset));
        return found;
    }

    ScratchDir scratch_;
    RecordingHost host_;
};

using Names = std::vector<std::string>;

TEST_F(SelectionRun, TimFilesOnlyWhenNamedAloneWithOpts)
{
    addFile("x.tim");
    addFile("Y.TiM");
    addFile("z.b.tim");
    // "z.b.tim" has the extension "b.tim", not "tim", so the TIM rule leaves it alone and the
    // wildcard still finds it.
    EXPECT_EQ(run("*.*", 0), (Names{"z.b.tim@0", "z.b.tim@40"}));
    EXPECT_EQ(run("*.*", OPTS), (Names{"z.b.tim@40"}));
    EXPECT_EQ(run("x.tim", 0), Names{});
    EXPECT_EQ(run("x.tim", OPTS), (Names{"x.tim@40"}));
    EXPECT_EQ(run("X.TIM", OPTS), Names{}) << "names are matched case-insensitively, opened exactly";
}

// The host hears of a TIM file that the input names by its name and the rule passes over, and
// of no file that a wildcard finds.
TEST_F(SelectionRun, NamedTimFilePassedOverIsNoted)
{
    addFile("x.tim");
    // Gives the "*.*" directory pattern below something to walk into.
    std::filesystem::create_directory("a");
    struct Case {
        std::string pattern;
        std::string dirPattern;
        ExtractFlags flags;
        Names notes;
    };
    const Case cases[] = {
        {"x.tim", "", 0, {"timPassedOver:x.tim"}},
        {"x.tim", "", OPTS, {}},
        {"*.tim", "", 0, {}},
        {"x.bin", "", 0, {}},
        // The walk meets "a" without x.tim first: from there on the pattern counts as a wildcard.
        {"x.tim", "*.*", OPTS, {"timPassedOver:x.tim"}},
    };
    for (const Case& c : cases) {
        // A new host per case keeps the notes of one run out of the next comparison.
        RecordingHost host;
        std::int32_t total = 0;
        RecordingSink sink;
        const EngineCall call{.inputPattern = c.pattern, .dirPattern = c.dirPattern, .flags = c.flags};
        EXPECT_EQ(runEngine(host, call, total, &sink), RunResult::Done);
        EXPECT_EQ(host.callsOf({"timPassedOver"}), c.notes) << c.pattern << " " << int(c.flags);
    }
}

TEST_F(SelectionRun, SkipListPassesFilesOverUnderOptn)
{
    for (const char* name : {"a.str", "B.Xa", "c.stra", "noext", "d.bin"}) addFile(name);
    host_.skipList = {"STR", "XA", ""};
    // Five files with two images each; "noext" is among them, so "*.*" also takes a name without a
    // dot.
    EXPECT_EQ(run("*.*", 0).size(), 10u);
    EXPECT_EQ(run("*.*", OPTN), (Names{"c.stra@0", "c.stra@40", "d.bin@0", "d.bin@40"}));
    // Neither padded entry matches, and with the empty entry gone "noext" is searched again, which
    // brings the count back to 10.
    host_.skipList = {" STR", "xa "};
    EXPECT_EQ(run("*.*", OPTN).size(), 10u);
}

TEST_F(SelectionRun, SkipListIsReadAgainForEveryFile)
{
    addFile("a.bin");
    addFile("b.bin");
    // The list changes while the first file is searched.
    host_.onSearchFile = [&](const std::string&) { host_.skipList = {"BIN"}; };
    // a.bin passed the check while the list was still empty; a list read once per run would let
    // b.bin through too.
    EXPECT_EQ(run("*.*", OPTN), (Names{"a.bin@0", "a.bin@40"}));
}

TEST_F(SelectionRun, WildcardPatternsSearchMatchingOrdinaryFilesInListingOrder)
{
    for (const char* name : {"b.BIN", "A.bin", "c.bin2", ".hidden.bin"}) addFile(name);
    std::filesystem::create_directory("dir.bin");
    // "c.bin2" shows that the pattern must match to the end of the name; the dot file and the
    // directory are left out although their names end in ".bin".
    EXPECT_EQ(run("*.bin", 0), (Names{"A.bin@0", "A.bin@40", "b.BIN@0", "b.BIN@40"}));
    EXPECT_EQ(host_.callsOf({"search"}), (Names{"search:A.bin", "search:b.BIN"}));
}

// A device, FIFO or socket that the input names is said so and never opened (a FIFO's open would
// show to its writer, a CD drive's would wake it); found by a wildcard it is no file of the
// listing. Such an input alone leaves the run with nothing read.
TEST_F(SelectionRun, InputThatIsNoRegularFileIsNamedAndNeverOpened)
{
    addFile("a.bin");
    ASSERT_EQ(::mkfifo("pipe.bin", 0600), 0);
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "sock.bin");
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(::inotify_add_watch(watch, "pipe.bin", IN_OPEN | IN_ACCESS), 0);
    struct Case {
        std::string pattern;
        std::string dirPattern;
        Names messages;
        bool inputUnread;
    };
    const Case cases[] = {
        {"pipe.bin", "", {"--- It can't open --- : pipe.bin | pipe.bin | not a regular file (a FIFO)"}, true},
        {"sock.bin", "", {"--- It can't open --- : sock.bin | sock.bin | not a regular file (a socket)"}, true},
        {"/dev/null", "", {"--- It can't open --- : null | /dev/null | not a regular file (a character device)"}, true},
        {"*.bin", "", {}, false},
        {"pipe.bin", "*.*", {"--- It can't open --- : pipe.bin | pipe.bin | not a regular file (a FIFO)"}, true},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        std::int32_t total = 0;
        RecordingSink sink;
        SearchTally tally;
        const EngineCall call{.inputPattern = c.pattern, .dirPattern = c.dirPattern};
        EXPECT_EQ(runEngine(host, call, total, &sink, posixFileLayer(), &tally), RunResult::Done);
        Names messages;
        for (const EngineMessage& m : host.messages)
            messages.push_back(m.text + " | " + m.path + " | " + m.reason);
        EXPECT_EQ(messages, c.messages) << c.pattern;
        EXPECT_EQ(host.callsOf({"signal"}).size(), c.messages.size()) << c.pattern;
        EXPECT_EQ(tally.inputUnread(), c.inputUnread) << c.pattern;
    }
    inotify_event event{};
    EXPECT_LT(::read(watch, &event, sizeof event), 0) << "the FIFO was opened";
    ::close(watch);
    ::close(socketFd);
}

} // namespace
} // namespace rastek::test
