// What the command line makes of the images besides copies: PNG files, JSON Lines, copies left
// out. The real program on generated files; PNG files read back through libpng.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <chrono>
#include <csignal>
#include <map>
#include <sstream>
#include <thread>

#include "cli_fixture.hpp"
#include "decode/tim_decoder.hpp"
#include "json_lines.hpp"
#include "tests/support/pictures.hpp"
#include "tests/support/test_disc.hpp"

namespace rastek::test {
namespace {

using Json = nlohmann::json;

// The first three values are the mode, the width in 16-bit units and the height; the fourth is the
// number of colour tables and the last the seed of the contents. Mode 2 has one unit for each
// pixel, so this image is 4 pixels wide.
const Bytes kDirect = timgen::makeTim({2, 4, 3, 1, true, 21});
// 24-bit pixels take three bytes: 6 units are 12 bytes, which makes 4 pixels in a row.
const Bytes kTrueColour = timgen::makeTim({3, 6, 2, 1, true, 22});
// At 4 bits a unit holds four pixels, so 2 units are 8 pixels, the width the JSON listing must
// give.
const Bytes kThreeTables = timgen::makeTim({8, 2, 2, 3, true, 23});
const Bytes kEightBit = timgen::makeTim({9, 3, 2, 1, true, 24});
// Found by the search, but its 24-bit width field holds no whole pixels.
const Bytes kNoPicture = timgen::makeTim({3, 5, 1, 1, true, 25});

// Three bytes stand before the first image and two after each, so the first is at offset 3 and the
// next at 3 + its size + 2. The offsets expected in the tests below are computed from this; a
// change here changes them all.
Bytes concatenate(std::initializer_list<const Bytes*> images)
{
    Bytes file = {1, 2, 3};
    for (const Bytes* image : images) {
        file.insert(file.end(), image->begin(), image->end());
        file.insert(file.end(), {0x55, 0x55});
    }
    return file;
}

// The pixels expected come from the program's own decoder, so the tests show that a PNG file holds
// what the decoder gives, not that the decoder is right. The image must have a picture: kNoPicture
// can't be passed, as picture is used unchecked.
std::vector<std::uint8_t> decoded(const Bytes& tim, std::uint32_t table = 0)
{
    return decode::decodeTim(tim, table).picture->rgba;
}

class ImageOutputTest : public CliTest {
protected:
    // create_directory makes no parents, so dir_ has to exist by the time this runs. Tests that
    // leave out -o ignore the folder.
    void SetUp() override { fs::create_directory(dir_ / "out"); }
};

// The TIM and the PNG of an image share one number, so a number is free only if neither name is
// taken. The five images get 2 to 6, and number 4, the image without a picture, has a TIM file
// alone.
TEST_F(ImageOutputTest, PngBesideEveryImageWritten)
{
    writeFile("disc.bin", concatenate({&kDirect, &kTrueColour, &kNoPicture, &kThreeTables, &kEightBit}));
    writeFile("out/Save0001.PNG", Bytes{'k'});  // a taken PNG name takes the number
    const auto result = rastek({"--png", "-o", "out", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(timFilesIn("out"),
              (std::vector<std::string>{"Save0001.PNG", "Save0002.PNG", "Save0002.TIM",
                                        "Save0003.PNG", "Save0003.TIM", "Save0004.TIM",
                                        "Save0005.PNG", "Save0005.TIM", "Save0006.PNG",
                                        "Save0006.TIM"}));
    EXPECT_EQ(readFile("out/Save0001.PNG"), Bytes{'k'});
    EXPECT_EQ(pngPixels(dir_ / "out/Save0002.PNG"), decoded(kDirect));
    EXPECT_EQ(pngPixels(dir_ / "out/Save0003.PNG"), decoded(kTrueColour));
    EXPECT_EQ(pngPixels(dir_ / "out/Save0005.PNG"), decoded(kThreeTables));
    EXPECT_EQ(pngPixels(dir_ / "out/Save0006.PNG"), decoded(kEightBit));
    // An image that can't be made into a PNG is reported with its reason and still counts as
    // extracted: the exit code stays 0.
    EXPECT_NE(result.err.find("Save0004.TIM: no PNG: a 24-bit image's width field (5)"),
              std::string::npos) << result.err;
    EXPECT_NE(result.err.find("rastek: 4 PNG files written, 1 image without one\n"),
              std::string::npos) << result.err;
}

// Many images, some large enough to be encoded long after those that follow them, a taken PNG
// name and an image that is no picture, with every output at once: whatever the threads, the
// same files byte for byte, the same JSON lines and messages in the same order, the same record.
TEST_F(ImageOutputTest, TheThreadsChangeNothingButTheTime)
{
    Bytes file;
    for (std::uint32_t i = 0; i < 120; ++i) {
        // Images 4, 29, 54, 79 and 104 have no picture; every tenth from 0 is large and has a seed
        // of its own. The others repeat after 40, which keeps the parity and so the mode: image 41
        // is a copy of image 1. With --unique the five without a picture are written once, hence
        // "1 image without one" below.
        const Bytes image = i % 25 == 4   ? kNoPicture
                            : i % 10 == 0 ? timgen::makeTim({2, 256, 128, 1, true, i})
                                          : timgen::makeTim({std::uint8_t(i % 2 ? 9 : 8), 6, 3, 2, true, i % 40});
        file.insert(file.end(), image.begin(), image.end());  // copies among them
    }
    writeFile("disc.bin", file);
    // The run with one thread is the reference; the runs with 2 and 6 threads are compared with
    // it.
    std::optional<ProcessResult> first;
    std::map<std::string, Bytes> firstFiles;
    for (const char* threads : {"1", "2", "6"}) {
        SCOPED_TRACE(std::string("--threads ") + threads);
        const std::string out = std::string("out") + threads;
        // Each run has its own folder, so all of them start their numbering from the same state,
        // with one PNG name taken.
        fs::create_directory(dir_ / out);
        writeFile(out + "/Save0003.PNG", Bytes{'k'});  // takes the number 3
        const auto result =
            rastek({"--png", "--json", "--unique", "--record", "--threads", threads, "-o", out, "disc.bin"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::directory_iterator(dir_ / out))
            files[entry.path().filename().string()] = readFile(entry.path());
        if (!first) {
            first = result;
            firstFiles = files;
            EXPECT_NE(result.err.find("PNG files written, 1 image without one"), std::string::npos) << result.err;
            // The reference must not reach the replacement below: there its "out1" would be
            // replaced by "out1" for ever.
            continue;
        }
        EXPECT_EQ(result.out, first->out);
        // The messages name the output directory.
        std::string err = result.err;
        // Ends because the new text doesn't contain the old: after "out2" has become "out1" it
        // isn't found again.
        for (std::size_t at; (at = err.find(out)) != std::string::npos;) err.replace(at, out.size(), "out1");
        EXPECT_EQ(err, first->err);
        // With as many files in both, a name of this run that the first lacks is enough to find
        // any difference in names: operator[] then gives empty bytes, and the comparison fails.
        ASSERT_EQ(files.size(), firstFiles.size());
        // EXPECT_TRUE on the comparison keeps a failure from printing whole files; the name says
        // which one differs.
        for (const auto& [name, bytes] : files) EXPECT_TRUE(bytes == firstFiles[name]) << name;
    }
    // Every image written is in the record, in the order of the images, with its PNG if it has
    // one; the PNG file made before the run is none of them.
    const Bytes& recordBytes = firstFiles["rastek-record.jsonl"];
    std::istringstream record(std::string(recordBytes.begin(), recordBytes.end()));
    std::vector<std::string> recorded, tims;
    for (std::string line; std::getline(record, line);) {
        const Json entry = Json::parse(line);
        recorded.push_back(entry["file"]);
        // The first eight characters are the name without its extension: "Save0001.TIM" gives
        // "Save0001.PNG".
        const std::string png = recorded.back().substr(0, 8) + ".PNG";
        // A null in the record is compared as an empty name, so it passes only where the folder
        // has no PNG of that number.
        EXPECT_EQ(entry["png"].is_null() ? "" : entry["png"].get<std::string>(),
                  firstFiles.contains(png) ? png : "") << line;
    }
    // The map is sorted by name, and the numbers are padded to four digits, so this is the order
    // of the numbers. The record has to list the images in that order though several threads
    // encoded them.
    for (const auto& [name, bytes] : firstFiles)
        if (name.ends_with(".TIM")) tims.push_back(name);
    EXPECT_EQ(recorded, tims);
    // The PNG name taken beforehand costs the number 3 as a whole: no TIM file gets it either.
    EXPECT_FALSE(std::count(tims.begin(), tims.end(), "Save0003.TIM"));
}

// Thousands of the smallest images, each costing more to hand to a thread than to encode.
TEST_F(ImageOutputTest, ThousandsOfTinyImages)
{
    Bytes file;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // One 16-bit pixel: 8 bytes of file header, 12 of block header and 2 of pixel make 22. The
        // images follow each other without a gap, so image n starts at 22 * (n - 1).
        const Bytes image = timgen::makeTim({2, 1, 1, 1, true, i});
        file.insert(file.end(), image.begin(), image.end());
    }
    writeFile("disc.bin", file);
    const auto result = rastek({"--png", "--record", "-o", "out", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("3000 images written"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("3000 PNG files written\n"), std::string::npos) << result.err;
    // 3000 TIM files, 3000 PNG files and the record.
    EXPECT_EQ(timFilesIn("out").size(), 6001u);
    // The file is read twice, once for its bytes and once for its size. Both temporaries live to
    // the end of the declaration, and by then the string has copied the bytes.
    std::istringstream record(std::string(reinterpret_cast<const char*>(readFile("out/rastek-record.jsonl").data()),
                                          readFile("out/rastek-record.jsonl").size()));
    int number = 0;
    for (std::string line; std::getline(record, line);) {
        const Json entry = Json::parse(line);
        const std::string digits = std::to_string(++number);
        // Pads to four digits, so 7 becomes "Save0007". The subtraction is unsigned and holds up
        // to 9999, well above the 3000 images here.
        const std::string name = "Save" + std::string(4 - digits.size(), '0') + digits;
        ASSERT_EQ(entry["file"], name + ".TIM");
        ASSERT_EQ(entry["png"], name + ".PNG");
        // The offsets show that line n of the record is image n of the input, not merely that some
        // image has the right name.
        ASSERT_EQ(entry["offset"], 22 * (number - 1));
    }
    // Needed since the loop above checks nothing if the record is empty.
    EXPECT_EQ(number, 3000);
    // Numbers start at 1 and seeds at 0, so file 2999 comes from seed 2998.
    EXPECT_EQ(pngPixels(dir_ / "out/Save2999.PNG"), decoded(timgen::makeTim({2, 1, 1, 1, true, 2998})));
}

// Ctrl+C while PNG files wait for the one thread beside the search: the search stops, the PNG
// files of the images written are finished, so that every image left has its PNG and its line
// in the record, and nothing else is left.
TEST_F(ImageOutputTest, InterruptWhilePngFilesWaitLeavesEveryImageWithItsPng)
{
    std::vector<Bytes> images;
    Bytes file;
    for (std::uint32_t i = 0; i < 400; ++i) {
        // 256 by 128 pixels of two bytes make 65536 bytes and the headers 20 more, about 26 MB for
        // all 400. The work has to last long enough for the signal to arrive in the middle of it.
        images.push_back(timgen::makeTim({2, 256, 128, 1, true, i}));
        file.insert(file.end(), images.back().begin(), images.back().end());
    }
    writeFile("disc.bin", file);
    const int pid = startProcess(RASTEK_BINARY, {"--png", "--record", "--threads", "2", "-o", "out", "disc.bin"},
                                 dir_.string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for files to appear and not for a fixed time, so the signal comes after the extraction
    // has begun, on a slow machine too. The deadline keeps the test from waiting for ever if
    // nothing is written.
    while (timFilesIn("out").size() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGINT);
    // The program must end by itself after the signal, with its exit code for an interrupted run;
    // only then is the folder read.
    EXPECT_EQ(waitForExit(pid), 255);

    const std::vector<std::string> names = timFilesIn("out");
    const Bytes recordBytes = readFile("out/rastek-record.jsonl");
    std::istringstream record(std::string(recordBytes.begin(), recordBytes.end()));
    std::size_t lines = 0;
    for (std::string line; std::getline(record, line); ++lines) {
        const Json entry = Json::parse(line);
        const std::string name = entry["file"];
        // In the sorted names an image's PNG comes just before its TIM, and "rastek-record.jsonl"
        // comes last, since capitals sort before small letters. So line n, counted from 0, has its
        // PNG at 2n and its TIM at 2n + 1.
        ASSERT_EQ(name, names[2 * lines + 1]) << line;
        ASSERT_EQ(entry["png"], names[2 * lines]) << line;
        // The record's lines must be the first images of the input without a gap, so the line's
        // number finds the image to compare with.
        EXPECT_EQ(readFile("out/" + name), images[lines]) << name;
        EXPECT_EQ(pngPixels(dir_ / "out" / names[2 * lines]), decoded(images[lines])) << name;
    }
    // An odd number that leaves no room for a TIM without its PNG, a PNG without its TIM or a file
    // half done: 15 lines mean exactly 31 names.
    EXPECT_EQ(names.size(), 2 * lines + 1) << "a TIM file, its PNG file, ... and the record";
    // Shows that the signal did stop the run: with all 400 images written, the checks above would
    // say nothing about an interruption.
    EXPECT_LT(lines, images.size());
}

// One run of --to-png: the arguments after the switch, the PNG files it must leave, the exit code
// and a text that must occur somewhere in its messages. The name becomes the name of the test.
struct ToPngCase {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> made;  // in the folder "made"
    int exitCode;
    std::string message;
};

// ImageOutputTest is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ToPngTest : public ImageOutputTest, public ::testing::WithParamInterface<ToPngCase> {};

// "made" holds a.tim (three tables), b.TIM (direct), junk.tim and a folder without TIM files, and
// is where the PNG files go unless -o says otherwise.
TEST_P(ToPngTest, ConvertsTimFiles)
{
    writeFile("made/a.tim", kThreeTables);
    writeFile("made/b.TIM", kDirect);
    // The mode is read from these bytes: 0x10 is the 16 in the message expected for this file.
    writeFile("made/junk.tim", Bytes(40, 0x10));
    // A PNG file standing where the one of taken.tim would go. It gets in the way when the PNG
    // goes beside its TIM, but not with -o out.
    writeFile("made/taken.png", Bytes{'k'});
    writeFile("made/taken.tim", kDirect);
    writeFile("made/sub/notes.txt", Bytes{'n'});
    std::vector<std::string> arguments{"--to-png"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const auto result = rastek(arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    std::vector<std::string> made;
    // "made" also holds the TIM files written above, so names without PNG in them, in either case,
    // are passed over. Everything in "out" comes from the run and is listed with its folder.
    for (const std::string& name : timFilesIn("made"))
        if (name.find("PNG") != std::string::npos || name.find("png") != std::string::npos) made.push_back(name);
    for (const std::string& name : timFilesIn("out")) made.push_back("out/" + name);
    // The taken.png made before the run is no result. "out/taken.png" is another string and stays
    // in the list.
    std::erase(made, "taken.png");
    EXPECT_EQ(made, GetParam().made);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// The PNG's extension follows the case of the TIM's: a.tim gives a.png and b.TIM gives b.PNG. With
// --all-cluts an image with tables gets one file for each, numbered from 0, while b.TIM has none
// and keeps its plain name, 3 + 1 = 4 files. A file that fails doesn't stop those after it; the
// exit code is then 1, or 253 for a PNG that already exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToPngTest,
    ::testing::Values(
        ToPngCase{"BesideEachFile", {"made/a.tim", "made/b.TIM"}, {"a.png", "b.PNG"}, 0, "2 PNG files written"},
        ToPngCase{"IntoADirectory", {"-o", "out", "made/b.TIM"}, {"out/b.PNG"}, 0, ""},
        ToPngCase{"ChosenTable", {"--clut", "2", "made/a.tim"}, {"a.png"}, 0, ""},
        ToPngCase{"EveryTable", {"--all-cluts", "made/a.tim", "made/b.TIM"},
                  {"a-c0.png", "a-c1.png", "a-c2.png", "b.PNG"}, 0, "4 PNG files written"},
        ToPngCase{"MissingTable", {"--clut", "3", "made/a.tim", "made/b.TIM"}, {"b.PNG"}, 1,
                  "made/a.tim: colour table 3 does not exist: the image has 3 tables (0 to 2)"},
        ToPngCase{"NotAnImage", {"made/junk.tim", "made/b.TIM"}, {"b.PNG"}, 1,
                  "made/junk.tim: not a TIM image of a known kind: mode 16"},
        ToPngCase{"MissingFile", {"made/none.tim"}, {}, 1, "made/none.tim: can't read it: No such file"},
        ToPngCase{"ExistingPngStays", {"made/taken.tim", "made/b.TIM"}, {"b.PNG"}, 253,
                  "made/taken.png: exists, not replaced"},
        // A directory stands for its TIM files; the others are still converted after one that fails.
        ToPngCase{"Directory", {"-o", "out", "made"}, {"out/a.png", "out/b.PNG", "out/taken.png"}, 1,
                  "made/junk.tim: not a TIM image of a known kind"},
        ToPngCase{"DirectoryWithoutTimFiles", {"made/sub"}, {}, 1, "rastek: made/sub: no TIM file in it\n"}),
    caseName<ToPngCase>);

// ConvertsTimFiles looks at the names alone; this checks that the number in each name is the table
// its pixels were decoded with.
TEST_F(ImageOutputTest, ChosenTableIsTheOneDecoded)
{
    writeFile("a.tim", kThreeTables);
    ASSERT_EQ(rastek({"--to-png", "--all-cluts", "a.tim"}).exitCode, 0);
    for (std::uint32_t table = 0; table < 3; ++table)
        EXPECT_EQ(pngPixels(dir_ / ("a-c" + std::to_string(table) + ".png")), decoded(kThreeTables, table));
}

// A file holding the same image three times and another one.
TEST_F(ImageOutputTest, UniqueWritesEachImageOnce)
{
    writeFile("disc.bin", concatenate({&kEightBit, &kDirect, &kEightBit, &kEightBit}));
    auto result = rastek({"--unique", "--png", "-o", "out", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A copy uses up no number: the direct image, second in the file, gets 2, and the two copies
    // after it get none.
    EXPECT_EQ(timFilesIn("out"), (std::vector<std::string>{"Save0001.PNG", "Save0001.TIM",
                                                           "Save0002.PNG", "Save0002.TIM"}));
    EXPECT_EQ(readFile("out/Save0001.TIM"), kEightBit);
    EXPECT_EQ(readFile("out/Save0002.TIM"), kDirect);
    EXPECT_NE(result.err.find("4 images found, 2 written to "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" (2 copies left out)"), std::string::npos) << result.err;

    // Each image before adds its size and the two bytes after it to the first three. With E and D
    // for the two sizes the offsets are 3, 3 + E + 2, 3 + E + D + 4 and 3 + 2E + D + 6.
    const std::string a = std::to_string(3), b = std::to_string(3 + kEightBit.size() + 2);
    const std::string c = std::to_string(3 + kEightBit.size() + kDirect.size() + 4);
    const std::string d = std::to_string(3 + 2 * kEightBit.size() + kDirect.size() + 6);
    result = rastek({"--list", "--unique", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string eight = std::to_string(kEightBit.size());
    // The sixth column follows the disc-file column, empty for a file that is no disc.
    EXPECT_EQ(result.out, "disc.bin\t" + a + "\t" + eight + "\t9\t\t\n" +
                          "disc.bin\t" + b + "\t" + std::to_string(kDirect.size()) + "\t2\t\t\n" +
                          "disc.bin\t" + c + "\t" + eight + "\t9\t\tdisc.bin@" + a + "\n" +
                          "disc.bin\t" + d + "\t" + eight + "\t9\t\tdisc.bin@" + a + "\n");
    EXPECT_NE(result.err.find("4 images found (2 of them copies)"), std::string::npos) << result.err;

    // Without the switch every image is written, numbered on from the files already there.
    result = rastek({"-o", "out", "disc.bin"});
    EXPECT_NE(result.err.find("4 images written"), std::string::npos) << result.err;
    // Two TIM and two PNG files from the first run, and four TIM files from this one, which made
    // no PNG.
    EXPECT_EQ(timFilesIn("out").size(), 8u);
}

TEST_F(ImageOutputTest, JsonListingParsesBack)
{
    writeFile("disc.bin", concatenate({&kThreeTables, &kNoPicture, &kThreeTables}));
    const auto result = rastek({"--list", "--json", "--unique", "-q", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> records = jsonLines(result.out);
    ASSERT_EQ(records.size(), 3u);
    const Json& first = records[0];
    EXPECT_EQ(first["path"], "disc.bin");
    EXPECT_EQ(first["offset"], 3);
    EXPECT_EQ(first["length"], kThreeTables.size());
    EXPECT_EQ(first["mode"], 8);
    EXPECT_EQ(first["bpp"], 4);
    // The width is in pixels, while "vram" below counts 16-bit units: 8 pixels of 4 bits are its w
    // of 2. "clut_vram" is 16 colours wide and has one row for each of the three tables.
    EXPECT_EQ(first["width"], 8);
    EXPECT_EQ(first["height"], 2);
    EXPECT_EQ(first["cluts"], 3);
    EXPECT_EQ(first["vram"], Json::parse(R"({"x":0,"y":0,"w":2,"h":2})"));
    EXPECT_EQ(first["clut_vram"], Json::parse(R"({"x":0,"y":0,"w":16,"h":3})"));
    EXPECT_EQ(first["sha256"].get<std::string>().size(), 64u);
    EXPECT_FALSE(first.contains("copy_of"));
    EXPECT_EQ(first["disc_file"], nullptr);
    EXPECT_EQ(first["disc_offset"], nullptr);
    // An image without a picture still has its line, with what its header tells, a null width and
    // the reason under "error".
    EXPECT_EQ(records[1]["width"], nullptr);
    EXPECT_EQ(records[1]["bpp"], 24);
    EXPECT_NE(records[1]["error"].get<std::string>().find("24-bit"), std::string::npos);
    EXPECT_EQ(records[2]["sha256"], first["sha256"]);
    // A listing writes no files, so the first image is named by path and offset alone; an
    // extraction adds its file name.
    EXPECT_EQ(records[2]["copy_of"], Json::parse(R"({"path":"disc.bin","offset":3})"));
}

// A copy's line names the first image by the path its input was given as, in another input too,
// and describes its picture as the first's.
TEST_F(ImageOutputTest, JsonOfAnExtractionNamesTheFiles)
{
    writeFile("a/disc.bin", concatenate({&kDirect, &kDirect}));
    writeFile("b/disc.bin", concatenate({&kThreeTables, &kDirect}));
    const auto result = rastek({"--json", "--unique", "-q", "-o", "out", "a/disc.bin", "b/*.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> records = jsonLines(result.out);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["file"], "Save0001.TIM");
    EXPECT_EQ(records[0]["width"], 4);
    // The second input holds the same image, so its copy must lead back to the first input and to
    // the one file written for it.
    const Json first = Json::parse(R"({"path":"a/disc.bin","offset":3,"file":"Save0001.TIM"})");
    EXPECT_EQ(records[1]["copy_of"], first);
    EXPECT_EQ(records[3]["path"], "b/disc.bin");
    EXPECT_EQ(records[3]["copy_of"], first);
    // Records 1 and 3 are the copies; record 2 is the image with three tables. A copy's
    // description must be complete, so that a reader needn't look up the first image.
    for (const Json& copy : {records[1], records[3]}) {
        EXPECT_EQ(copy["sha256"], records[0]["sha256"]);
        EXPECT_EQ(copy["width"], 4);
        EXPECT_EQ(copy["vram"], records[0]["vram"]);
    }
}

// In a raw disc image every record names the disc file that holds the image and the image's
// offset in it, as the tab-separated listing does; listing and extraction alike.
TEST_F(ImageOutputTest, JsonNamesTheDiscFile)
{
    const TestDisc disc;
    writeFile("game.bin", disc.raw(SectorLayout::Raw2352).raw);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--list", "--json", "-q", "game.bin"},
          std::vector<std::string>{"--json", "-q", "-o", "out", "game.bin"}}) {
        // For the second round this changes nothing: on a folder that exists create_directory
        // returns false without an error.
        fs::create_directory(dir_ / "out");
        const auto result = rastek(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::vector<Json> records = jsonLines(result.out);
        EXPECT_EQ(records.size(), disc.images().size());
        // 71096 is byte 536 of sector 30 of the raw image, since 30 * 2352 = 70560. Less the 24
        // bytes before the sector's data that is byte 512 of its 2048. The offset in the disc
        // file, 0x3A00 = 14848 = 7 * 2048 + 512, is the same byte of the file's eighth sector.
        const auto chara = std::find_if(records.begin(), records.end(),
                                        [](const Json& record) { return record["offset"] == 71096; });
        ASSERT_NE(chara, records.end()) << result.out;
        EXPECT_EQ((*chara)["disc_file"], "/DATA/CHARA.BIN;1");
        EXPECT_EQ((*chara)["disc_offset"], 0x3A00);
    }
}

// A name that is not UTF-8 gives valid JSON: the bad byte as U+FFFD, the exact bytes in hex.
TEST_F(ImageOutputTest, JsonNamesThatAreNotUtf8)
{
    const std::string name = "d\xE9j\xE0.bin";  // Latin-1
    writeFile("in/" + name, kDirect);
    // Quotation marks must be escaped in the JSON and come back when parsed. The é is valid UTF-8
    // here, so this name needs no hex.
    writeFile("in/ok \"é\".bin", kDirect);
    const auto result = rastek({"--list", "--json", "-q", "in"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> records = jsonLines(result.out);
    ASSERT_EQ(records.size(), 2u);
    // EF BF BD is U+FFFD in UTF-8, once for each bad byte. Different names could look the same
    // this way, so path_hex gives the bytes of the whole path, the folder included.
    EXPECT_EQ(records[0]["path"], "in/d\xEF\xBF\xBDj\xEF\xBF\xBD.bin");
    EXPECT_EQ(records[0]["path_hex"], "696e2f64e96ae02e62696e");
    EXPECT_EQ(records[1]["path"], "in/ok \"é\".bin");
    EXPECT_FALSE(records[1].contains("path_hex"));
}

// Images with irregular headers: found whole with --lenient, named irregular in JSON, decoded
// into PNG files, and a copy of one is a copy.
TEST_F(ImageOutputTest, LenientFindsIrregularImagesWhole)
{
    using namespace timgen;
    // Other bits are set in the flag word, but its lowest four are still 9, the mode of kEightBit,
    // and the JSON must say so.
    const Bytes flagBits = withFlagWord(kEightBit, 0x004353D9);
    // 12 is the length of a block header alone, so the field leaves out the 2 * 2 units, 8 bytes,
    // of pixels that follow.
    const Bytes shortPixels = withBlockLength(kThreeTables, pixelBlockOffset(kThreeTables), 12);
    // A direct image has no table, so its pixel block starts at 8, right after the file header.
    const Bytes padded = withPadding(kDirect, 8, 2);
    writeFile("disc.bin", concatenate({&kDirect, &flagBits, &shortPixels, &padded, &flagBits}));

    auto result = rastek({"--list", "-q", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);  // shortPixels cut short

    result = rastek({"--list", "--json", "--unique", "--lenient", "-q", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> records = jsonLines(result.out);
    ASSERT_EQ(records.size(), 5u) << result.out;
    // The image that must be found and the names of its irregular fields; null stands for a
    // regular image, whose line must have no "irregular" key at all.
    const std::pair<const Bytes*, Json> expected[] = {
        {&kDirect, nullptr},
        {&flagBits, Json::parse(R"(["flag"])")},
        {&shortPixels, Json::parse(R"(["pixel length"])")},
        {&padded, Json::parse(R"(["pixel length"])")},
        {&flagBits, Json::parse(R"(["flag"])")},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]["length"], expected[i].first->size());
        EXPECT_EQ(records[i].contains("irregular"), !expected[i].second.is_null());
        if (!expected[i].second.is_null()) {
            EXPECT_EQ(records[i]["irregular"], expected[i].second);
        }
        EXPECT_FALSE(records[i].contains("error")) << records[i];
    }
    EXPECT_EQ(records[1]["mode"], 9);
    // Irregular images are compared like others: the last one is a copy of the second.
    EXPECT_EQ(records[4]["copy_of"]["offset"], records[1]["offset"]);

    result = rastek({"--lenient", "--png", "-q", "-o", "out", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    int n = 0;
    // Without --unique the copy is written as well, so the five images give the numbers 1 to 5 in
    // the order of the file. The TIM files must keep the irregular headers as found, not put them
    // right.
    for (const Bytes* image : {&kDirect, &flagBits, &shortPixels, &padded, &flagBits}) {
        const std::string name = "out/Save000" + std::to_string(++n);
        EXPECT_EQ(readFile(name + ".TIM"), *image) << name;
        EXPECT_EQ(pngPixels(dir_ / (name + ".PNG")), decoded(*image)) << name;
    }
}

// Images without a colour table: found only with --without-clut; their JSON says mode 0 or 1,
// bpp 4 or 8, no colour tables; their PNG files are grey.
TEST_F(ImageOutputTest, WithoutClutFindsImagesWhoseTableLiesApart)
{
    // The width is in 16-bit units: at 4 bits 3 units are 12 pixels, and at 8 bits, in the next
    // image, 2 units are 4 pixels. The x and y are the place in video memory that the JSON repeats
    // under "vram".
    const Bytes fourBit = timgen::makeTim({.mode = 0, .width = 3, .height = 2, .seed = 26, .x = 960, .y = 256});
    const Bytes eightBit = timgen::makeTim({.mode = 1, .width = 2, .height = 3, .seed = 27, .x = 64});
    writeFile("disc.bin", concatenate({&kDirect, &fourBit, &kThreeTables, &eightBit}));

    auto result = rastek({"--list", "-q", "disc.bin"});
    // Without the switch the two images with no table are passed over, and the two others are
    // still found.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);
    result = rastek({"--list", "--json", "--without-clut", "-q", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> records = jsonLines(result.out);
    ASSERT_EQ(records.size(), 4u) << result.out;
    const Json expected[] = {
        Json::parse(R"({"mode":0,"bpp":4,"width":12,"height":2,"cluts":0,"vram":{"x":960,"y":256,"w":3,"h":2},"clut_vram":null})"),
        Json::parse(R"({"mode":1,"bpp":8,"width":4,"height":3,"cluts":0,"vram":{"x":64,"y":0,"w":2,"h":3},"clut_vram":null})"),
    };
    // Goes through the expected fields alone, so a record may have others, such as its offset,
    // without failing.
    for (const auto& [record, fields] : {std::pair{records[1], expected[0]}, std::pair{records[3], expected[1]}})
        for (const auto& [key, value] : fields.items()) EXPECT_EQ(record[key], value) << key;

    result = rastek({"--without-clut", "--png", "-q", "-o", "out", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile("out/Save0002.TIM"), fourBit);
    EXPECT_EQ(readFile("out/Save0004.TIM"), eightBit);
    const std::vector<std::uint8_t> grey = pngPixels(dir_ / "out/Save0002.PNG");
    // 12 by 2 pixels with four bytes each, 96 in all. The size is asserted first, so the loop
    // below can't pass on an empty picture.
    ASSERT_EQ(grey.size(), 12u * 2 * 4);
    EXPECT_EQ(grey, decoded(fourBit));
    for (std::size_t i = 0; i < grey.size(); i += 4) {
        EXPECT_EQ(grey[i], grey[i + 1]);
        EXPECT_EQ(grey[i], grey[i + 2]);
        // The 16 values of a 4-bit pixel are spread evenly from black to white: value times 17
        // takes 0 to 0 and 15 to 255. The fourth byte, alpha, is left to the comparison with the
        // decoder.
        EXPECT_EQ(grey[i] % 17, 0);
    }
}

class ImageOutputUsageTest : public ImageOutputTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ImageOutputUsageTest, WrongUsageExitsWithTwo)
{
    // A good image, so the exit code 2 comes from the arguments and not from the file.
    writeFile("a.tim", kDirect);
    const auto result = rastek(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// Each case has one combination that is refused and the part of the message that names the switch
// at fault. The switches of the search, such as --unique, --lenient and --threads, are refused
// with --to-png and not silently ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageOutputUsageTest,
    ::testing::Values(UsageCase{"PngWithList", {"--png", "--list", "a.tim"}, "--list excludes --png"},
                      UsageCase{"TableWithoutToPng", {"--clut", "1", "a.tim"}, "--clut requires --to-png"},
                      UsageCase{"TableAndAllTables", {"--to-png", "--clut", "1", "--all-cluts", "a.tim"},
                                "excludes"},
                      UsageCase{"ToPngWithUnique", {"--to-png", "--unique", "a.tim"}, "--to-png takes no --unique"},
                      UsageCase{"ToPngWithRecursive", {"--to-png", "-r", "a.tim"}, "--to-png takes no --recursive"},
                      UsageCase{"ToPngWithLenient", {"--to-png", "--lenient", "a.tim"}, "--to-png takes no --lenient"},
                      UsageCase{"NoThreads", {"--png", "--threads", "0", "a.tim"}, "--threads"},
                      UsageCase{"ToPngWithThreads", {"--to-png", "--threads", "2", "a.tim"}, "--to-png takes no --threads"},
                      UsageCase{"ToPngWithoutClut", {"--to-png", "--without-clut", "a.tim"}, "--to-png takes no --without-clut"}),
    caseName<UsageCase>);

} // namespace
} // namespace rastek::test
