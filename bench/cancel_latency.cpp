// How long the search of a file takes to stop once Cancel or Skip is asked for: the engine lists
// FILE with a host that asks at a chosen moment (10 ms, 50 ms, 200 ms and 1 s into the run, so
// that the opening of a container, its first blocks and the reading far into it are all met),
// and the time from that moment to the end of the call is printed, with the longest of them.
// Goal: at most half a second, for any container and thread count.
//
//   cancel-latency FILE THREADS [cancel|skip]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine_run.hpp"

namespace {

using namespace rastek;
using Clock = std::chrono::steady_clock;

// Asks for Cancel (or Skip) from `at` on; everything else is as quiet as a host can be.
class AskingHost final : public RunHost {
public:
    AskingHost(Clock::time_point at, bool skip) : at_(at), skip_(skip) {}

    void showTotalCount(std::int64_t) override {}
    void showNameCount(std::int64_t) override {}
    void showOutputName(const std::string&) override {}
    void showDirectory(const std::string&) override {}
    void showSearchFile(const std::string&) override {}
    void showProgress(int) override {}
    void processEvents() override {}
    bool cancelRequested() override { return !skip_ && Clock::now() >= at_; }
    bool skipRequested() override { return skip_ && !skipped_ && Clock::now() >= at_; }
    void clearSkipRequest() override { skipped_ = true; }
    std::optional<std::string> askNewBaseName(const std::string&, const std::string&) override { return {}; }
    void showMessage(const EngineMessage& message) override { std::fprintf(stderr, "%s\n", message.text.c_str()); }
    void playEngineSignal(ExtractFlags, const std::string&) override {}
    std::vector<std::string> skipExtensions() override { return {}; }

private:
    Clock::time_point at_;
    bool skip_;
    bool skipped_ = false;
};

class NoSink final : public ImageSink {
public:
    SinkStatus beginImage(const FoundImage&) override { return SinkStatus::Ok; }
    bool wantsBytes() const override { return false; }
    bool write(const std::uint8_t*, std::size_t) override { return true; }
    SinkStatus finishImage() override { return SinkStatus::Ok; }
    void discardImage() override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: cancel-latency FILE THREADS [cancel|skip]\n");
        return 2;
    }
    const std::string file = argv[1];
    const auto threads = unsigned(std::stoul(argv[2]));
    const bool skip = argc > 3 && std::strcmp(argv[3], "skip") == 0;
    double longest = 0;
    for (const int afterMs : {10, 50, 200, 1000}) {
        const Clock::time_point start = Clock::now();
        const Clock::time_point at = start + std::chrono::milliseconds(afterMs);
        AskingHost host(at, skip);
        NoSink sink;
        Engine engine(host);
        engine.useImageSink(sink);
        engine.setContainerOptions({threads});
        std::int32_t total = 0;
        const RunResult result = engine.rastekpr(file, "", "", total, 0, 0, 1, "");
        const Clock::time_point end = Clock::now();
        const double latency = std::chrono::duration<double>(end - std::max(at, start)).count();
        const bool asked = end >= at;
        std::printf("%s\t%u threads\t%s at %4d ms\t%s, %s after it\n", file.c_str(), threads, skip ? "skip" : "cancel",
                    afterMs, result == RunResult::Cancelled ? "cancelled" : "ended",
                    asked ? (std::to_string(int(latency * 1000)) + " ms").c_str() : "done before it was asked,");
        if (asked) longest = std::max(longest, latency);
    }
    std::printf("%s\t%u threads\t%s: longest %.0f ms\n", file.c_str(), threads, skip ? "skip" : "cancel", longest * 1000);
    return 0;
}
