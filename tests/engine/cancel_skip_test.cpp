#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace rastek::test {
namespace {

using Names = std::vector<std::string>;
using timgen::makeTim;

constexpr std::size_t kSmallBlock = 64;

// a.bin holds a long image (copied in several chunks) and a small one; b.bin and c.bin one
// small image each. In order the images are numbered ABC00001 to ABC00004.
class CancelSkipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        images_ = {makeTim({.mode = 2, .width = 16, .height = 10, .seed = 1}),
                   makeTim({.mode = 8, .width = 2, .height = 2, .seed = 2}),
                   makeTim({.mode = 9, .width = 2, .height = 2, .seed = 3}),
                   makeTim({.mode = 3, .width = 3, .height = 3, .seed = 4})};
        Bytes a = quietFiller(10, 1);
        a.insert(a.end(), images_[0].begin(), images_[0].end());
        a.resize(a.size() + 20, 0x20);
        a.insert(a.end(), images_[1].begin(), images_[1].end());
        writeFile("a.bin", a);
        writeFile("b.bin", images_[2]);
        writeFile("c.bin", images_[3]);
    }

    RunResult run(const std::string& pattern = "*.bin")
    {
        return runEngine(host_, {.inputPattern = pattern, .outputBase = scratch_.outBase(),
                                 .blockSize = kSmallBlock},
                         total_);
    }

    void restart()
    {
        for (const auto& name : listNames(scratch_.out())) fs::remove(scratch_.out() / name);
        host_ = RecordingHost();
        total_ = 0;
    }

    Names outputs() const { return listNames(scratch_.out()); }
    Bytes output(const std::string& name) const { return readFile(scratch_.out() / name); }

    // Every output file holds a whole image, never a part of one.
    void expectOnlyWholeImages(const std::string& context) const
    {
        for (const std::string& name : outputs()) {
            const Bytes bytes = output(name);
            const bool whole = std::find(images_.begin(), images_.end(), bytes) != images_.end();
            EXPECT_TRUE(whole) << context << ": " << name << " holds " << bytes.size()
                               << " bytes, no whole image";
        }
    }

    int fullRunEvents()
    {
        EXPECT_EQ(run(), RunResult::Done);
        EXPECT_EQ(outputs().size(), 4u);
        const int events = host_.eventCalls;
        restart();
        return events;
    }

    ScratchDir scratch_;
    RecordingHost host_;
    std::int32_t total_ = 0;
    std::vector<Bytes> images_;
};

TEST_F(CancelSkipTest, CancelAtEveryCheckPoint)
{
    const int events = fullRunEvents();
    ASSERT_GE(events, 8);  // reads and chunks of three files, and the gaps between them
    for (int k = 1; k <= events; ++k) {
        const std::string context = "cancel at check " + std::to_string(k);
        host_.cancelAtEvent = k;
        ASSERT_EQ(run(), RunResult::Cancelled) << context;
        EXPECT_EQ(host_.eventCalls, k) << context << ": the run goes on after the cancel";
        // The progress bar goes back to 0 and the signal sounds last (the count shown between
        // them when an image was deleted is checked below).
        Names calls = host_.calls;
        std::erase_if(calls, [](const std::string& call) { return call.starts_with("total:"); });
        const Names tail(calls.end() - 3, calls.end());
        EXPECT_EQ(tail, (Names{"events", "progress:0", "signal"})) << context;
        // Only an image being copied is deleted, and it is the last one; it no longer counts.
        const Names written = outputs();
        EXPECT_EQ(written.size(), std::size_t(total_)) << context;
        EXPECT_EQ(host_.lastTotalShown(), total_) << context;
        for (std::size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(output(written[i]), images_[i]) << context;
        restart();
    }
}

TEST_F(CancelSkipTest, SkipAtEveryCheckPoint)
{
    const int events = fullRunEvents();
    for (int k = 1; k <= events; ++k) {
        const std::string context = "skip at check " + std::to_string(k);
        host_.skipAtEvent = k;
        ASSERT_EQ(run(), RunResult::Done) << context;
        EXPECT_FALSE(host_.skip) << context << ": the skip was never answered";
        EXPECT_EQ(host_.callsOf({"clearSkip"}).size(), 1u) << context;
        expectOnlyWholeImages(context);
        const auto written = std::int32_t(outputs().size());
        EXPECT_EQ(total_, written) << context;
        EXPECT_EQ(host_.lastTotalShown(), written) << context;
        restart();
    }
}

TEST_F(CancelSkipTest, SkipDuringALongCopyDeletesThePartialImageAndGoesOn)
{
    host_.skipAtEvent = 2;  // the first chunk of a.bin's long image
    ASSERT_EQ(run(), RunResult::Done);
    // Number 1 is not used again; a.bin's second image is never reached.
    EXPECT_EQ(outputs(), (Names{"ABC00002.TIM", "ABC00003.TIM"}));
    EXPECT_EQ(output("ABC00002.TIM"), images_[2]);
    EXPECT_EQ(output("ABC00003.TIM"), images_[3]);
    EXPECT_EQ(total_, 2);
}

TEST_F(CancelSkipTest, SkipThenCancelAbandonsTheFileAndEndsAtTheNextCheck)
{
    host_.skipAtEvent = 2;
    host_.cancelAtEvent = 2;
    ASSERT_EQ(run(), RunResult::Cancelled);
    EXPECT_TRUE(outputs().empty());
    EXPECT_FALSE(host_.skip);
    EXPECT_EQ(host_.callsOf({"search"}), Names{"search:a.bin"});
    EXPECT_EQ(total_, 0);
    EXPECT_EQ(host_.lastTotalShown(), 0);
}

TEST_F(CancelSkipTest, PendingSkipWaitsForASearchedFileAlsoInTheNextCall)
{
    writeFile("z.tim", images_[1]);  // passed over: without OPTS no TIM file is searched
    host_.skip = true;
    ASSERT_EQ(run("z.tim"), RunResult::Done);
    EXPECT_TRUE(host_.skip);
    ASSERT_EQ(run(), RunResult::Done);
    EXPECT_FALSE(host_.skip);
    EXPECT_EQ(outputs(), (Names{"ABC00001.TIM", "ABC00002.TIM"}));
    EXPECT_EQ(output("ABC00001.TIM"), images_[2]);
}

TEST(CancelDuringWalk, ReturnsAtOnceWithoutProcessingAnything)
{
    ScratchDir scratch;
    fs::create_directories("A/A1");
    writeFile("A/A1/x.bin", makeTim({.mode = 2, .width = 1, .height = 1}));
    const auto startDir = fs::current_path();
    for (int k = 1; k <= 2; ++k) {  // the two descent steps
        RecordingHost host;
        host.cancelAtEvent = k;
        RecordingSink sink;
        std::int32_t total = 0;
        EXPECT_EQ(runEngine(host, {.dirPattern = "*.*"}, total, &sink), RunResult::Cancelled);
        EXPECT_TRUE(sink.images.empty());
        EXPECT_TRUE(host.callsOf({"directory", "search"}).empty());
        EXPECT_EQ(host.lastCall(), "signal");
        EXPECT_EQ(fs::current_path(), startDir);
    }
}

} // namespace
} // namespace rastek::test
