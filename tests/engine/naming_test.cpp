/*
 * Checks how output names are built and what the engine does when a name can't be used. The first
 * tests drive OutputNaming alone: base and number share eight characters before ".TIM", and
 * advance() moves the number on. The NamingRun tests then extract real images and compare the
 * files, the questions put to the host and the totals. A name that is too long leads to a question
 * for a new base, and so does a taken one unless OPTU is set, which steps to the next number
 * instead.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/output_naming.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

struct NameCase {
    const char* outputBase;
    std::int64_t images;  // how many times the counter has moved on
    const char* fileName;
    // False when base and number need more than eight characters; fileName then shows the base cut
    // to make room for the digits.
    bool fits;
};

TEST(OutputNaming, NameFieldAndFit)
{
    // Zeros fill the gap between base and number: "A" and 32768 need six characters and get two
    // zeros. "ABCDEFG" and 10 need nine, so the base loses its last letter and the name doesn't
    // fit.
    const NameCase cases[] = {
        {"/o/ABC", 0, "ABC00001.TIM", true},  // shown before the first image
        {"/o/ABC", 1, "ABC00001.TIM", true},
        {"/o/ABC", 10, "ABC00010.TIM", true},
        {"", 1, "00000001.TIM", true},
        {"/o/", 1, "00000001.TIM", true},
        {"ABCDEFG", 9, "ABCDEFG9.TIM", true},
        {"ABCDEFG", 10, "ABCDEF10.TIM", false},
        {"ABCDEFGH", 1, "ABCDEFG1.TIM", false},
        {"A", 32768, "A0032768.TIM", true},  // no wrap at 32,767
        {"ABCDE", 999, "ABCDE999.TIM", true},
        {"ABCDE", 1000, "ABCD1000.TIM", false},
        {"日本", 1, "日本000001.TIM", true},  // characters, not bytes
        {"日本語のなまえ", 10, "日本語のなま10.TIM", false},
    };
    for (const NameCase& c : cases) {
        OutputNaming naming(c.outputBase);
        for (std::int64_t i = 0; i < c.images; ++i) naming.advance();
        EXPECT_EQ(naming.fileName(), c.fileName) << c.outputBase << " #" << c.images;
        EXPECT_EQ(naming.fits(), c.fits) << c.outputBase << " #" << c.images;
    }
}

// A new object shows number 1 even before advance(), while a restarted one shows 0 until then.
// Both stand at 1 after the first advance(), so a restart must be followed by one before the name
// is used. The directory outlives the change of base.
TEST(OutputNaming, SplitsDirectoryAndRestartsWithANewBase)
{
    OutputNaming naming("/out/dir/ABC");
    EXPECT_EQ(naming.directory(), "/out/dir/");
    EXPECT_EQ(naming.path(), "/out/dir/ABC00001.TIM");
    naming.advance();
    naming.advance();
    naming.restartWithBase("XY");
    EXPECT_EQ(naming.fileName(), "XY000000.TIM");
    naming.advance();
    EXPECT_EQ(naming.path(), "/out/dir/XY000001.TIM");
    EXPECT_EQ(OutputNaming("ABC").directory(), "");
}

TEST(OutputNaming, CountsUtf8Characters)
{
    EXPECT_EQ(countCharacters(""), 0);
    EXPECT_EQ(countCharacters("ABC"), 3);
    // Six bytes in UTF-8, two characters.
    EXPECT_EQ(countCharacters("日本"), 2);
    EXPECT_EQ(countCharacters("a\xC3"), 2);  // a cut sequence counts as a character
}

// Runs the engine on one input file of `imageCount` images into "out/".
class NamingRun : public ::testing::Test {
protected:
    std::vector<Bytes> images_;

    // Adds to images_ without clearing it, so a test calls it once to keep the indexes in step
    // with the file. Heights go up by one from image to image, so no two are alike and a mix-up in
    // the numbering shows: the first has 20 + 4 = 24 bytes, the tenth 20 + 40 = 60.
    void makeInput(int imageCount)
    {
        Bytes file = quietFiller(9, 1);
        for (int i = 0; i < imageCount; ++i) {
            images_.push_back(timgen::makeTim(
                {.mode = 2, .width = 2, .height = std::uint16_t(1 + i), .seed = std::uint32_t(i)}));
            file.insert(file.end(), images_.back().begin(), images_.back().end());
            // A byte between the images, so that none starts right where the one before ends.
            file.push_back(0x55);
        }
        writeFile("input.bin", file);
    }

    RunResult run(const std::string& base, ExtractFlags flags = 0)
    {
        return runEngine(host_, {.inputPattern = "input.bin",
                                 .outputBase = scratch_.outBase(base),
                                 .flags = flags},
                         total_);
    }

    Bytes output(const std::string& name) const { return readFile(scratch_.out() / name); }
    std::vector<std::string> outputs() const { return listNames(scratch_.out()); }
    std::vector<std::string> asked() const { return host_.callsOf({"ask"}); }

    ScratchDir scratch_;
    RecordingHost host_;
    // Not zero, so the tests can tell adding to the total from setting it.
    std::int32_t total_ = 5;  // the job's total from earlier calls
};

using Names = std::vector<std::string>;
// The host records a question as "ask:", the name refused, "|" and the reason.
const std::string kTooLong = std::string("|") + kReasonTooLong;
const std::string kTaken = std::string("|") + kReasonTaken;

TEST_F(NamingRun, NumbersImagesUnderTheBase)
{
    makeInput(10);
    ASSERT_EQ(run("ABC"), RunResult::Done);
    ASSERT_EQ(outputs().size(), 10u);
    EXPECT_EQ(output("ABC00001.TIM"), images_[0]);
    EXPECT_EQ(output("ABC00010.TIM"), images_[9]);
    EXPECT_EQ(total_, 15);
    // The first name is shown before any other call, ahead of the first image.
    EXPECT_EQ(host_.calls.front(), "output:ABC00001.TIM");
    // The count belongs to this run, while the total goes on from 5 to 15.
    EXPECT_EQ(host_.callsOf({"count"}).back(), "count:10");
    EXPECT_EQ(host_.callsOf({"total"}).back(), "total:15");
    EXPECT_EQ(host_.callsOf({"output"}).back(), "output:ABC00010.TIM");
}

TEST_F(NamingRun, EmptyBaseGivesNumbersOnly)
{
    makeInput(1);
    ASSERT_EQ(run(""), RunResult::Done);
    EXPECT_EQ(outputs(), Names{"00000001.TIM"});
}

// The name no longer fits at the tenth image; OPTU doesn't step over that.
class SevenLetterBase : public NamingRun, public ::testing::WithParamInterface<ExtractFlags> {};

// Images 1 to 9 take ABCDEFG1 to ABCDEFG9. The tenth would need nine characters, so the host is
// asked once, and numbering starts again at 1 under "XY": the tenth image becomes XY000001, the
// eleventh XY000002.
TEST_P(SevenLetterBase, OverflowsAtTheTenthImage)
{
    makeInput(11);
    host_.answers = {"XY"};
    ASSERT_EQ(run("ABCDEFG", GetParam()), RunResult::Done);
    EXPECT_EQ(asked(), Names{"ask:ABCDEF10.TIM" + kTooLong});
    EXPECT_EQ(output("ABCDEFG9.TIM"), images_[8]);
    EXPECT_EQ(output("XY000001.TIM"), images_[9]);
    EXPECT_EQ(output("XY000002.TIM"), images_[10]);
    EXPECT_EQ(outputs().size(), 11u);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutOptu, SevenLetterBase, ::testing::Values(0, OPTU));

// Eight letters leave no room for even one digit, so the question comes although no name is taken.
TEST_F(NamingRun, BaseTooLongFromTheStartAsksAtTheFirstImage)
{
    makeInput(1);
    host_.answers = {"OK"};
    ASSERT_EQ(run("ABCDEFGH", OPTU), RunResult::Done);
    EXPECT_EQ(asked(), Names{"ask:ABCDEFG1.TIM" + kTooLong});
    EXPECT_EQ(outputs(), Names{"OK000001.TIM"});
}

TEST_F(NamingRun, OptuStepsOverATakenName)
{
    makeInput(1);
    writeFile(scratch_.out() / "ABC00001.TIM", {'o', 'l', 'd'});
    ASSERT_EQ(run("ABC", OPTU), RunResult::Done);
    EXPECT_EQ(output("ABC00001.TIM"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(output("ABC00002.TIM"), images_[0]);
    // The count follows the number in the name, which is 2 after the step, while the total rises
    // by the one image written, from 5 to 6.
    EXPECT_EQ(host_.callsOf({"count"}).back(), "count:2");
    EXPECT_EQ(total_, 6);
    EXPECT_TRUE(asked().empty());
}

TEST_F(NamingRun, TakenNameAsksForANewBaseUntilOneIsFree)
{
    makeInput(2);
    writeFile(scratch_.out() / "ABC00001.TIM", {'o', 'l', 'd'});
    host_.answers = {"ABC", "XY"};  // the first answer is still taken
    ASSERT_EQ(run("ABC"), RunResult::Done);
    // Answering "ABC" restarts at number 1 and meets the same file, so the same question comes
    // twice. The second image then goes on under "XY" without another.
    EXPECT_EQ(asked(), (Names{"ask:ABC00001.TIM" + kTaken, "ask:ABC00001.TIM" + kTaken}));
    EXPECT_EQ(outputs(), (Names{"ABC00001.TIM", "XY000001.TIM", "XY000002.TIM"}));
    EXPECT_EQ(output("ABC00001.TIM"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(total_, 7);
}

TEST_F(NamingRun, EmptyAnswerGivesNumbersOnly)
{
    makeInput(1);
    writeFile(scratch_.out() / "ABC00001.TIM", {});
    // An empty text is an answer, a base without letters, and differs from having no answer at
    // all.
    host_.answers = {""};
    ASSERT_EQ(run("ABC"), RunResult::Done);
    EXPECT_EQ(output("00000001.TIM"), images_[0]);
}

TEST_F(NamingRun, NoAnswerEndsTheRun)
{
    // No name settled: the output can't be made (253), unless the run was cancelled meanwhile,
    // as by Ctrl+C at the prompt (255). Either way the signal sounds.
    makeInput(2);
    writeFile(scratch_.out() / "ABC00001.TIM", {});
    ASSERT_EQ(run("ABC"), RunResult::CannotCreate);
    EXPECT_EQ(host_.callsOf({"signal", "message"}),
              (Names{"signal", "message:Can't make the file"}));

    host_ = RecordingHost();
    host_.cancelOnAsk = true;
    ASSERT_EQ(run("ABC"), RunResult::Cancelled);
    // A cancelled run gives the signal without a message, and the signal is the last call.
    EXPECT_EQ(host_.callsOf({"signal", "message"}), Names{"signal"});
    EXPECT_EQ(host_.lastCall(), "signal");
    EXPECT_EQ(outputs(), Names{"ABC00001.TIM"});
}

TEST_F(NamingRun, AnythingUnderANameMakesItTaken)
{
    const auto taken = scratch_.out() / "ABC00001.TIM";
    // The unreadable file comes last because the checks after the loop look at what it still
    // holds.
    const std::pair<const char*, std::function<void()>> kinds[] = {
        {"dangling symbolic link", [&] { fs::create_symlink(scratch_.root() / "target", taken); }},
        {"directory", [&] { fs::create_directory(taken); }},
        {"unreadable file", [&] { writeFile(taken, {'o'}); fs::permissions(taken, fs::perms::none); }},
    };
    makeInput(1);
    for (const auto& [kind, make] : kinds) {
        // Clears the last kind and the image written beside it, so that both names start free.
        for (const auto& name : outputs()) fs::remove_all(scratch_.out() / name);
        make();
        ASSERT_EQ(run("ABC", OPTU), RunResult::Done) << kind;
        EXPECT_EQ(outputs(), (Names{"ABC00001.TIM", "ABC00002.TIM"})) << kind;
        EXPECT_EQ(output("ABC00002.TIM"), images_[0]) << kind;
        // Checks that no output was created through the link; exists() follows links, so it would
        // see a new target.
        EXPECT_FALSE(fs::exists(scratch_.root() / "target")) << kind;
    }
    // Readable again, so that its content can be compared.
    fs::permissions(taken, fs::perms::owner_all);
    EXPECT_EQ(output("ABC00001.TIM"), (Bytes{'o'})) << "an unreadable file is never replaced";
}

TEST_F(NamingRun, EveryCallStartsAtNumberOne)
{
    makeInput(2);
    ASSERT_EQ(run("ABC", OPTU), RunResult::Done);
    ASSERT_EQ(run("ABC", OPTU), RunResult::Done);
    // The second run starts at 1 again and steps over the first run's two files to reach 3 and 4.
    EXPECT_EQ(outputs(), (Names{"ABC00001.TIM", "ABC00002.TIM", "ABC00003.TIM", "ABC00004.TIM"}));
    host_.answers = {"NEW"};
    ASSERT_EQ(run("ABC"), RunResult::Done);
    // Without OPTU the third run stops at number 1, although 5 is free.
    EXPECT_EQ(asked(), Names{"ask:ABC00001.TIM" + kTaken});
    // Three runs of two images on top of 5.
    EXPECT_EQ(total_, 11);
}

} // namespace
} // namespace rastek::test
