// The record: its lines read back exactly, names that are not UTF-8 included, the disc file where
// the listing names one; every kind of damage spoils its own line only; a line that a killed run
// cut short spoils no later line; runs that add lines at once keep every line whole; a symbolic
// link in the record's place is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "putback/record_file.hpp"
#include "tests/support/temp_directory.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;
using putback::RecordedImage;

// Offset is the only input and the names follow from it: 7 gives Save7.TIM and Save7.PNG. Two
// images of one test therefore clash only where they are given the same offset.
RecordedImage sampleImage(std::uint64_t offset)
{
    RecordedImage image;
    image.tim = "Save" + std::to_string(offset) + ".TIM";
    image.png = "Save" + std::to_string(offset) + ".PNG";
    image.pngClut = 2;
    image.source = {"/data/games/disc.bin", 734'003'200, "2026-01-02T03:04:05.000000001Z"};
    image.offset = offset;
    image.length = 4128;
    image.layout = SectorLayout::Raw2352;
    // 32 raw bytes, all the low byte of the offset. For offset 1 the line's hex text begins with
    // 01, which the edits of the damage test search for.
    image.sha256 = std::string(32, char(offset));
    // The damage test searches for the text these switches produce, such as "lenient":true and
    // "unchecked":["version","flag"]. Other values here need the edits there changed too.
    image.search = {OPTUCV | OPTUCF, Recognition::Lenient, SectorReading::Off,
                    "/data/games/disc.cue: TRACK 01 MODE1/2048"};
    return image;
}

// Compares what sampleImage sets, with EXPECT so that one difference does not hide the next. Mode,
// rectangles and disc file are left out: they come from the listing handed to recordLine, so a
// sample image has none to compare. A field added to sampleImage needs its line here.
void expectSame(const RecordedImage& a, const RecordedImage& b)
{
    EXPECT_EQ(a.tim, b.tim);
    EXPECT_EQ(a.png, b.png);
    EXPECT_EQ(a.pngClut, b.pngClut);
    EXPECT_EQ(a.source.path, b.source.path);
    EXPECT_EQ(a.source.size, b.source.size);
    EXPECT_EQ(a.source.modified, b.source.modified);
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.layout, b.layout);
    EXPECT_EQ(a.sha256, b.sha256);
    EXPECT_EQ(a.search.unchecked, b.search.unchecked);
    EXPECT_EQ(a.search.recognition, b.search.recognition);
    EXPECT_EQ(a.search.reading, b.search.reading);
    EXPECT_EQ(a.search.readingBy, b.search.readingBy);
}

// Puts nothing between the lines, so they must bring their own line breaks.
std::string recordText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

class RecordFileTest : public ::testing::Test {
protected:
    fs::path path() const { return dir_.path() / putback::kRecordFileName; }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a following read(). Text already there is replaced.
    void write(const std::string& text) { std::ofstream(path(), std::ios::binary) << text; }
    // On failure the test is marked failed and an empty record returned, so the empty optional is
    // never dereferenced. Callers that index the result must first check its size with ASSERT.
    putback::Record read()
    {
        auto record = putback::readRecord(path());
        EXPECT_TRUE(record);
        return record ? *record : putback::Record{};
    }

    TempDirectory dir_{"rastek-record"};
};

TEST_F(RecordFileTest, LinesReadBackExactly)
{
    RecordedImage odd = sampleImage(7);
    odd.source.path = "/data/\xff\xfe name.bin";  // not UTF-8
    // 0x82 can only continue a UTF-8 character, and none is begun here. A hex escape takes in all
    // hex digits that follow it, so the character after \xa0 must not be one; the v ends it.
    odd.tim = "S\x82\xa0ve0001.TIM";
    odd.png.reset();
    odd.pngClut = 0;
    odd.layout = SectorLayout::Plain;
    odd.search = {0, Recognition::Regular, SectorReading::Auto, {}};
    RecordedImage form2336 = sampleImage(9);
    form2336.layout = SectorLayout::Raw2336;
    form2336.search.readingBy = "/data/\xff.cue: TRACK 02 MODE2/2336";
    // The listing's fields share the line with the record's own. Its short path must not displace
    // the full source path, which expectSame checks.
    const nlohmann::ordered_json listing = {{"path", "disc.bin"}, {"mode", 9}};
    write(recordText({putback::recordLine(listing, sampleImage(1)), putback::recordLine({}, odd),
                      putback::recordLine(listing, form2336)}));
    const putback::Record record = read();
    ASSERT_EQ(record.images.size(), 3u);
    EXPECT_TRUE(record.damaged.empty());
    expectSame(record.images[0], sampleImage(1));
    expectSame(record.images[1], odd);
    expectSame(record.images[2], form2336);
    // Line numbers count from 1, while the images are indexed from 0.
    EXPECT_EQ(record.lines, (std::vector<std::size_t>{1, 2, 3}));
}

TEST_F(RecordFileTest, EveryDamagedLineStandsAlone)
{
    const std::string good = putback::recordLine({}, sampleImage(1));
    // Changes the first match in a copy of the good line. If the text is not found, replace()
    // throws and the test fails, so a changed line format cannot quietly turn an edit into no
    // damage.
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string line = good;
        line.replace(line.find(from), from.size(), to);
        return line;
    };
    // A damaged line beside a part of the reason expected for it. Most edits leave the JSON whole
    // so that the field's own check must catch them: the sectors_by edit moves the old text to a
    // key "x", and the empty sha256 edit leaves 62 hex digits in place of 64. Lines not made by
    // edited() need their own line break.
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {good.substr(0, good.size() / 2) + "\n", "not a whole JSON object"},
        {"[1, 2, 3]\n", "not a JSON object"},
        {edited("\"sha256\":\"01", "\"sha256\":\"zz"), "sha256 holds no valid value"},
        {edited("\"sha256\":\"01", "\"sha256\":\""), "sha256 holds no valid value"},
        {edited("\"source\":\"/", "\"source\":\""), "source is not an absolute path"},
        {edited("\"file\":\"Save1.TIM\"", "\"file\":\"../Save1.TIM\""), "file is not a file name"},
        {edited("\"length\":4128", "\"length\":0"), "length holds no valid value"},
        {edited("\"length\":4128", "\"length\":-5"), "length holds no valid value"},
        {edited("\"offset\":1,", ""), "no offset"},
        {edited("\"sectors\":2352", "\"sectors\":2000"), "sectors holds no valid value"},
        {edited("\"lenient\":true", "\"lenient\":1"), "lenient holds no valid value"},
        {edited("\"unchecked\":[\"version\",\"flag\"]", "\"unchecked\":[\"size\"]"), "unchecked holds no valid value"},
        {edited("\"sectors_asked\":\"off\"", "\"sectors_asked\":2352"), "sectors_asked holds no valid value"},
        {edited("\"sectors_by\":\"", "\"sectors_by\":7,\"x\":\""), "sectors_by holds no valid value"},
        {edited("\"sectors\":2352", "\"vram\":{\"x\":1},\"sectors\":2352"), "vram holds no valid value"},
        {std::string(100'000, 'x') + "\n", "longer than any line of a record"},
    };
    std::vector<std::string> lines = {good};
    for (const auto& [line, reason] : damaged) {
        lines.push_back(line);
        lines.push_back(putback::recordLine({}, sampleImage(lines.size() + 1)));
    }
    write(recordText(lines));
    const putback::Record record = read();
    ASSERT_EQ(record.damaged.size(), damaged.size());
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        EXPECT_EQ(record.damaged[i].line, 2 * i + 2);
        EXPECT_NE(record.damaged[i].reason.find(damaged[i].second), std::string::npos)
            << "line " << record.damaged[i].line << ": " << record.damaged[i].reason;
    }
    // One good line after each damaged one, and the one at the start.
    EXPECT_EQ(record.images.size(), damaged.size() + 1);
}

// A line of an older rastek keeps no switches of the search: it is judged by the loosest header
// test, leniently where the image was irregular. The listing's mode and rectangles are kept.
TEST_F(RecordFileTest, LinesWithoutTheSearchsSwitchesGetTheLoosestTest)
{
    // Made from a present line with the newer keys taken out, so the remaining fields follow the
    // current format. dump() writes no line break, hence those added in write().
    nlohmann::ordered_json old = nlohmann::ordered_json::parse(
        putback::recordLine({{"mode", 9}, {"vram", {{"x", 640}, {"y", 0}, {"w", 32}, {"h", 64}}}, {"clut_vram", nullptr}},
                            sampleImage(1)));
    for (const char* key : {"lenient", "unchecked", "sectors_asked", "sectors_by"}) old.erase(key);
    nlohmann::ordered_json irregular = old;
    irregular["irregular"] = {"pixel length"};
    write(old.dump() + "\n" + irregular.dump() + "\n");
    const putback::Record record = read();
    ASSERT_EQ(record.images.size(), 2u);
    for (const RecordedImage& image : record.images) {
        EXPECT_EQ(image.search.unchecked, OPTUCV | OPTUCI | OPTUCF);
        EXPECT_EQ(image.search.reading, std::nullopt);
        EXPECT_EQ(image.search.readingBy, "");
        EXPECT_EQ(image.mode, 9);
        EXPECT_EQ(image.vram, (decode::VramRect{640, 0, 32, 64}));
        EXPECT_EQ(image.clutVram, std::nullopt);
    }
    EXPECT_EQ(record.images[0].search.recognition, Recognition::Regular);
    EXPECT_EQ(record.images[1].search.recognition, Recognition::Lenient);
}

// The disc file is only shown: a line whose disc file is missing, null or no name is still
// usable, without one.
TEST_F(RecordFileTest, DiscFileIsReadWhereTheListingNamesOne)
{
    // In the second case the listing shows "?" for a byte it cannot show, and the hex form gives
    // the real name with 0xFF; the hex form must win.
    const std::vector<std::pair<nlohmann::ordered_json, std::optional<std::string>>> cases = {
        {{{"disc_file", "/DATA/CHARA.BIN;1"}, {"disc_offset", 14848}}, "/DATA/CHARA.BIN;1"},
        {{{"disc_file", "/DATA/?.BIN;1"}, {"disc_file_hex", "2f44415441ff2e42494e3b31"}}, "/DATA\xff.BIN;1"},
        {{{"disc_file", nullptr}, {"disc_offset", nullptr}}, std::nullopt},
        {{{"disc_file", 7}}, std::nullopt},
        {nlohmann::ordered_json::object(), std::nullopt},
    };
    std::vector<std::string> lines;
    for (const auto& [listing, discFile] : cases) lines.push_back(putback::recordLine(listing, sampleImage(lines.size() + 1)));
    write(recordText(lines));
    const putback::Record record = read();
    EXPECT_TRUE(record.damaged.empty());
    ASSERT_EQ(record.images.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(record.images[i].discFile, cases[i].second) << i;
}

TEST_F(RecordFileTest, LastLineNamingAFileIsTheOneFound)
{
    RecordedImage again = sampleImage(1);
    // Same names as the first line but another offset, as when an image is extracted again. The
    // result is an index into the images, so the third line is 2.
    again.offset = 5000;
    write(recordText({putback::recordLine({}, sampleImage(1)), putback::recordLine({}, sampleImage(2)),
                      putback::recordLine({}, again)}));
    const putback::Record record = read();
    EXPECT_EQ(putback::findImage(record, "Save1.TIM"), 2u);
    EXPECT_EQ(putback::findImage(record, "Save2.PNG"), 1u);
    EXPECT_EQ(putback::findImage(record, "Save3.TIM"), std::nullopt);
}

// A run killed while adding a line leaves it without its line break: the next run's first line
// begins on a line of its own.
TEST_F(RecordFileTest, LineCutShortByAKillSpoilsNoLaterLine)
{
    const std::string good = putback::recordLine({}, sampleImage(1));
    write(good + good.substr(0, 50));
    putback::RecordWriter writer;
    ASSERT_TRUE(writer.open(dir_.path().string()));
    ASSERT_TRUE(writer.append(putback::recordLine({}, sampleImage(3))));
    const putback::Record record = read();
    ASSERT_EQ(record.images.size(), 2u);
    EXPECT_EQ(record.images[1].offset, 3u);
    ASSERT_EQ(record.damaged.size(), 1u);
    EXPECT_EQ(record.damaged[0].line, 2u);
}

TEST_F(RecordFileTest, RunsAddingAtOnceKeepEveryLineWhole)
{
    // Offsets are run * 1000 + i, so fewer than 1000 lines for a run keep the names of different
    // runs apart.
    constexpr int kRuns = 4, kLines = 300;
    std::vector<pid_t> children;
    for (int run = 0; run < kRuns; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Opened after the fork, so that the children have separate open files as separate
            // runs would; one opened before would be shared by them all.
            putback::RecordWriter writer;
            bool ok = writer.open(dir_.path().string());
            for (int i = 0; ok && i < kLines; ++i) ok = writer.append(putback::recordLine({}, sampleImage(run * 1000 + i)));
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    // All children must have ended before the record is read, or lines could still be missing. A
    // child killed by a signal also counts as failed.
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const putback::Record record = read();
    EXPECT_EQ(record.images.size(), std::size_t(kRuns * kLines));
    EXPECT_TRUE(record.damaged.empty());
}

TEST_F(RecordFileTest, SymbolicLinkInTheRecordsPlaceIsRefused)
{
    // The link's target does not exist. An open that followed the link and created the file would
    // make it, which the last check would show.
    fs::create_symlink(dir_.path() / "elsewhere.jsonl", path());
    putback::RecordWriter writer;
    EXPECT_FALSE(writer.open(dir_.path().string()));
    EXPECT_FALSE(fs::exists(dir_.path() / "elsewhere.jsonl"));
}

} // namespace
} // namespace rastek::test
