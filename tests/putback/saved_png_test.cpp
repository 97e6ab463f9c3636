// A PNG saved from the preview made the image's PNG in the record: the record is read and the
// line added under one hold of its lock, so that another run's line added meanwhile is seen (two
// images never get the same PNG); a directory without a record gets none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "putback/record_file.hpp"
#include "putback/saved_png.hpp"
#include "tests/putback/put_back_fixture.hpp"

namespace rastek::test {
namespace {

using putback::SavedPngRecord;

// Looks, whenever the record is opened for reading, whether another run could take its lock.
class LockProbe final : public FileLayer {
public:
    int openForReading(const char* path) override
    {
        if (std::string_view(path).ends_with(putback::kRecordFileName)) {
            const int other = ::open(path, O_RDONLY | O_CLOEXEC);
            const bool taken = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) == 0;
            if (other >= 0) ::close(other);
            readsUnlocked = readsUnlocked || taken;
            ++reads;
        }
        return FileLayer::openForReading(path);
    }

    int reads = 0;
    bool readsUnlocked = false;
};

TEST_F(PutBackTest, SavedPngIsRecordedUnderOneHoldOfTheRecordsLock)
{
    writeFile("game.bin", gameFile());
    extract("game.bin");
    const std::string out = (dir_ / "out").string();
    LockProbe probe;
    EXPECT_EQ(putback::recordSavedPng(out, "Save0002.TIM", "Mine.PNG", 0, probe), SavedPngRecord::Recorded);
    EXPECT_GT(probe.reads, 0);
    EXPECT_FALSE(probe.readsUnlocked) << "another run could add a line between the reading and the line";
    EXPECT_EQ(putback::recordSavedPng(out, "Save0001.TIM", "Mine.PNG", 0), SavedPngRecord::NameTaken);

    fs::create_directory(dir_ / "plain");
    EXPECT_EQ(putback::recordSavedPng((dir_ / "plain").string(), "Save0001.TIM", "Mine.PNG", 0),
              SavedPngRecord::NotRecorded);
    EXPECT_FALSE(isThere(dir_ / "plain" / putback::kRecordFileName));
}

} // namespace
} // namespace rastek::test
