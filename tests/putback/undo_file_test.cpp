// The undo file: entries read back with their regions and states; an entry cut short at any byte
// by a kill is recognised as one that never took effect, and the entries before it stay; damage
// before the last entry, and a file of another program, are told apart from it.
#include <gtest/gtest.h>

#include <fstream>

#include "putback/undo_file.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;
using putback::EntryState;
using putback::UndoFile;
using timgen::Bytes;

Bytes fileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class UndoFileTest : public ::testing::Test {
protected:
    std::string path() const { return (dir_.path() / "disc.bin.rastek-undo").string(); }

    // Two entries: three regions, then one; the first complete.
    void writeTwoEntries()
    {
        UndoFile undo(posixFileLayer());
        ASSERT_TRUE(undo.create(path(), 0644));
        ASSERT_TRUE(undo.beginEntry(1'000'000));
        for (std::uint64_t i = 0; i < 3; ++i)
            ASSERT_TRUE(undo.addRegion(1000 + i * 5000, timgen::randomBytes(2352, std::uint32_t(i)),
                                       timgen::randomBytes(2352, std::uint32_t(i + 10))));
        ASSERT_TRUE(undo.finishEntry());
        ASSERT_TRUE(undo.setState(0, EntryState::Complete));
        ASSERT_TRUE(undo.beginEntry(1'000'000));
        ASSERT_TRUE(undo.addRegion(70, timgen::randomBytes(100, 20), timgen::randomBytes(100, 21)));
        ASSERT_TRUE(undo.finishEntry());
    }

    TempDirectory dir_{"rastek-undo"};
};

TEST_F(UndoFileTest, EntriesReadBack)
{
    writeTwoEntries();
    UndoFile undo(posixFileLayer());
    ASSERT_EQ(undo.open(path()), UndoFile::Opened::Open);
    ASSERT_EQ(undo.entries().size(), 2u);
    EXPECT_FALSE(undo.hasCutEntry());
    const auto& first = undo.entries()[0];
    EXPECT_EQ(first.state, EntryState::Complete);
    EXPECT_EQ(first.sourceSize, 1'000'000u);
    ASSERT_EQ(first.regions.size(), 3u);
    EXPECT_EQ(first.regions[2].offset, 11'000u);
    Bytes old(2352), fresh(2352);
    ASSERT_TRUE(undo.readOld(first.regions[1], old.data()));
    ASSERT_TRUE(undo.readNew(first.regions[1], fresh.data()));
    EXPECT_EQ(old, timgen::randomBytes(2352, 1));
    EXPECT_EQ(fresh, timgen::randomBytes(2352, 11));
    EXPECT_EQ(undo.entries()[1].state, EntryState::Written);

    ASSERT_TRUE(undo.dropLast());
    ASSERT_TRUE(undo.dropLast());
    EXPECT_TRUE(undo.removed());
    EXPECT_FALSE(fs::exists(path()));
}

TEST_F(UndoFileTest, EntryCutAtAnyByteNeverTookEffect)
{
    writeTwoEntries();
    const Bytes whole = fileBytes(path());
    UndoFile reader(posixFileLayer());
    ASSERT_EQ(reader.open(path()), UndoFile::Opened::Open);
    const std::uint64_t secondAt = reader.entries()[1].at;
    reader.close();
    // Every byte of the second entry and of the first's end; a sample of the rest.
    for (std::size_t size = 0; size < whole.size(); size += size + 64 < secondAt ? 61 : 1) {
        writeBytes(path(), Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
        UndoFile undo(posixFileLayer());
        const auto opened = undo.open(path());
        if (size < 16) {
            EXPECT_EQ(opened, UndoFile::Opened::Missing) << size;
            continue;
        }
        ASSERT_EQ(opened, UndoFile::Opened::Open) << size;
        const std::size_t expected = size < secondAt ? 0 : 1;
        EXPECT_EQ(undo.entries().size(), expected) << size;
        EXPECT_EQ(undo.hasCutEntry(), size != 16 && size != secondAt) << size;
    }
    // The whole entry with its header not yet in place: it was being written.
    Bytes beingWritten = whole;
    beingWritten[secondAt + 8] = 0xFF;
    writeBytes(path(), beingWritten);
    UndoFile undo(posixFileLayer());
    ASSERT_EQ(undo.open(path()), UndoFile::Opened::Open);
    EXPECT_EQ(undo.entries().size(), 1u);
    EXPECT_TRUE(undo.hasCutEntry());
    ASSERT_TRUE(undo.dropCut());
    EXPECT_EQ(fileBytes(path()).size(), secondAt);
}

TEST_F(UndoFileTest, DamageBeforeTheLastEntryAndOtherFilesAreToldApart)
{
    writeTwoEntries();
    Bytes bytes = fileBytes(path());
    bytes[16 + 48 + 16 + 100] ^= 1;  // an old byte of the first region of the first entry
    writeBytes(path(), bytes);
    UndoFile damaged(posixFileLayer());
    EXPECT_EQ(damaged.open(path()), UndoFile::Opened::Damaged);
    EXPECT_EQ(damaged.damagedAt(), 16u);

    writeBytes(path(), Bytes{'#', '!', '/', 'b', 'i', 'n'});
    UndoFile other(posixFileLayer());
    EXPECT_EQ(other.open(path()), UndoFile::Opened::NotOurs);
}

} // namespace
} // namespace rastek::test
