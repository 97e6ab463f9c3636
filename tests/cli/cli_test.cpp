// The command line run as a real process on generated files in a temporary directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "cli_fixture.hpp"
#include "platform/version.hpp"
#include "tests/support/bad_sectors.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::test {
namespace {

namespace fs = std::filesystem;
using timgen::Bytes;

const Bytes kMode2 = timgen::makeTim({2, 4, 4, 1, true, 11});
const Bytes kMode3 = timgen::makeTim({3, 6, 5, 1, true, 12});
const Bytes kMode8 = timgen::makeTim({8, 8, 6, 3, true, 13});
const Bytes kMode9 = timgen::makeTim({9, 40, 30, 1, true, 14});

// Images of all four modes between zero runs and random filler.
Bytes fileWithEveryMode()
{
    Bytes file(300, 0);
    timgen::place(file, 7, kMode2);
    timgen::place(file, file.size() + 5, kMode3);
    const Bytes filler = timgen::randomBytes(1000, 5);
    file.insert(file.end(), filler.begin(), filler.end());
    timgen::place(file, file.size() + 1, kMode8);
    timgen::place(file, file.size(), kMode9);
    return file;
}

int lineCount(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(CliTest, ExtractsEveryModeByteForByteInFileOrder)
{
    writeFile("data.bin", fileWithEveryMode());
    fs::create_directory(dir_ / "out");
    const auto result = rastek({"-o", "out", "-b", "ABC", "data.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(timFilesIn("out"),
              (std::vector<std::string>{"ABC00001.TIM", "ABC00002.TIM", "ABC00003.TIM",
                                        "ABC00004.TIM"}));
    EXPECT_EQ(readFile("out/ABC00001.TIM"), kMode2);
    EXPECT_EQ(readFile("out/ABC00002.TIM"), kMode3);
    EXPECT_EQ(readFile("out/ABC00003.TIM"), kMode8);
    EXPECT_EQ(readFile("out/ABC00004.TIM"), kMode9);
    EXPECT_NE(result.err.find("4 images written"), std::string::npos) << result.err;
}

TEST_F(CliTest, ListingNamesFilesAsGivenAndWritesNothing)
{
    writeFile("in/a.bin", fileWithEveryMode());
    writeFile("in/sub/b.dat", kMode2);
    const auto result = rastek({"--list", "-q", "-r", "in"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string expected = "in/sub/b.dat\t0\t" + std::to_string(kMode2.size()) + "\t2\t\n" +
                                 "in/a.bin\t7\t" + std::to_string(kMode2.size()) + "\t2\t\n";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
    EXPECT_EQ(lineCount(result.out), 5);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(timFilesIn(".").size(), 1u);  // only the input folder
}

TEST_F(CliTest, TakenNameMovesOnAndLeavesTheExistingFileAlone)
{
    writeFile("data.bin", kMode2);
    writeFile("out/Save0001.TIM", Bytes{'k', 'e', 'e', 'p'});
    const auto result = rastek({"-q", "-o", "out", "data.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile("out/Save0001.TIM"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(readFile("out/Save0002.TIM"), kMode2);
}

TEST_F(CliTest, AskReadsANewBaseNameFromStandardInput)
{
    writeFile("data.bin", kMode2);
    writeFile("out/Save0001.TIM", Bytes{'k'});
    auto result = rastek({"-q", "--ask", "-o", "out", "data.bin"}, "TOOLONGNAME\nXY\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("There is a same filename"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("out/XY000001.TIM"), kMode2);

    result = rastek({"-q", "--ask", "-o", "out", "data.bin"}, "");
    EXPECT_EQ(result.exitCode, 253);
    EXPECT_NE(result.err.find("Can't make the file"), std::string::npos) << result.err;

    // The output file is named by its own path, whatever directory the INPUT named.
    writeFile("in/data.bin", kMode2);
    result = rastek({"-q", "--ask", "-o", "out", "in/data.bin"}, "");
    EXPECT_NE(result.err.find("Can't make the file: " + (dir_ / "out").string() + "/Save0001.TIM"),
              std::string::npos) << result.err;
}

TEST_F(CliTest, BaseNameThatRunsOutOfNumbersStops)
{
    writeFile("data.bin", kMode2);
    for (int i = 1; i <= 9; ++i) writeFile("out/ABCDEFG" + std::to_string(i) + ".TIM", Bytes{'x'});
    const auto result = rastek({"-q", "-o", "out", "-b", "ABCDEFG", "data.bin"});
    EXPECT_EQ(result.exitCode, 253);
    EXPECT_NE(result.err.find("ABCDEF10.TIM: This filename over 7 letters"), std::string::npos)
        << result.err;
}

struct SwitchCase {
    std::string name;
    std::vector<std::string> arguments;
    int expectedImages;
};

class CliSwitchTest : public CliTest, public ::testing::WithParamInterface<SwitchCase> {};

// data.bin: a mode 2 image at offset 0, a mode 9 image of 16,928 bytes at 100, and at 20,000 a
// mode 2 image whose version byte is 1.
TEST_P(CliSwitchTest, SwitchesChangeWhatIsFound)
{
    Bytes file;
    timgen::place(file, 0, kMode2);
    const Bytes large = timgen::makeTim({9, 64, 128, 1, true, 3});
    ASSERT_EQ(large.size(), 16928u);
    timgen::place(file, 100, large);
    Bytes versioned = kMode2;
    versioned[1] = 1;
    timgen::place(file, 20000, versioned);
    writeFile("data.bin", file);

    std::vector<std::string> arguments{"--list", "-q"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    arguments.push_back("data.bin");
    const auto result = rastek(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(lineCount(result.out), GetParam().expectedImages) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Switches, CliSwitchTest,
    ::testing::Values(SwitchCase{"Defaults", {}, 2}, SwitchCase{"SkipFirst", {"--skip-first"}, 1},
                      SwitchCase{"NoVersionCheck", {"--no-version-check"}, 3},
                      SwitchCase{"CeilingAboveTheLargeImage", {"--max-size", "17"}, 2},
                      SwitchCase{"CeilingBelowTheLargeImage", {"--max-size", "16"}, 1},
                      SwitchCase{"SkipExtensionAnyCase", {"--skip-ext", "BIN"}, 0},
                      SwitchCase{"SkipExtensionInAList", {"--skip-ext", "xa,bin"}, 0},
                      SwitchCase{"SkipOtherExtension", {"--skip-ext", "xa"}, 2}),
    caseName<SwitchCase>);

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageTest, WrongUsageExitsWithTwoAndSaysWhy)
{
    writeFile("data.bin", kMode2);
    const auto result = rastek(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(timFilesIn(".").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Usage, CliUsageTest,
    ::testing::Values(UsageCase{"NoInput", {}, "INPUT is required"},
                      UsageCase{"LongBase", {"-b", "ABCDEFGH", "data.bin"}, "at most 7 characters"},
                      UsageCase{"BaseWithSlash", {"-b", "a/b", "data.bin"}, "may not contain '/'"},
                      UsageCase{"UnknownOption", {"--frobnicate", "data.bin"}, "frobnicate"},
                      UsageCase{"TwoWalks", {"-r", "--dirs", "x*", "data.bin"}, "excludes"},
                      UsageCase{"MissingFile", {"missing.bin"}, "missing.bin: no such file"},
                      UsageCase{"MissingDirectory", {"nowhere/*.bin"}, "no such directory"},
                      UsageCase{"NegativeSize", {"--max-size", "-1", "data.bin"}, "--max-size"},
                      UsageCase{"UnknownSectorSize", {"--sectors", "2048", "data.bin"}, "--sectors"}),
    caseName<UsageCase>);

TEST_F(CliTest, VersionAndHelpNeedNoInput)
{
    const auto version = rastek({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "rastek (Rastek for windows 95) " + std::string(kVersion) + "\n");

    // The help's example of an output name is the name the program writes.
    writeFile("data.bin", kMode2);
    ASSERT_EQ(rastek({"-q", "data.bin"}).exitCode, 0);
    ASSERT_TRUE(fs::exists(dir_ / "Save0001.TIM"));
    const auto help = rastek({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("(Save0001.TIM, ...)"), std::string::npos) << help.out;
}

// An INPUT that is no regular file (a CD drive's device, a FIFO) is named and passed over unopened;
// when nothing else was searched the run says so and exits with 241.
TEST_F(CliTest, InputThatIsNoRegularFileIsNamedAndPassedOver)
{
    writeFile("data.bin", kMode2);
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> inputs;
        int exitCode;
        std::string named;
        std::string summary;
    };
    const Case cases[] = {
        {{"/dev/null"}, 241, "rastek: --- It can't open --- : /dev/null: not a regular file (a character device)\n",
         "rastek: 0 images found (no INPUT was a file to search)\n"},
        {{"pipe"}, 241, "rastek: --- It can't open --- : pipe: not a regular file (a FIFO)\n",
         "rastek: 0 images found (no INPUT was a file to search)\n"},
        {{"pipe", "data.bin"}, 0, "rastek: --- It can't open --- : pipe: not a regular file (a FIFO)\n",
         "rastek: 1 image found\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--list"};
        arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
        const auto result = rastek(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.summary), std::string::npos) << result.err;
    }
}

// Bad sectors in the input, through the real system calls (a library loaded into the program
// makes its reads of data.bin fail in one stretch): each thing that could not be read is said,
// the search goes on after it, an image across it is left out whole, and the run says how many
// bytes it could not read and exits with 241. The image left out keeps its number, as one
// deleted for Skip does. A listing reads no bytes inside an image beyond its block, so it lists
// the image across the stretch and says the bytes after it.
TEST_F(CliTest, ReadErrorIsSaidAndTheRunEndsWith241)
{
    Bytes file = quietFiller(40000, 5);
    const Bytes across = directImageOfLength(5000, 9);
    timgen::place(file, 1000, kMode2);
    timgen::place(file, 8000, across);
    timgen::place(file, 20000, kMode8);
    timgen::place(file, 30000, kMode9);
    writeFile("data.bin", file);
    fs::create_directory(dir_ / "out");
    ProcessResult extracted, listed;
    {
        const BadSectors bad((dir_ / "data.bin").string(), 12288, 16384, RASTEK_BAD_SECTORS_PRELOAD);
        extracted = rastek({"-o", "out", "data.bin"});
        listed = rastek({"--list", "data.bin"});
    }

    EXPECT_EQ(extracted.exitCode, 241) << extracted.err;
    const std::string said[] = {
        "rastek: data.bin: the image at 8000 (5000 bytes) can't be read whole (" + std::string(std::strerror(EIO)) +
            " at 12288); left out\n",
        "rastek: data.bin: 4096 bytes at 12288 can't be read (" + std::string(std::strerror(EIO)) +
            "); the search went on after them\n",
        "rastek: 3 images written to " + fs::canonical(dir_ / "out").string() + "/ (some input could not be read)\n",
        "rastek: 4096 bytes could not be read, 1 image left out for it\n",
    };
    for (const std::string& line : said) EXPECT_NE(extracted.err.find(line), std::string::npos) << line << extracted.err;
    EXPECT_EQ(timFilesIn("out"), (std::vector<std::string>{"Save0001.TIM", "Save0003.TIM", "Save0004.TIM"}));
    EXPECT_EQ(readFile("out/Save0001.TIM"), kMode2);
    EXPECT_EQ(readFile("out/Save0003.TIM"), kMode8);
    EXPECT_EQ(readFile("out/Save0004.TIM"), kMode9);
    EXPECT_EQ(listed.exitCode, 241) << listed.err;
    EXPECT_EQ(lineCount(listed.out), 4) << listed.out;
    EXPECT_NE(listed.err.find("rastek: 3384 bytes could not be read\n"), std::string::npos) << listed.err;
}

TEST_F(CliTest, OutputDirectoryThatCannotTakeImagesFails)
{
    writeFile("data.bin", kMode2);
    writeFile("plain-file", Bytes{'x'});
    for (const std::string output : {"plain-file", "plain-file/out"}) {
        const auto result = rastek({"-o", output, "data.bin"});
        EXPECT_EQ(result.exitCode, 253) << output;
        EXPECT_NE(result.err.find(output + ": can't write images there"), std::string::npos)
            << result.err;
    }
}

// An output directory that does not exist is made, with the folders it needs, and said so.
TEST_F(CliTest, MissingOutputDirectoryIsMade)
{
    writeFile("data.bin", kMode2);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-o", "new/deeper", "data.bin"}, {"--to-png", "-o", "pngs", "new/deeper/Save0001.TIM"}}) {
        const auto result = rastek(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("rastek: " + arguments[arguments.size() - 2] + ": no such directory; made it\n"),
                  std::string::npos) << result.err;
    }
    EXPECT_EQ(readFile("new/deeper/Save0001.TIM"), kMode2);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "pngs/Save0001.PNG"));
}

TEST_F(CliTest, FullDiskStopsWithoutLeavingAPartialImage)
{
    Bytes file;
    timgen::place(file, 0, kMode2);
    timgen::place(file, 1000, timgen::makeTim({9, 64, 128, 1, true, 3}));  // over the limit below
    writeFile("data.bin", file);
    fs::create_directory(dir_ / "out");
    const auto result = rastek({"-q", "-o", "out", "data.bin"}, {}, 4096);
    EXPECT_EQ(result.exitCode, 254);
    EXPECT_NE(result.err.find("Can't Write to the file . Please check the disk space"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(timFilesIn("out"), std::vector<std::string>{"Save0001.TIM"});
    EXPECT_EQ(readFile("out/Save0001.TIM"), kMode2);
}

// A disc image of raw sectors: images across sectors come out whole, listed at the raw file's
// offsets with the disc file that holds them; with --sectors off the file is searched as it is.
TEST_F(CliTest, RawDiscImagesComeOutWholeAndNamed)
{
    const TestDisc disc;
    writeFile("game.bin", disc.raw(SectorLayout::Raw2352).raw);
    auto result = rastek({"--list", "-q", "game.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("game.bin\t71096\t532\t2\t/DATA/CHARA.BIN;1@14848\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(lineCount(result.out), int(disc.images().size()));

    fs::create_directory(dir_ / "auto");
    fs::create_directory(dir_ / "off");
    result = rastek({"-q", "-o", "auto", "game.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<Bytes> extracted;
    for (const auto& name : timFilesIn("auto")) extracted.push_back(readFile("auto/" + name));
    for (const DiscImage& image : disc.images())
        EXPECT_NE(std::find(extracted.begin(), extracted.end(), image.bytes), extracted.end())
            << image.isoPath << "@" << image.offset;

    result = rastek({"-q", "--sectors", "off", "-o", "off", "game.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const Bytes& acrossSectors = disc.images()[3].bytes;  // eight sectors long
    for (const auto& name : timFilesIn("off")) EXPECT_NE(readFile("off/" + name), acrossSectors) << name;
}

// A disc whose file system is damaged (its DATA directory's record points outside the file)
// still gets the whole search: every image listed, those in DATA without a disc file.
TEST_F(CliTest, DamagedFileSystemLosesNamesNotImages)
{
    const TestDisc disc;
    Bytes iso = disc.isoImage();
    for (const auto& directory : disc.layout().directories())
        if (directory.isoPath == "/DATA") discgen::setRecordExtent(iso, directory.recordAt, 3'000'000, 2048);
    writeFile("game.bin", disc.raw(SectorLayout::Raw2352, iso).raw);
    const auto result = rastek({"--list", "-q", "game.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(lineCount(result.out), int(disc.images().size()));
    EXPECT_NE(result.out.find("game.bin\t71096\t532\t2\t\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\t/LAST.BIN;1@5724\n"), std::string::npos) << result.out;
}

// A directory larger than the lookup reads (its record claims 17 MiB): its files lose their
// names, the others keep theirs, and standard error says why, once per disc image, whether the
// images are listed or written with their JSON lines.
TEST_F(CliTest, NamesGivenUpAreSaidOnStandardError)
{
    const TestDisc disc;
    Bytes iso = disc.isoImage();
    for (const auto& directory : disc.layout().directories())
        if (directory.isoPath == "/DATA") discgen::setRecordExtent(iso, directory.recordAt, directory.lsn, 17 << 20);
    writeFile("game.bin", disc.raw(SectorLayout::Raw2352, iso).raw);
    fs::create_directory(dir_ / "out");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--list", "-q", "game.bin"}, {"--json", "-q", "-o", "out", "game.bin"}}) {
        const auto result = rastek(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "rastek: game.bin: disc file names: a directory larger than 16 MiB is not read\n");
        EXPECT_EQ(lineCount(result.out), int(disc.images().size()));
        EXPECT_EQ(result.out.find("CHARA.BIN"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("/LAST.BIN;1"), std::string::npos) << result.out;
    }
}

// A data sector whose sync is damaged lies inside an image: the image is written whole, and the
// run names the sector and marks the image in its JSON line.
TEST_F(CliTest, DamagedSectorInsideAnImageIsNamed)
{
    Bytes data(24 * kSectorUserData, 0);
    const Bytes image = timgen::makeTim({2, 2000, 2, 1, true, 5});  // about three sectors
    timgen::place(data, 19 * kSectorUserData + 100, image);
    discgen::RawDisc disc = discgen::wrapImage(
        data, SectorLayout::Raw2352, [](std::uint32_t) { return discgen::SectorKind::Form1; },
        [](std::uint32_t, std::size_t size) { return Bytes(size, 0); });
    disc.raw[20 * 2352 + 3] = 0x7E;
    writeFile("game.bin", disc.raw);
    const std::string offset = std::to_string(disc.rawOffset(19 * kSectorUserData + 100));
    const auto listed = rastek({"--list", "--json", "-q", "game.bin"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find(R"("damaged_sectors":[20],"damaged_sector_count":1)"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.err, "rastek: game.bin: sector 20 has a damaged header; the image at " + offset +
                              " was read through it and may hold damaged bytes\n");
    fs::create_directory(dir_ / "out");
    const auto written = rastek({"-q", "-o", "out", "game.bin"});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(readFile("out/Save0001.TIM"), image);
    EXPECT_NE(written.err.find("sector 20 has a damaged header"), std::string::npos) << written.err;
}

// A tab or a line break in a path would split a listing's line: the columns show '?' in its
// place, and the JSON line keeps the exact name.
TEST_F(CliTest, ListingShowsControlCharactersInPathsAsQuestionMarks)
{
    writeFile("in/a\tb\nc.bin", kMode2);
    writeFile("in/copy.bin", kMode2);
    const auto listed = rastek({"--list", "--unique", "-q", "in"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const std::string length = std::to_string(kMode2.size());
    EXPECT_EQ(listed.out, "in/a?b?c.bin\t0\t" + length + "\t2\t\t\n" +
                              "in/copy.bin\t0\t" + length + "\t2\t\tin/a?b?c.bin@0\n");
    const auto json = rastek({"--list", "--json", "-q", "in"});
    EXPECT_NE(json.out.find(R"("path":"in/a\tb\nc.bin")"), std::string::npos) << json.out;
}

// A rip as Windows tools leave it: a cue sheet with a byte order mark and CRLF line ends naming
// its data track's file in a folder by a Windows path in other letter cases, an audio track's
// file (holding an image, which only a search of it alone finds) and a file that is missing.
class CliCueSheetTest : public CliTest {
protected:
    void SetUp() override
    {
        writeFile("rip/CDImage/Game.iso", fileWithEveryMode());
        writeFile("rip/Track 02.bin", kMode8);
        const std::string cue =
            "\xEF\xBB\xBFREM GENRE \"Game\"\r\nFILE \".\\cdimage\\game.iso\" BINARY\r\n"
            "  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\nFILE \"Track 02.bin\" BINARY\r\n"
            "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 01 00:00:00\r\n"
            "FILE \"Track 03.bin\" BINARY\r\n  TRACK 03 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
        writeFile("rip/game.cue", Bytes(cue.begin(), cue.end()));
    }
};

TEST_F(CliCueSheetTest, NamedAloneItSearchesTheDataTracksFiles)
{
    const auto alone = rastek({"--list", "-q", "rip/CDImage/Game.iso"});
    ASSERT_EQ(lineCount(alone.out), 4) << alone.out;
    auto result = rastek({"--list", "rip/game.cue"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, alone.out);
    EXPECT_NE(result.err.find("rastek: --- It can't open --- : rip/Track 03.bin: No such file or directory\n"),
              std::string::npos) << result.err;
    EXPECT_NE(result.err.find("4 images found"), std::string::npos) << result.err;

    result = rastek({"--list", "--json", "-q", "rip/game.cue"});
    EXPECT_EQ(lineCount(result.out), 4);
    EXPECT_EQ(result.out.rfind("{\"path\":\"rip/CDImage/Game.iso\",\"offset\":7,", 0), 0u) << result.out;

    fs::create_directory(dir_ / "out");
    result = rastek({"-q", "-o", "out", "rip/game.cue"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<Bytes> written;
    for (const auto& name : timFilesIn("out")) written.push_back(readFile("out/" + name));
    EXPECT_EQ(written, (std::vector<Bytes>{kMode2, kMode3, kMode8, kMode9}));
}

// Reached by a walk, the sheet is a file like any other and every file is searched once; named
// beside the files it names, those are searched once too.
TEST_F(CliCueSheetTest, NothingIsSearchedTwice)
{
    const std::vector<std::vector<std::string>> runs = {
        {"-r", "rip"},
        {"rip/CDImage/Game.iso", "rip/game.cue", "rip/Track 02.bin"},
        {"rip/game.cue", "rip/CDImage/Game.iso", "rip/Track 02.bin"},
    };
    for (const auto& inputs : runs) {
        std::vector<std::string> arguments{"--list", "-q"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const auto result = rastek(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(lineCount(result.out), 5) << inputs.front() << "\n" << result.out;
    }
}

struct TimNoteCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string note;  // empty: none
};

class CliTimNoteTest : public CliTest, public ::testing::WithParamInterface<TimNoteCase> {};

// A TIM file named on the command line and passed over gets one line that says why and names
// the switch; files a wildcard or a directory finds are counted once in the summary.
TEST_P(CliTimNoteTest, NamedTimFilePassedOverIsSaidSo)
{
    writeFile("x.tim", kMode2);
    writeFile("sub/y.tim", kMode2);
    std::vector<std::string> arguments{"--list"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const auto result = rastek(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string& note = GetParam().note;
    EXPECT_EQ(int(std::count(result.err.begin(), result.err.end(), '\n')), note.empty() ? 1 : 2)
        << "one line and the summary:\n" << result.err;
    if (!note.empty()) {
        EXPECT_NE(result.err.find("rastek: " + note), std::string::npos) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Notes, CliTimNoteTest,
    ::testing::Values(
        TimNoteCase{"NamedAlone", {"x.tim"},
                    "x.tim: not searched: TIM files are searched only with --skip-first"},
        TimNoteCase{"NamedInADirectory", {"sub/y.tim"}, "sub/y.tim: not searched: TIM files"},
        TimNoteCase{"NamedWithSkipFirst", {"--skip-first", "x.tim"}, ""},
        TimNoteCase{"Wildcard", {"*.tim"}, "1 TIM file not searched: each is an image already (--to-png"},
        TimNoteCase{"Directory", {"sub"}, "1 TIM file not searched: each is an image already (--to-png"},
        // The walk meets "sub" without x.tim before it comes back to x.tim.
        TimNoteCase{"WalkThatMetADirectoryWithoutIt", {"-r", "--skip-first", "x.tim"},
                    "x.tim: not searched: --skip-first searches a TIM file only when every "
                    "directory of the walk so far held a file of that name"}),
    caseName<TimNoteCase>);

// Whether process `pid` has a file of `directory` open, named or not.
bool hasFileOpenIn(int pid, const fs::path& directory)
{
    std::error_code error;
    const std::string prefix = fs::canonical(directory).string() + '/';
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (fs::read_symlink(entry.path(), error).string().starts_with(prefix)) return true;
    }
    return false;
}

TEST_F(CliTest, InterruptCancelsAndDeletesThePartialImage)
{
    // A sparse file holding one 512 MiB image: copying it takes long enough to interrupt.
    Bytes header = timgen::makeTim({2, 1, 1, 1, true, 1});
    header.resize(20);
    timgen::putLe32(header, 8, 12 + 2u * 16384 * 16384);
    timgen::putLe16(header, 16, 16384);
    timgen::putLe16(header, 18, 16384);
    writeFile("big.bin", header);
    fs::resize_file(dir_ / "big.bin", 20 + 2ull * 16384 * 16384);
    fs::create_directory(dir_ / "out");

    const int pid = startProcess(RASTEK_BINARY, {"-o", "out", "big.bin"}, dir_.string());
    // The image gets its name only when complete: wait until the process writes into "out".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!hasFileOpenIn(pid, dir_ / "out") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid), 255);
    EXPECT_TRUE(timFilesIn("out").empty());
}

} // namespace
} // namespace rastek::test
