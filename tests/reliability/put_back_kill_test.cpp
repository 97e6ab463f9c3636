// The real program killed with SIGKILL at random moments of a put-back into a raw disc image
// and a plain file. After each kill, each source is as it was, or as the put-back leaves it, or
// becomes one of the two by --undo or by the same put-back run again; and the next run says
// which.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <random>
#include <thread>

#include "put_back_scene.hpp"
#include "test_support.hpp"
#include "tests/cli/process_runner.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

// Takes back every put-back of both sources with the real program: a killed put-back leaves at
// most one entry in each undo file. Nothing left to undo is exit status 1.
void undoEverything(const PutBackScene& scene)
{
    for (int i = 0; i < 2; ++i) {
        const auto result = runProcess(RASTEK_BINARY, {"-q", "--undo", "disc.bin", "game.bin"}, scene.root().string());
        EXPECT_LE(result.exitCode, 1) << result.err;
    }
}

// Waits (up to a second) until the undo entry of `source` is whole: its header, written last, in
// place. The writes into the sources follow soon after.
void waitForWholeUndoEntry(const std::string& source)
{
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < until) {
        const timgen::Bytes undo = fs::exists(source + ".rastek-undo") ? readFile(source + ".rastek-undo") : timgen::Bytes();
        // The file's 16 bytes, then the entry: "ENTRY" and its state, 0 once whole.
        if (undo.size() > 24 && undo[16] == 'E' && undo[24] == 0) return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

enum class SourceState { AsItWas, Whole, Between };

SourceState stateOf(const timgen::Bytes& now, const timgen::Bytes& original, const timgen::Bytes& expected)
{
    if (now == original) return SourceState::AsItWas;
    return now == expected ? SourceState::Whole : SourceState::Between;
}

TEST(PutBackKill, EveryMomentLeavesTheSourcesRecoverable)
{
    ScratchDir scratch;
    const PutBackScene scene(scratch.root() / "scene", 400);
    const std::vector<std::string> putBack = {"-q", "--put-back", "out"};

    const auto started = Clock::now();
    ASSERT_EQ(runProcess(RASTEK_BINARY, putBack, scene.root().string()).exitCode, 0);
    const auto fullRun = Clock::now() - started;
    ASSERT_TRUE(scene.now().sourcesEqual(scene.expected()));

    std::mt19937 random(20);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(fullRun).count());
    // Half the kills at any moment of a run, half in the last part: after the undo entries are
    // written, while the sources are.
    std::uniform_int_distribution<long long> whileWriting(0, 4000);
    int asItWas = 0, whole = 0, between = 0;
    for (int kill = 1; kill <= 60; ++kill) {
        scene.restore(scene.original());
        const int pid = startProcess(RASTEK_BINARY, putBack, scene.root().string());
        if (kill % 2 == 0) {
            waitForWholeUndoEntry(scene.gamePath());
            std::this_thread::sleep_for(std::chrono::microseconds(whileWriting(random)));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        }
        ::kill(pid, SIGKILL);
        waitForExit(pid);
        const std::string when = "kill " + std::to_string(kill);
        const PutBackScene::State after = scene.now();

        // The next run says what it finds: a dry run writes nothing and tells.
        const auto told = runProcess(RASTEK_BINARY, {"--put-back", "--dry-run", "out"}, scene.root().string());
        EXPECT_EQ(told.exitCode, 0) << when << ": " << told.err;
        EXPECT_TRUE(scene.now().sourcesEqual(after)) << when << ": the dry run wrote";
        const std::pair<std::string, SourceState> sources[] = {
            {scene.discPath(), stateOf(after.disc, scene.original().disc, scene.expected().disc)},
            {scene.gamePath(), stateOf(after.game, scene.original().game, scene.expected().game)}};
        for (const auto& [path, state] : sources) {
            switch (state) {
            case SourceState::AsItWas: ++asItWas; break;
            case SourceState::Whole: ++whole; break;
            case SourceState::Between:
                ++between;
                EXPECT_NE(told.err.find(path + ": the put-back of"), std::string::npos) << when << ": " << told.err;
                EXPECT_NE(told.err.find("was cut short while writing"), std::string::npos) << when << ": " << told.err;
                break;
            }
        }

        undoEverything(scene);
        EXPECT_TRUE(scene.now().sourcesEqual(scene.original())) << when << ": --undo does not give the sources back";
        scene.restore(after);
        const auto again = runProcess(RASTEK_BINARY, putBack, scene.root().string());
        EXPECT_EQ(again.exitCode, 0) << when << ": " << again.err;
        EXPECT_TRUE(scene.now().sourcesEqual(scene.expected())) << when << ": running it again does not finish it";
        if (::testing::Test::HasFailure()) return;
    }
    std::cout << "killed rastek --put-back 60 times, its two sources left " << asItWas << " times as they were, "
              << whole << " times put back whole, " << between << " times written in part\n";
}

} // namespace
} // namespace rastek::test
