// A PNG saved from the preview made the image's PNG in the record: the record is read and the
// line added under one hold of its lock, so that another run's line added meanwhile is seen (two
// images never get the same PNG); a directory without a record gets none. Many PNG files at once
// ("PNG で書き出す") with one reading of the record, each refused on its own where its TIM file
// was edited, its name is another image's, or the record has no line for it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "decode/sha256_digest.hpp"
#include "putback/record_file.hpp"
#include "putback/saved_png.hpp"
#include "tests/putback/put_back_fixture.hpp"
#include "tests/support/temp_directory.hpp"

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

class SavedPngTest : public ::testing::Test {
protected:
    // A TIM file in the directory and the record's line for it, its PNG named `png`.
    std::string recordedImage(const std::string& tim, const std::optional<std::string>& png, std::uint32_t seed)
    {
        const timgen::Bytes bytes = timgen::makeTim({8, 4, 4, 1, true, seed});
        writeFile(dir_.path() / tim, bytes);
        decode::Sha256Digest digest;
        digest.add(bytes.data(), bytes.size());
        putback::RecordedImage image;
        image.tim = tim;
        image.png = png;
        image.source = {"/data/disc.bin", 1'000'000, "2026-01-02T03:04:05.000000001Z"};
        image.offset = seed * 1000;
        image.length = bytes.size();
        image.sha256 = digest.finish();
        return putback::recordLine({{"path", "disc.bin"}, {"disc_file", "/DATA/A.BIN;1"}}, image);
    }
    void writeRecord(const std::string& text)
    {
        std::ofstream(dir_.path() / putback::kRecordFileName, std::ios::binary) << text;
    }
    std::string directory() const { return dir_.path().string(); }

    TempDirectory dir_{"rastek-saved-png"};
};

TEST_F(SavedPngTest, ManyAreRecordedEachByItsOwnChecks)
{
    writeRecord(recordedImage("A.TIM", std::nullopt, 1) + recordedImage("B.TIM", std::nullopt, 2) +
                recordedImage("C.TIM", "D.PNG", 3) + recordedImage("E.TIM", std::nullopt, 4));
    writeFile(dir_.path() / "B.TIM", timgen::makeTim({8, 4, 4, 1, true, 99}));  // edited since
    LockProbe probe;
    const std::vector<putback::SavedPngOutcome> outcomes = putback::recordSavedPngs(
        directory(), {{"A.TIM", "A.PNG", 0}, {"B.TIM", "B.PNG", 0}, {"E.TIM", "D.PNG", 0},
                      {"F.TIM", "F.PNG", 0}, {"E.TIM", "E.TIM", 0}, {"C.TIM", "C.PNG", 0}},
        probe);
    EXPECT_EQ(probe.reads, 2);  // the record, then the lines to copy
    EXPECT_FALSE(probe.readsUnlocked);
    std::vector<SavedPngRecord> records;
    for (const putback::SavedPngOutcome& outcome : outcomes) records.push_back(outcome.record);
    EXPECT_EQ(records, (std::vector<SavedPngRecord>{SavedPngRecord::Recorded, SavedPngRecord::TimEdited,
                                                    SavedPngRecord::NameTaken, SavedPngRecord::NotRecorded,
                                                    SavedPngRecord::NameTaken, SavedPngRecord::Recorded}));

    const std::optional<putback::Record> record = putback::readRecord((dir_.path() / putback::kRecordFileName).string());
    ASSERT_TRUE(record);
    ASSERT_EQ(record->images.size(), 6u);
    for (const auto& [tim, png] : {std::pair{"A.TIM", "A.PNG"}, std::pair{"C.TIM", "C.PNG"}}) {
        const std::size_t last = *putback::findImage(*record, tim);
        EXPECT_GE(last, 4u);
        EXPECT_EQ(record->images[last].png, png);
        EXPECT_EQ(record->images[last].discFile, "/DATA/A.BIN;1");  // the line's other fields kept
    }
    EXPECT_EQ(record->images[*putback::findImage(*record, "A.TIM")].offset, 1000u);
    EXPECT_EQ(record->images[*putback::findImage(*record, "C.TIM")].offset, 3000u);
}

TEST_F(SavedPngTest, WithoutARecordNothingIsRecorded)
{
    writeFile(dir_.path() / "A.TIM", timgen::makeTim({8, 4, 4, 1, true, 1}));
    const auto outcomes = putback::recordSavedPngs(directory(), {{"A.TIM", "A.PNG", 0}, {"B.TIM", "B.PNG", 0}});
    ASSERT_EQ(outcomes.size(), 2u);
    for (const putback::SavedPngOutcome& outcome : outcomes) EXPECT_EQ(outcome.record, SavedPngRecord::NotRecorded);
    EXPECT_FALSE(fs::exists(dir_.path() / putback::kRecordFileName));
}

} // namespace
} // namespace rastek::test
