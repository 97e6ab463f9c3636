// Cue sheets: what a sheet says (its files, their data tracks and where those lie), where its
// names lead on disk, and a search of a sheet named alone, which searches the data tracks of the
// files it names and nothing else.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "sources/cue_files.hpp"
#include "sources/cue_sheet.hpp"
#include "test_support.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/discgen/raw_sector.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSectorsPerMinute = 60 * 75;

std::string readingName(SectorReading reading)
{
    switch (reading) {
    case SectorReading::Auto: return "auto";
    case SectorReading::Off: return "plain";
    case SectorReading::Raw2352: return "2352";
    case SectorReading::Raw2336: return "2336";
    case SectorReading::Raw2448: return "2448";
    }
    return "?";
}

// A sheet as its files and the regions searched in each: "name: [begin,end) framing ...", one
// line a file; or "refused: why".
std::string regionsOf(std::string_view text)
{
    const CueParse parsed = parseCueSheet(text);
    if (!parsed.sheet) return "refused: " + parsed.refusal;
    std::string out;
    for (const CueFile& file : parsed.sheet->files) {
        out += file.name + ":";
        for (const TrackRegion& region : dataRegions(file)) {
            out += " [" + std::to_string(region.begin) + "," +
                   (region.end == kToTheEnd ? std::string("end") : std::to_string(region.end)) +
                   ") " + readingName(region.reading);
        }
        out += "\n";
    }
    return out;
}

std::string repeated(const std::string& line, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += line;
    return text;
}

std::string utf16le(std::string_view ascii)
{
    std::string text = "\xFF\xFE";
    for (const char c : ascii) text += std::string{c, '\0'};
    return text;
}

struct SheetCase {
    std::string name;
    std::string text;
    std::string regions;
};

class CueSheetText : public ::testing::TestWithParam<SheetCase> {};

TEST_P(CueSheetText, GivesTheDataRegionsOfEachFile)
{
    EXPECT_EQ(regionsOf(GetParam().text), GetParam().regions);
}

const std::string kDataTrack = "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";

const SheetCase kSheetCases[] = {
    {"CrlfAndQuotes",
     "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n",
     "game.bin: [0,end) 2352\n"},
    {"LowerCaseUnquotedByteOrderMarkAndLinesOfNoUse",
     "\xEF\xBB\xBFrem DISCID 1234\ncatalog 0000000000000\ntitle \"Game\"\nfile game.iso binary\n"
     " track 1 mode1/2048\n  flags dcp\n  pregap 00:02:00\n  index 1 0:0:0\n",
     "game.iso: [0,end) plain\n"},
    {"CarriageReturnsAlone", "FILE a.bin BINARY\r  TRACK 01 MODE2/2336\r    INDEX 01 00:00:00\r",
     "a.bin: [0,end) 2336\n"},
    {"Utf16WithByteOrderMark", utf16le("FILE \"a.bin\" BINARY\r\n  TRACK 01 CDI/2352\r\n"),
     "a.bin: [0,end) 2352\n"},
    {"NameWithBlanksUnquoted", "FILE My Game (Disc 1).bin BINARY\n" + kDataTrack,
     "My Game (Disc 1).bin: [0,end) 2352\n"},
    {"QuoteNeverClosed", "FILE \"My Game.bin BINARY\n" + kDataTrack, "My Game.bin: [0,end) 2352\n"},
    {"WindowsPathAsWritten", "FILE \".\\cdimage\\game.iso\" BINARY\n" + kDataTrack,
     ".\\cdimage\\game.iso: [0,end) 2352\n"},
    // The common single-file rip: the data track, then audio tracks from INDEX 00 of track 2.
    {"DataThenAudioInOneFile",
     "FILE \"game.bin\" BINARY\n" + kDataTrack +
         "  TRACK 02 AUDIO\n    INDEX 00 10:00:00\n    INDEX 01 10:02:00\n"
         "  TRACK 03 AUDIO\n    INDEX 01 12:00:00\n",
     "game.bin: [0," + std::to_string(10 * kSectorsPerMinute * 2352) + ") 2352\n"},
    {"AudioThenDataInOneFile",
     "FILE \"cd.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 MODE1/2352\n    INDEX 00 05:00:00\n    INDEX 01 05:02:00\n",
     "cd.bin: [" + std::to_string((5 * kSectorsPerMinute + 150) * 2352) + ",end) 2352\n"},
    {"SectorSizesDifferInOneFile",
     "FILE x.bin BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n  TRACK 03 MODE2/2352\n    INDEX 01 00:20:00\n",
     "x.bin: [0,1536000) plain [" + std::to_string(750 * 2048 + 750 * 2352) + ",end) 2352\n"},
    {"PregapInTheFileBeforeTheFirstTrack",
     "FILE a.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
     "a.bin: [352800,end) 2352\n"},
    {"DataTracksSideBySideJoin",
     "FILE a.bin BINARY\n" + kDataTrack + "  TRACK 02 MODE2/2352\n    INDEX 01 00:30:00\n",
     "a.bin: [0,end) 2352\n"},
    {"OneFileATrackAudioNeverSearched",
     "FILE \"Game (Track 1).bin\" BINARY\n" + kDataTrack +
         "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"karaoke.bin\" BINARY\n  TRACK 03 CDG\n    INDEX 01 00:00:00\n",
     "Game (Track 1).bin: [0,end) 2352\nGame (Track 2).bin:\nkaraoke.bin:\n"},
    {"FormTwoUserDataSearchedAsItIs", "FILE v.bin BINARY\n  TRACK 01 MODE2/2324\n",
     "v.bin: [0,end) plain\n"},
    {"UnknownModeRecognisedLikeAnyFile", "FILE a.img BINARY\n  TRACK 01 MODE3/2340\n    INDEX 01 00:00:00\n",
     "a.img: [0,end) auto\n"},
    {"FileWithoutTracksSearchedWhole", "FILE a.bin BINARY\n", "a.bin: [0,end) auto\n"},
    // Times that can't place the tracks: the whole file, framed as its data tracks say.
    {"TimesOutOfOrder",
     "FILE a.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 10:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 05:00:00\n",
     "a.bin: [0,end) 2352\n"},
    {"IndexMissing",
     "FILE a.bin BINARY\n  TRACK 01 MODE2/2352\n  TRACK 02 AUDIO\n    INDEX 01 05:00:00\n",
     "a.bin: [0,end) 2352\n"},
    {"NoFile", "REM just a remark\r\n", "refused: it names no FILE"},
    {"TrackBeforeFile", "TRACK 01 MODE2/2352\nFILE a.bin BINARY\n",
     "refused: a TRACK line before any FILE line (line 1)"},
    {"FileWithoutName", "FILE \"\" BINARY\n", "refused: a FILE line without a name (line 1)"},
    {"IndexThatIsNoTime", "FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:60:00\n",
     "refused: INDEX 00:60:00 is no time (mm:ss:ff) (line 3)"},
    {"ThousandsOfFileLines", repeated("FILE /etc/shadow BINARY\n", 5000),
     "refused: more than 99 FILE lines (line 100)"},
    {"HundredTracks", "FILE a.bin BINARY\n" + repeated("TRACK 01 AUDIO\n", 100),
     "refused: more than 99 TRACK lines (line 101)"},
    {"NulBytes", std::string("FILE a.bin BINARY\n\0\0\0", 21), "refused: it holds NUL bytes: it is no text"},
    {"LargerThanASheet", repeated("REM " + std::string(1019, 'x') + "\n", 1024) + "\n",
     "refused: it is larger than 1 MiB"},
};

INSTANTIATE_TEST_SUITE_P(Sheets, CueSheetText, ::testing::ValuesIn(kSheetCases),
                         [](const auto& param) { return param.param.name; });

TEST(CueSheet, NameEndsInCue)
{
    EXPECT_TRUE(isCueSheetName("game.cue"));
    EXPECT_TRUE(isCueSheetName("Game (v1.1).CUE"));
    EXPECT_FALSE(isCueSheetName(".cue"));
    EXPECT_FALSE(isCueSheetName("game.cue.bak"));
    EXPECT_FALSE(isCueSheetName("game.bin"));
}

// Where a FILE name leads from the sheet's folder "rip".
struct NameCase {
    std::string name;
    std::string fileName;  // the FILE line's
    std::vector<std::string> onDisk;
    std::string found;
    std::string sought;
    bool lastPartOnly = false;
};

class CueFileNames : public ::testing::TestWithParam<NameCase> {
protected:
    ScratchDir scratch_;
};

TEST_P(CueFileNames, LeadInsideTheSheetsFolder)
{
    const NameCase& c = GetParam();
    fs::create_directory("rip");
    writeFile("outside.bin", Bytes(30, 1));
    for (const std::string& path : c.onDisk) {
        fs::create_directories(fs::path("rip/" + path).parent_path());
        if (path.ends_with("/")) continue;
        writeFile("rip/" + path, Bytes(30, 1));
    }
    const CueFileName result = findCueFile("rip", c.fileName);
    EXPECT_EQ(result.found, c.found);
    EXPECT_EQ(result.sought, c.sought);
    EXPECT_EQ(result.lastPartOnly, c.lastPartOnly);
}

const NameCase kNameCases[] = {
    {"AsWritten", "game.bin", {"game.bin", "GAME.BIN"}, "game.bin", "game.bin"},
    {"AnyCase", "GAME.BIN", {"Game.bin"}, "Game.bin", "GAME.BIN"},
    {"FirstInListingOrderAmongCases", "game.BIN", {"GAME.bin", "Game.bin"}, "GAME.bin", "game.BIN"},
    {"WindowsSeparatorsAndFolderInAnyCase", ".\\cdimage\\game.iso", {"CDImage/Game.ISO"},
     "CDImage/Game.ISO", "cdimage/game.iso"},
    {"WindowsAbsolutePathBesideTheSheet", "C:\\Rips\\Game\\game.bin", {"game.bin"}, "game.bin",
     "game.bin", true},
    {"DriveRelative", "D:game.bin", {"game.bin"}, "game.bin", "game.bin", true},
    {"SystemFileNeverReached", "/etc/shadow", {}, "", "shadow", true},
    {"ClimbingOutSoughtBeside", "..\\outside.bin", {}, "", "outside.bin", true},
    {"ClimbingBackInSoughtBeside", "sub/../game.bin", {"game.bin"}, "game.bin", "game.bin", true},
    {"NoWildcards", "*.bin", {"a.bin"}, "", "*.bin"},
    {"FolderIsNoFile", "data", {"data/"}, "", "data"},
    {"ShiftJisNameCopiedAsUtf8", "\x83\x5C\x95\x5C.bin", {"ソ表.bin"}, "ソ表.bin", "ソ表.bin"},
    {"ShiftJisNameKeptAsBytes", "\x83\x5C\x95\x5C.bin", {"\x83\x5C\x95\x5C.bin"},
     "\x83\x5C\x95\x5C.bin", "ソ表.bin"},
    {"WindowsLatinName", "Caf\xE9.bin", {"Café.bin"}, "Café.bin", "Café.bin"},
};

INSTANTIATE_TEST_SUITE_P(Names, CueFileNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& param) { return param.param.name; });

// mm:ss:ff of a sector count.
std::string msf(std::uint64_t sector)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(sector / kSectorsPerMinute),
                  unsigned(sector / 75 % 60), unsigned(sector % 75));
    return text;
}

void writeText(const fs::path& path, const std::string& text)
{
    writeFile(path, Bytes(text.begin(), text.end()));
}

// Sectors of Mode 2 Form 1 from `lsn` on, each holding a small image: data the search would
// find in a raw file, were it not in an audio track.
Bytes dataSectorsWithImages(std::uint32_t lsn, std::uint32_t count)
{
    Bytes raw;
    for (std::uint32_t i = 0; i < count; ++i) {
        Bytes payload = quietFiller(kSectorUserData, lsn + i);
        timgen::place(payload, 100, timgen::makeTim({.mode = 2, .width = 4, .height = 4, .seed = lsn + i}));
        discgen::appendSector(raw, SectorLayout::Raw2352, discgen::SectorKind::Form1, lsn + i, payload);
    }
    return raw;
}

Bytes joined(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A search of a sheet named alone, with what the host heard.
class CueSheetRun : public ::testing::Test {
protected:
    std::vector<Found> run(const std::string& pattern = "game.cue", EngineCall call = {})
    {
        call.inputPattern = pattern;
        host_.calls.clear();
        host_.messages.clear();
        RecordingSink sink;
        std::int32_t total = 0;
        result_ = runEngine(host_, call, total, &sink);
        return sink.images;
    }

    // The images the raw disc itself gives, moved `shift` bytes on in the file.
    std::vector<std::pair<std::uint64_t, Bytes>> discImages(std::uint64_t shift = 0)
    {
        writeFile("plain.bin", testDisc().raw(SectorLayout::Raw2352).raw);
        std::vector<std::pair<std::uint64_t, Bytes>> images;
        for (const Found& found : run("plain.bin")) images.emplace_back(found.offset + shift, found.bytes);
        return images;
    }

    static std::vector<std::pair<std::uint64_t, Bytes>> placesOf(const std::vector<Found>& found)
    {
        std::vector<std::pair<std::uint64_t, Bytes>> places;
        for (const Found& f : found) places.emplace_back(f.offset, f.bytes);
        return places;
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const EngineMessage& m : host_.messages)
            texts.push_back(m.text + " | " + m.path + " | " + (m.reason.empty() ? std::strerror(m.systemError) : m.reason));
        return texts;
    }

    ScratchDir scratch_;
    RecordingHost host_;
    RunResult result_ = RunResult::Done;
};

using Texts = std::vector<std::string>;

// The data track's images come out at their places in the file; sectors after the data track's
// end, which the sheet makes audio, are not searched though they look like data.
TEST_F(CueSheetRun, SingleFileRipEndsItsSearchWithTheDataTrack)
{
    const auto expected = discImages();
    const discgen::RawDisc disc = testDisc().raw(SectorLayout::Raw2352);
    const auto dataSectors = std::uint32_t(disc.raw.size() / 2352);
    writeFile("game.bin", joined(disc.raw, dataSectorsWithImages(dataSectors, 3)));
    writeText("game.cue", "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
                          "  TRACK 02 AUDIO\r\n    INDEX 01 " + msf(dataSectors) + "\r\n");

    ASSERT_EQ(run("game.bin").size(), expected.size() + 3) << "the file alone finds the look-alikes";
    const std::vector<Found> found = run();
    EXPECT_EQ(result_, RunResult::Done);
    EXPECT_EQ(placesOf(found), expected);
    for (const Found& f : found) EXPECT_EQ(f.path, "game.bin");
    EXPECT_EQ(host_.callsOf({"search", "message"}), Texts{"search:game.bin"});
}

// Audio first, the data track after it: the data track's layout is read where it begins, and
// its images are listed at their offsets in the whole file.
TEST_F(CueSheetRun, DataTrackAfterAudioIsReadFromWhereItBegins)
{
    constexpr std::uint32_t kAudio = 300;
    const auto expected = discImages(kAudio * 2352ull);
    Bytes audio;
    for (std::uint32_t i = 0; i < kAudio; ++i) {
        Bytes samples = quietFiller(discgen::kRawSector, i);
        if (i == 7) timgen::place(samples, 10, timgen::makeTim({.mode = 2, .seed = 9}));
        discgen::appendSector(audio, SectorLayout::Raw2352, discgen::SectorKind::Audio, i, samples);
    }
    writeFile("cd.bin", joined(audio, testDisc().raw(SectorLayout::Raw2352).raw));
    writeText("game.cue", "FILE cd.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                          " TRACK 02 MODE2/2352\n  INDEX 00 " + msf(kAudio - 150) +
                          "\n  INDEX 01 " + msf(kAudio) + "\n");
    EXPECT_EQ(placesOf(run()), expected);
}

// A damaged sector of a data track that begins after audio is named by its number in the file.
TEST_F(CueSheetRun, DamagedSectorAfterAudioIsNamedByItsPlaceInTheFile)
{
    constexpr std::uint32_t kAudio = 300;
    discgen::RawDisc disc = testDisc().raw(SectorLayout::Raw2352);
    const DiscImage& image = testDisc().images()[3];  // across eight sectors
    const std::uint64_t dataAt = testDisc().file(image.isoPath).lsn * kSectorUserData + image.offset;
    const std::uint64_t sector = disc.rawOffset(dataAt + 4 * kSectorUserData) / 2352;
    disc.raw[sector * 2352 + 5] ^= 0xFF;  // its sync
    Bytes audio;
    for (std::uint32_t i = 0; i < kAudio; ++i)
        discgen::appendSector(audio, SectorLayout::Raw2352, discgen::SectorKind::Audio, i, quietFiller(discgen::kRawSector, i));
    writeFile("cd.bin", joined(audio, disc.raw));
    writeText("game.cue", "FILE cd.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                          " TRACK 02 MODE2/2352\n  INDEX 01 " + msf(kAudio) + "\n");
    const std::vector<Found> found = run();
    const auto damaged = std::find_if(found.begin(), found.end(), [&](const Found& f) {
        return f.offset == kAudio * 2352ull + disc.rawOffset(dataAt);
    });
    ASSERT_NE(damaged, found.end());
    EXPECT_EQ(damaged->damaged, std::vector<std::uint64_t>{kAudio + sector});
}

// One file a track: the data track's file is searched under its own path, the audio track's
// file not at all, though a search of it alone finds an image.
TEST_F(CueSheetRun, AudioTrackFilesAreNeverSearched)
{
    std::filesystem::create_directories("CDImage");
    writeFile("CDImage/Game.iso", testDisc().isoImage());
    writeFile("Track 02.bin", timgen::makeTim({.mode = 8, .seed = 3}));
    writeText("game.cue", "FILE \".\\cdimage\\game.iso\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"
                          "FILE \"Track 02.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n"
                          "FILE \"Track 03.bin\" BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n");
    const std::vector<Found> alone = run("CDImage/Game.iso");
    ASSERT_FALSE(alone.empty());
    const std::vector<Found> found = run();
    EXPECT_EQ(found, alone);
    for (const Found& f : found) EXPECT_EQ(f.path, "CDImage/Game.iso");
    EXPECT_EQ(host_.callsOf({"search", "message"}), Texts{"search:CDImage/Game.iso"})
        << "the missing audio file is not even sought";
    EXPECT_EQ(run("Track 02.bin").size(), 1u);
}

// The track's mode decides how its sectors are read: a raw disc that the sheet calls 2,048-byte
// data is searched as it is. A choice of the user's own beats the sheet's.
TEST_F(CueSheetRun, TrackModeStandsInForRecognisingTheLayout)
{
    const Bytes raw = testDisc().raw(SectorLayout::Raw2352).raw;
    writeFile("game.bin", raw);
    const auto asItIs = placesOf(run("game.bin", {.sectors = SectorReading::Off}));
    const auto throughSectors = placesOf(run("game.bin"));
    ASSERT_NE(asItIs, throughSectors);

    writeText("game.cue", "FILE game.bin BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n");
    EXPECT_EQ(placesOf(run()), asItIs);
    writeText("game.cue", "FILE game.bin BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    EXPECT_EQ(placesOf(run()), throughSectors);
    EXPECT_EQ(placesOf(run("game.cue", {.sectors = SectorReading::Off})), asItIs);
}

TEST_F(CueSheetRun, FilesThatCantBeSearchedAreNamed)
{
    writeFile("data.bin", timgen::makeTim({.mode = 2, .seed = 1}));
    ASSERT_EQ(::mkfifo("fifo.bin", 0600), 0);
    writeText("game.cue", "FILE \"Game (Track 1).bin\" BINARY\n TRACK 01 MODE2/2352\n"
                          "FILE /etc/shadow BINARY\n TRACK 02 MODE1/2048\n"
                          "FILE fifo.bin BINARY\n TRACK 03 MODE1/2048\n"
                          "FILE data.bin BINARY\n TRACK 04 MODE1/2048\n");
    EXPECT_EQ(run().size(), 1u) << "the files that are there are searched";
    EXPECT_EQ(result_, RunResult::Done);
    EXPECT_EQ(messages(),
              (Texts{"--- It can't open --- : Game (Track 1).bin | Game (Track 1).bin | " + std::string(std::strerror(ENOENT)),
                     "--- It can't open --- : /etc/shadow | shadow | the cue sheet names /etc/shadow; only its own folder is searched",
                     "--- It can't open --- : fifo.bin | fifo.bin | not a regular file"}));
    EXPECT_EQ(host_.callsOf({"signal"}).size(), 3u);
}

// A text that is no cue sheet is said to be none and searched as the file it is: what a .cue
// file always got.
TEST_F(CueSheetRun, TextThatIsNoSheetIsSearchedAsItIs)
{
    Bytes notASheet = timgen::makeTim({.mode = 9, .seed = 5});
    notASheet.resize(kMaxCueSheetBytes + 1, 0x20);
    writeFile("game.cue", notASheet);
    EXPECT_EQ(run().size(), 1u);
    EXPECT_EQ(messages(), Texts{"--- It isn't a cue sheet --- : game.cue | game.cue | it is larger "
                                "than 1 MiB; searched as a plain file"});
}

// A sheet naming itself, or one file twice, searches each file once and ends.
TEST_F(CueSheetRun, FileNamedTwiceOrTheSheetItselfIsSearchedOnce)
{
    writeFile("a.bin", timgen::makeTim({.mode = 2, .seed = 1}));
    writeText("game.cue", "FILE game.cue BINARY\n TRACK 01 MODE1/2048\nFILE a.bin BINARY\n TRACK 02 MODE1/2048\n"
                          "FILE A.BIN BINARY\n TRACK 03 MODE1/2048\n");
    EXPECT_EQ(run().size(), 1u);
    EXPECT_EQ(host_.callsOf({"search"}), (Texts{"search:game.cue", "search:a.bin"}));
}

// Named alone the sheet stands for its files; found by a wildcard it is a file like any other,
// and the files it names are searched once whichever way they are reached first.
TEST_F(CueSheetRun, EveryTrackFileIsSearchedOnce)
{
    writeFile("game.bin", timgen::makeTim({.mode = 2, .seed = 1}));
    writeText("game.cue", "FILE game.bin BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n");
    EXPECT_EQ(run("*.*").size(), 1u);
    EXPECT_EQ(host_.callsOf({"search"}), (Texts{"search:game.bin", "search:game.cue"}));

    for (const Texts& order : {Texts{"game.bin", "game.cue"}, Texts{"game.cue", "game.bin"}}) {
        RecordingHost host;
        RecordingSink sink;
        Engine engine(host);
        engine.useImageSink(sink);
        std::int32_t total = 0;
        for (const std::string& input : order)
            EXPECT_EQ(engine.rastekpr(input, {}, {}, total, 0, 0, 1, {}), RunResult::Done);
        EXPECT_EQ(sink.images.size(), 1u) << order.front() << " first";
    }
}

// Named with directories to walk ("検索 Dir", rastek -r game.cue), the name names the sheet in
// every directory the walk visits: a subdirectory without one makes it no plain file.
TEST_F(CueSheetRun, SheetNamedThroughAWalkStandsForItsFiles)
{
    std::filesystem::create_directory("CDImage");
    writeFile("CDImage/Game.iso", timgen::makeTim({.mode = 2, .seed = 1}));
    writeText("game.cue", "FILE cdimage\\game.iso BINARY\n TRACK 01 MODE1/2048\n");
    const std::vector<Found> found = run("game.cue", {.dirPattern = "*.*"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().path, "CDImage/Game.iso");
}

TEST_F(CueSheetRun, CancelInATrackFileEndsTheRun)
{
    writeFile("a.bin", timgen::makeTim({.mode = 2, .seed = 1}));
    writeFile("b.bin", timgen::makeTim({.mode = 2, .seed = 2}));
    writeText("game.cue", "FILE a.bin BINARY\n TRACK 01 MODE1/2048\nFILE b.bin BINARY\n TRACK 02 MODE1/2048\n");
    host_.onSearchFile = [&](const std::string&) { host_.cancel = true; };
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(result_, RunResult::Cancelled);
    EXPECT_EQ(host_.callsOf({"search"}), Texts{"search:a.bin"});
}

} // namespace
} // namespace rastek::test
