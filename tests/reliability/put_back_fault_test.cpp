// A put-back through a file layer whose k-th call of one kind fails (that call only, or every
// one of its kind from k on), for k = 1, 2, ... until a put-back makes fewer: reads, writes,
// syncs, truncations, creations, opens, locks and removals. Whatever fails, the result says
// what became of each source, nothing is lost, and each source either is as it was, or is as the
// put-back leaves it, or becomes one of the two by an undo or by the same put-back run again.
// Also a source changed behind the put-back's back, before the undo entry and before the writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

#include "put_back_scene.hpp"
#include "putback/put_back.hpp"
#include "putback/undo_put_back.hpp"
#include "test_support.hpp"
#include "tests/support/test_disc.hpp"

namespace rastek::test {
namespace {

using putback::PutBackStatus;

enum class Call { Read, Write, Sync, Truncate, Create, Open, Lock, Remove };
const char* const kCallNames[] = {"read", "write", "sync", "truncate", "create", "open", "lock", "remove"};

// The file layer without its syncs: what the loops check does not depend on durability, and a
// sync costs more than all the rest of a run on a busy disk.
class UnsyncedLayer : public FileLayer {
public:
    int sync(int) override { return 0; }
    int syncDirectory(const char*) override { return 0; }
};

class FailingLayer final : public UnsyncedLayer {
public:
    FailingLayer(Call failing, int k, bool onward) : failing_(failing), k_(k), onward_(onward) {}

    bool reachedK() const { return count_ >= k_; }

    ssize_t readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        return fails(Call::Read, EIO) ? -1 : FileLayer::readAt(fd, buffer, count, offset);
    }
    ssize_t writeAt(int fd, const void* data, std::size_t count, std::uint64_t offset) override
    {
        return fails(Call::Write, ENOSPC) ? -1 : FileLayer::writeAt(fd, data, count, offset);
    }
    int sync(int fd) override { return fails(Call::Sync, EIO) ? -1 : UnsyncedLayer::sync(fd); }
    int syncDirectory(const char* path) override
    {
        return fails(Call::Sync, EIO) ? -1 : UnsyncedLayer::syncDirectory(path);
    }
    int truncate(int fd, std::uint64_t size) override
    {
        return fails(Call::Truncate, EIO) ? -1 : FileLayer::truncate(fd, size);
    }
    int createForUpdate(const char* path, unsigned mode) override
    {
        return fails(Call::Create, ENOSPC) ? -1 : FileLayer::createForUpdate(path, mode);
    }
    int openForUpdate(const char* path) override { return fails(Call::Open, EIO) ? -1 : FileLayer::openForUpdate(path); }
    int lock(int fd, bool wait) override { return fails(Call::Lock, EIO) ? -1 : FileLayer::lock(fd, wait); }
    int remove(const char* path) override { return fails(Call::Remove, EIO) ? -1 : FileLayer::remove(path); }

private:
    bool fails(Call call, int error)
    {
        if (call != failing_) return false;
        ++count_;
        if (count_ < k_ || (count_ > k_ && !onward_)) return false;
        errno = error;
        return true;
    }

    Call failing_;
    int k_;
    bool onward_;
    int count_ = 0;
};

std::string problemsOf(const putback::PutBackResult& result)
{
    std::string text;
    for (const auto& problem : result.problems) text += problem.subject + ": " + problem.reason + "\n";
    return text;
}

// Undoes every put-back of both sources.
void undoEverything(const PutBackScene& scene)
{
    UnsyncedLayer files;
    for (const std::string& source : {scene.discPath(), scene.gamePath()}) {
        for (int i = 0; i < 4; ++i) {
            const auto undone = putback::undoLastPutBack(source, files);
            if (undone.status == putback::UndoResult::Status::NothingToUndo) break;
            ASSERT_EQ(undone.status, putback::UndoResult::Status::Done) << source << ": " << undone.reason;
        }
    }
}

// The sources after a put-back that failed somewhere: checked by its result, then both ways on.
void checkAfterFailure(const PutBackScene& scene, const putback::PutBackResult& result, const std::string& context)
{
    const PutBackScene::State after = scene.now();
    switch (result.status) {
    case PutBackStatus::Done: EXPECT_TRUE(after.sourcesEqual(scene.expected())) << context; break;
    case PutBackStatus::Refused:
    case PutBackStatus::UndoFailed:
    case PutBackStatus::Cancelled:
        EXPECT_TRUE(after.sourcesEqual(scene.original())) << context << ": written though " << problemsOf(result);
        EXPECT_TRUE(after.discUndo.empty() && after.gameUndo.empty()) << context << ": an undo file is left";
        break;
    case PutBackStatus::WriteFailed:
        for (const auto& problem : result.problems) {
            const bool untouched = problem.reason.find("nothing of it changed") != std::string::npos;
            const bool isDisc = problem.subject == scene.discPath();
            if (untouched) {
                EXPECT_TRUE((isDisc ? after.disc : after.game) ==
                            (isDisc ? scene.original().disc : scene.original().game))
                    << context << ": " << problem.reason;
            }
        }
        EXPECT_FALSE(result.problems.empty()) << context;
        break;
    }
    putback::PutBackHost host;
    undoEverything(scene);
    EXPECT_TRUE(scene.now().sourcesEqual(scene.original())) << context << ": the undo does not give the sources back";
    scene.restore(after);
    UnsyncedLayer files;
    const auto again = putback::putBack({{scene.output().string()}, false, false, false}, host, files);
    EXPECT_EQ(again.status, PutBackStatus::Done) << context << ": " << problemsOf(again);
    EXPECT_TRUE(scene.now().sourcesEqual(scene.expected())) << context << ": running it again does not finish it";
}

TEST(PutBackFault, EveryFailedCallLeavesTheSourcesRecoverable)
{
    ScratchDir scratch;
    const PutBackScene scene(scratch.root() / "scene", 12);
    putback::PutBackHost host;
    int runs = 0;
    for (const Call call : {Call::Read, Call::Write, Call::Sync, Call::Truncate, Call::Create, Call::Open,
                            Call::Lock, Call::Remove}) {
        for (const bool onward : {false, true}) {
            for (int k = 1;; ++k) {
                const std::string context = std::string(kCallNames[int(call)]) + " #" + std::to_string(k) +
                                            (onward ? " onward" : " once");
                scene.restore(scene.original());
                FailingLayer files(call, k, onward);
                const auto result = putback::putBack({{scene.output().string()}, false, false, false}, host, files);
                ++runs;
                checkAfterFailure(scene, result, context);
                if (::testing::Test::HasFailure()) return;
                if (!files.reachedK()) break;
                // A put-back reads and writes hundreds of times: every such call's failure takes
                // the same paths as one of a sample of them.
                if ((call == Call::Read || call == Call::Write) && k >= 8) k += k / 4;
            }
        }
    }
    std::cout << "put-back fault loop: " << runs << " runs\n";
    EXPECT_GT(runs, 50);
}

// Changes a byte of the disc image, as another program would, just before the put-back's first
// write of all (into the undo file, before the sectors are read for it) or its first write into
// the disc image.
class ChangingLayer final : public FileLayer {
public:
    enum class Moment { FirstWrite, FirstSourceWrite };

    ChangingLayer(std::string source, std::uint64_t offset, Moment moment)
        : source_(std::move(source)), offset_(offset), moment_(moment)
    {
    }

    int openForUpdate(const char* path) override
    {
        const int fd = FileLayer::openForUpdate(path);
        if (source_ == path) sourceFd_ = fd;
        return fd;
    }
    ssize_t writeAt(int fd, const void* data, std::size_t count, std::uint64_t offset) override
    {
        const bool now = moment_ == Moment::FirstWrite || fd == sourceFd_;
        if (now && !changed_) {
            changed_ = true;
            const int other = ::open(source_.c_str(), O_RDWR | O_CLOEXEC);
            std::uint8_t byte = 0;
            if (::pread(other, &byte, 1, off_t(offset_)) == 1) {
                byte ^= 0xFF;
                (void)!::pwrite(other, &byte, 1, off_t(offset_));
            }
            ::close(other);
        }
        return FileLayer::writeAt(fd, data, count, offset);
    }

private:
    std::string source_;
    std::uint64_t offset_;
    Moment moment_;
    int sourceFd_ = -1;
    bool changed_ = false;
};

// After the checks, something else writes into the disc image where an image lies: before the
// undo entry is written, or between it and the writes into the disc. Nothing is written over it,
// and the disc is as the other program left it.
TEST(PutBackFault, SourceChangedBehindThePutBackIsNotWrittenOver)
{
    ScratchDir scratch;
    const PutBackScene scene(scratch.root() / "scene", 12);
    const TestDisc disc;
    // Within the image across the engine's block edge, far from the first sectors written.
    const std::uint64_t isoAt = std::uint64_t(disc.file("/DATA/CHARA.BIN;1").lsn) * kSectorUserData + 1'030'000 + 300;
    const std::uint64_t inImage = isoAt / kSectorUserData * 2352 + 24 + isoAt % kSectorUserData;
    putback::PutBackHost host;
    for (const auto& [moment, says] :
         {std::pair{ChangingLayer::Moment::FirstWrite, "changed while it was being checked"},
          std::pair{ChangingLayer::Moment::FirstSourceWrite, "changed while it was being written"}}) {
        scene.restore(scene.original());
        ChangingLayer files(scene.discPath(), inImage, moment);
        const auto result = putback::putBack({{scene.output().string()}, false, false, false}, host, files);
        EXPECT_NE(result.status, PutBackStatus::Done) << says;
        EXPECT_NE(problemsOf(result).find(says), std::string::npos) << problemsOf(result);
        Bytes changed = scene.original().disc;
        changed[inImage] ^= 0xFF;
        EXPECT_TRUE(scene.now().disc == changed) << says << ": the disc is not as the other program left it";
        EXPECT_TRUE(scene.now().game == scene.original().game) << says;
        EXPECT_TRUE(scene.now().discUndo.empty() && scene.now().gameUndo.empty()) << says;
    }
}

} // namespace
} // namespace rastek::test
