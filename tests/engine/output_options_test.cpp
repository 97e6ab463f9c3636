// Output files with options: copies of images already written left out, files written beside
// each image (their names count when a name is chosen), an observer told of each image.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "decode/sha256_digest.hpp"
#include "engine/output_naming.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

const Bytes kImageA = timgen::makeTim({.mode = 2, .width = 3, .height = 2, .seed = 1});
const Bytes kImageB = timgen::makeTim({.mode = 9, .width = 2, .height = 2, .seed = 2});

// Records what became of each image; `failWith` makes imageWritten fail.
class RecordingObserver : public OutputObserver {
public:
    std::vector<std::string> events;
    SinkStatus failWith = SinkStatus::Ok;

    SinkStatus imageWritten(const FoundImage& image, const std::string& path) override
    {
        events.push_back("written " + std::to_string(image.offset) + " " +
                         fs::path(path).filename().string());
        if (failWith != SinkStatus::Ok) errno = ENOSPC;
        return failWith;
    }
    void imageLeftOut(const LeftOutCopy& copy) override
    {
        events.push_back("copy " + std::to_string(copy.image.offset) + " of " +
                         std::string(copy.first.name) + " at " + std::string(copy.first.path) + "@" +
                         std::to_string(copy.first.offset));
    }
};

class OutputOptionsTest : public ::testing::Test {
protected:
    ScratchDir scratch_;
    RecordingHost host_;
    RecordingObserver observer_;
    decode::Sha256Digest digest_;
    WrittenImages written_{digest_};
    std::int32_t total_ = 0;

    // Runs the engine with `options` on the input files, in every block size, into a fresh "out/".
    RunResult run(OutputOptions options, ExtractFlags flags = OPTU, std::size_t blockSize = kBlockSize)
    {
        options.observer = &observer_;
        Engine engine(host_);
        engine.setBlockSize(blockSize);
        engine.setOutputOptions(options);
        return engine.rastekpr("*.*", scratch_.outBase(), "", total_, flags, 0, 1, {});
    }

    // A file holding A, then B, then A twice more, with filler between.
    void writeRepeatingInput()
    {
        Bytes file = quietFiller(5, 1);
        for (const Bytes* image : {&kImageA, &kImageB, &kImageA, &kImageA}) {
            file.insert(file.end(), image->begin(), image->end());
            const Bytes filler = quietFiller(7, 2);
            file.insert(file.end(), filler.begin(), filler.end());
        }
        writeFile(scratch_.in() / "disc.bin", file);
    }
};

TEST_F(OutputOptionsTest, CopiesAreLeftOutWithoutTakingANumber)
{
    writeRepeatingInput();
    for (std::size_t blockSize : kTestBlockSizes) {
        SCOPED_TRACE(blockSize);
        fs::remove_all(scratch_.out());
        fs::create_directory(scratch_.out());
        observer_.events.clear();
        WrittenImages written(digest_);
        total_ = 0;
        EXPECT_EQ(run({.unique = &written}, OPTU, blockSize), RunResult::Done);
        EXPECT_EQ(listNames(scratch_.out()), (std::vector<std::string>{"ABC00001.TIM", "ABC00002.TIM"}));
        EXPECT_EQ(readFile(scratch_.out() / "ABC00001.TIM"), kImageA);
        EXPECT_EQ(readFile(scratch_.out() / "ABC00002.TIM"), kImageB);
        EXPECT_EQ(total_, 2);
        EXPECT_EQ(written.copies(), 2);
        const std::size_t a2 = 5 + 2 * (kImageA.size() + 7) + (kImageB.size() - kImageA.size());
        EXPECT_EQ(observer_.events,
                  (std::vector<std::string>{
                      "written 5 ABC00001.TIM",
                      "written " + std::to_string(5 + kImageA.size() + 7) + " ABC00002.TIM",
                      "copy " + std::to_string(a2) + " of ABC00001.TIM at disc.bin@5",
                      "copy " + std::to_string(a2 + kImageA.size() + 7) +
                          " of ABC00001.TIM at disc.bin@5"}));
    }
    EXPECT_EQ(host_.callsOf({"copies"}).back(), "copies:2");
}

// The images written count across the engine calls of one run; without the option every image
// is written as before.
TEST_F(OutputOptionsTest, CopiesCountAcrossCallsAndOnlyWithTheOption)
{
    writeFile(scratch_.in() / "a.bin", kImageA);
    writeFile(scratch_.in() / "b.bin", kImageA);
    EXPECT_EQ(run({.unique = &written_}), RunResult::Done);
    EXPECT_EQ(run({.unique = &written_}), RunResult::Done);  // a second call of the same run
    EXPECT_EQ(listNames(scratch_.out()), std::vector<std::string>{"ABC00001.TIM"});
    EXPECT_EQ(written_.copies(), 3);

    EXPECT_EQ(run({}), RunResult::Done);
    EXPECT_EQ(listNames(scratch_.out()),
              (std::vector<std::string>{"ABC00001.TIM", "ABC00002.TIM", "ABC00003.TIM"}));
    EXPECT_TRUE(host_.callsOf({"copies"}).size() == 3);
}

// A name whose companion file exists is taken: with OPTU the next number, otherwise a new base.
TEST_F(OutputOptionsTest, CompanionFilesMakeANameTaken)
{
    writeFile(scratch_.in() / "a.bin", kImageA);
    writeFile(scratch_.out() / "ABC00001.PNG", {1});
    EXPECT_EQ(run({.companionExtensions = {".PNG"}}), RunResult::Done);
    EXPECT_EQ(listNames(scratch_.out()), (std::vector<std::string>{"ABC00001.PNG", "ABC00002.TIM"}));

    host_.answers.push_back("XY");
    EXPECT_EQ(run({.unique = &written_, .companionExtensions = {".PNG"}}, 0), RunResult::Done);
    EXPECT_EQ(host_.callsOf({"ask"}).back(), "ask:ABC00001.TIM|There is a same filename");
    EXPECT_TRUE(fs::exists(scratch_.out() / "XY000001.TIM"));
}

// A file beside the image that can't be written ends the run as a failed write; the image stays.
TEST_F(OutputOptionsTest, ObserverFailureEndsTheRun)
{
    writeFile(scratch_.in() / "a.bin", kImageA);
    writeFile(scratch_.in() / "b.bin", kImageB);
    observer_.failWith = SinkStatus::CannotWrite;
    EXPECT_EQ(run({}), RunResult::CannotWrite);
    EXPECT_EQ(listNames(scratch_.out()), std::vector<std::string>{"ABC00001.TIM"});
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, kMessageCannotWrite);
    EXPECT_EQ(host_.messages[0].systemError, ENOSPC);
}

} // namespace
} // namespace rastek::test
