// The k-th create, write, close or link call fails, for k = 1, 2, ... until a run makes fewer;
// once only that call, once every call of its kind from k on. Each run must end with the right
// result and message, leave nothing under an output name but whole images written before, and
// nothing else in the output directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <set>

#include "test_support.hpp"

namespace rastek::test {
namespace {

enum class Call { Create, Write, Close, Link };
const char* const kCallNames[] = {"create", "write", "close", "link"};

// Fails the k-th call of one kind (or every one from k on) with EIO, and notes whether a call
// on an output failed, and which.
class FailingLayer : public StorageLayer {
public:
    FailingLayer(Call failing, int k, bool onward, Storage storage)
        : StorageLayer(storage), failing_(failing), k_(k), onward_(onward)
    {
    }

    std::optional<Call> firstOutputFailure;
    // Whether the run made k calls of the failing kind.
    bool reachedK() const { return count_ >= k_; }

    int createUnnamed(const char* directory) override
    {
        const int fd = StorageLayer::createUnnamed(directory);
        if (fd < 0) return fd;  // the storage has no unnamed files: not a call that can fail
        if (!fails(Call::Create, true)) return noteOutput(fd);
        FileLayer::close(fd);
        errno = EIO;
        return -1;
    }
    int createExclusive(const char* path) override
    {
        return noteOutput(fails(Call::Create, true) ? -1 : FileLayer::createExclusive(path));
    }
    ssize_t write(int fd, const void* data, std::size_t count) override
    {
        return fails(Call::Write, true) ? -1 : FileLayer::write(fd, data, count);
    }
    int close(int fd) override
    {
        const bool output = outputs_.erase(fd) > 0;
        const int result = FileLayer::close(fd);  // the descriptor is gone either way
        return fails(Call::Close, output) ? -1 : result;
    }
    int linkUnnamed(int fd, const char* path) override
    {
        return fails(Call::Link, true) ? -1 : FileLayer::linkUnnamed(fd, path);
    }
    int renameNoReplace(const char* from, const char* to) override
    {
        return fails(Call::Link, true) ? -1 : StorageLayer::renameNoReplace(from, to);
    }
    int link(const char* from, const char* to) override
    {
        return fails(Call::Link, true) ? -1 : FileLayer::link(from, to);
    }

private:
    bool fails(Call call, bool onOutput)
    {
        if (call != failing_) return false;
        ++count_;
        if (count_ < k_ || (count_ > k_ && !onward_)) return false;
        if (onOutput && !firstOutputFailure) firstOutputFailure = call;
        errno = EIO;
        return true;
    }
    int noteOutput(int fd)
    {
        if (fd >= 0) outputs_.insert(fd);
        return fd;
    }

    Call failing_;
    int k_;
    bool onward_;
    int count_ = 0;
    std::set<int> outputs_;
};

// Two inputs: a.bin holds three images, one of them many blocks long; b.bin two more.
std::vector<Bytes> writeInputs()
{
    std::vector<Bytes> images = {timgen::makeTim({.mode = 8, .width = 4, .height = 2, .seed = 1}),
                                 timgen::makeTim({.mode = 2, .width = 40, .height = 9, .seed = 2}),
                                 timgen::makeTim({.mode = 9, .width = 2, .height = 2, .seed = 3}),
                                 timgen::makeTim({.mode = 3, .width = 6, .height = 3, .seed = 4}),
                                 timgen::makeTim({.mode = 2, .width = 1, .height = 1, .seed = 5})};
    Bytes a = quietFiller(7, 1);
    for (std::size_t i = 0; i < 3; ++i) a.insert(a.end(), images[i].begin(), images[i].end());
    writeFile("a.bin", a);
    Bytes b = images[3];
    b.insert(b.end(), images[4].begin(), images[4].end());
    writeFile("b.bin", b);
    return images;
}

std::string outputName(std::size_t index)
{
    std::string number = std::to_string(index + 1);
    return "ABC" + std::string(5 - number.size(), '0') + number + ".TIM";
}

TEST(WriteFailure, EveryFailedCallEndsCleanly)
{
    ScratchDir scratch;
    const std::vector<Bytes> images = writeInputs();
    int runs = 0, violations = 0;
    const auto check = [&](bool ok, const std::string& what) {
        if (ok) return;
        ++violations;
        ADD_FAILURE() << what;
    };
    for (const Storage storage : kStorages) {
        for (const Call call : {Call::Create, Call::Write, Call::Close, Call::Link}) {
            for (const bool onward : {false, true}) {
                for (int k = 1;; ++k) {
                    const std::string context =
                        std::string(kCallNames[int(call)]) + " #" + std::to_string(k) +
                        (onward ? " onward" : " once") + ", " + kStorageNames[int(storage)];
                    std::filesystem::remove_all(scratch.out());
                    std::filesystem::create_directory(scratch.out());
                    FailingLayer files(call, k, onward, storage);
                    RecordingHost host;
                    std::int32_t total = 0;
                    const RunResult result = runEngine(
                        host, {.outputBase = scratch.outBase(), .flags = OPTU, .blockSize = 64},
                        total, nullptr, files);
                    ++runs;

                    RunResult expected = RunResult::Done;
                    std::string message;
                    if (files.firstOutputFailure == Call::Create) {
                        expected = RunResult::CannotCreate;
                        message = kMessageCannotCreate;
                    } else if (files.firstOutputFailure) {
                        expected = RunResult::CannotWrite;
                        message = kMessageCannotWrite;
                    }
                    check(result == expected, context + ": result " + std::to_string(int(result)));
                    if (!message.empty())
                        check(host.lastCall() == "message:" + message, context + ": " + host.lastCall());
                    const std::vector<std::string> names = listNames(scratch.out());
                    for (std::size_t i = 0; i < names.size(); ++i) {
                        check(names[i] == outputName(i), context + ": unexpected file " + names[i]);
                        check(i < images.size() && readFile(scratch.out() / names[i]) == images[i],
                              context + ": " + names[i] + " is not a whole image");
                    }
                    // The count is the images written; the one that failed leaves nothing and
                    // is not counted.
                    check(names.size() == std::size_t(total),
                          context + ": " + std::to_string(names.size()) + " files for " +
                              std::to_string(total) + " images counted");
                    if (!files.firstOutputFailure)
                        check(names.size() == images.size(), context + ": images missing");
                    if (!files.reachedK()) break;
                }
            }
        }
    }
    std::cout << "write-failure loop: " << runs << " runs, " << violations << " violations\n";
    RecordProperty("runs", runs);
    EXPECT_GT(runs, 100);
}

} // namespace
} // namespace rastek::test
