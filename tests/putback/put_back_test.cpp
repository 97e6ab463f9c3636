// The round trip with the real program: images taken out with --record, edited, put back with
// --put-back into plain files and raw disc images of every layout, and taken back with --undo;
// and every refusal, each of which writes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

#include "decode/tim_decoder.hpp"
#include "decode/tim_png.hpp"
#include "putback/put_back.hpp"
#include "putback/recorded_bytes.hpp"
#include "putback/undo_put_back.hpp"
#include "tests/cli/cli_fixture.hpp"
#include "tests/putback/put_back_fixture.hpp"
#include "tests/support/pictures.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/discgen/sector_codes.hpp"

namespace rastek::test {
namespace {

// A file that can't be written: immutable for root, without write permission for others.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(fs::path path) : path_(std::move(path))
    {
        immutable_ = ::geteuid() == 0 && std::system(("chattr +i '" + path_.string() + "' 2>/dev/null").c_str()) == 0;
        if (!immutable_) fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read);
    }
    ~ReadOnlyFile()
    {
        if (immutable_) (void)std::system(("chattr -i '" + path_.string() + "'").c_str());
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    }
    bool active() const { return immutable_ || ::geteuid() != 0; }

private:
    fs::path path_;
    bool immutable_ = false;
};


TEST_F(PutBackTest, PlainFileRoundTripWithUndo)
{
    const Bytes original = gameFile();
    writeFile("game.bin", original);
    extract("game.bin");
    EXPECT_EQ(record().size(), 3u);

    auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("0 images put back (0 sectors of 0 files), 3 unchanged"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("game.bin"), original);
    EXPECT_FALSE(hasUndoFile("game.bin"));

    Bytes expected = original;
    for (const std::size_t at : editPixels(timAt(4000), 37)) expected[4000 + at] ^= 0x5A;
    result = putBack({timAt(4000).string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile("game.bin"), expected);
    EXPECT_TRUE(hasUndoFile("game.bin"));

    // Again: the bytes are in place, nothing is written.
    result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("already in"), std::string::npos) << result.out;

    result = rastek({"--undo", "game.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile("game.bin"), original);
    EXPECT_FALSE(hasUndoFile("game.bin"));
    result = rastek({"--undo", "game.bin"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("has no undo file"), std::string::npos) << result.err;
}

TEST_F(PutBackTest, DryRunSaysWhatWouldChangeAndWritesNothing)
{
    const Bytes original = gameFile();
    writeFile("game.bin", original);
    extract("game.bin");
    editPixels(timAt(100), 500);
    const auto result = putBack({"--dry-run", "out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(timAt(100).string() + ": 5 bytes in 2 sectors of"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("1 image would be put back (2 sectors of 1 file), 2 unchanged"), std::string::npos)
        << result.err;
    EXPECT_EQ(readFile("game.bin"), original);
    EXPECT_FALSE(hasUndoFile("game.bin"));
}

// Each put-back stacks on the last; each undo takes one back, the last one first.
TEST_F(PutBackTest, PutBacksStackAndUndoOneAtATime)
{
    const Bytes original = gameFile();
    writeFile("game.bin", original);
    extract("game.bin");
    editPixels(timAt(100), 300);
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    const Bytes first = readFile("game.bin");
    editPixels(timAt(100), 200);
    editPixels(timAt(12000), 50);
    const auto result = putBack({"out"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(readFile("game.bin"), first);

    EXPECT_EQ(rastek({"--undo", "game.bin"}).exitCode, 0);
    EXPECT_EQ(readFile("game.bin"), first);
    const auto undone = rastek({"--undo", "game.bin"});
    EXPECT_EQ(undone.exitCode, 0);
    EXPECT_EQ(readFile("game.bin"), original);
    EXPECT_FALSE(hasUndoFile("game.bin"));
}

// A source reached through a symbolic link is written through it, and its undo file lies beside
// the file itself, whichever name the undo is given.
TEST_F(PutBackTest, SymbolicLinkToTheSourceIsFollowed)
{
    const Bytes original = gameFile();
    writeFile("real/game.bin", original);
    fs::create_symlink("real/game.bin", dir_ / "link.bin");
    extract("link.bin");
    editPixels(timAt(4000), 99);
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.bin"));
    EXPECT_NE(readFile("real/game.bin"), original);
    EXPECT_TRUE(hasUndoFile("real/game.bin"));
    EXPECT_FALSE(hasUndoFile("link.bin"));
    EXPECT_EQ(rastek({"--undo", "link.bin"}).exitCode, 0);
    EXPECT_EQ(readFile("real/game.bin"), original);
}

// What an undo file holds is checked against the source: one that belongs to another file (or a
// source changed since) undoes nothing and lets nothing be put back.
TEST_F(PutBackTest, UndoFileOfAnotherSourceIsRefused)
{
    const Bytes original = gameFile();
    writeFile("game.bin", original);
    writeFile("copy.bin", original);
    extract("game.bin");
    extract("copy.bin", "copies");
    editPixels(timAt(4000), 10);
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    fs::copy_file(dir_ / "game.bin.rastek-undo", dir_ / "copy.bin.rastek-undo");

    auto result = rastek({"--undo", "copy.bin"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("does not hold"), std::string::npos) << result.err;
    editPixels(timAt(100, "copies"), 10);
    result = putBack({"copies"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("belongs to another file"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("copy.bin"), original);
}

TEST_F(PutBackTest, SourceLockedByAnotherRunIsRefused)
{
    const int fd = editedAndLocked();
    ASSERT_GE(fd, 0);
    const auto result = putBack({"out"});
    ::close(fd);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("another put-back or undo is working on it"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("game.bin"), gameFile());
}

// The check the preview runs: a dry run that opens the source for reading only and takes no
// lock says what a put-back would write while another run holds the lock, where the ordinary dry
// run is refused; neither writes anything.
TEST_F(PutBackTest, ReadOnlyCheckNeedsNeitherTheLockNorWriting)
{
    const int fd = editedAndLocked();
    ASSERT_GE(fd, 0);
    putback::PutBackHost host;
    putback::PutBackRequest check{{(dir_ / timAt(100)).string()}, true};
    EXPECT_EQ(putback::putBack(check, host).status, putback::PutBackStatus::Refused);
    check.readOnly = true;
    const putback::PutBackResult result = putback::putBack(check, host);
    ::close(fd);
    ASSERT_EQ(result.status, putback::PutBackStatus::Done);
    ASSERT_EQ(result.images.size(), 1u);
    EXPECT_EQ(result.images[0].kind, putback::ImageResult::Kind::Written);
    EXPECT_EQ(readFile("game.bin"), gameFile());
    EXPECT_FALSE(hasUndoFile("game.bin"));
}

// Every refusal names the file and the reason, and writes nothing: the source stays as it was
// and gets no undo file.
class PutBackRefusalTest;

struct RefusalCase {
    std::string name;
    std::function<std::vector<std::string>(PutBackRefusalTest&)> prepare;  // the put-back's arguments
    std::string message;
};

class PutBackRefusalTest : public PutBackTest, public ::testing::WithParamInterface<RefusalCase> {
public:
    void writeBytes(const fs::path& path, const Bytes& bytes) { writeFile(path, bytes); }
    Bytes readBytes(const fs::path& path) { return readFile(path); }
    fs::path root() const { return dir_; }
    using PutBackTest::editPixels;
    using PutBackTest::editThroughPng;
    using PutBackTest::extract;
    using PutBackTest::timAt;
    using PutBackTest::writeFlatPng;
};

TEST_P(PutBackRefusalTest, WritesNothingAndSaysWhy)
{
    const Bytes original = gameFile();
    writeFile("game.bin", original);
    extract("game.bin");
    editPixels(timAt(4000), 123);
    const std::vector<std::string> arguments = GetParam().prepare(*this);
    const Bytes before = isThere(dir_ / "game.bin") ? readFile("game.bin") : Bytes();
    const auto result = putBack(arguments);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing written"), std::string::npos) << result.err;
    if (isThere(dir_ / "game.bin")) {
        EXPECT_EQ(readFile("game.bin"), before);
    }
    if (GetParam().name != "UndoFileOfAnotherProgram") {
        EXPECT_FALSE(hasUndoFile("game.bin"));
    }
}

std::vector<RefusalCase> refusalCases()
{
    using T = PutBackRefusalTest;
    const auto appendTo = [](T& t, const fs::path& path, const std::string& text) {
        std::ofstream(t.root() / path, std::ios::app) << text;
    };
    return {
        {"TimOfAnotherLength",
         [=](T& t) {
             appendTo(t, t.timAt(4000), "x");
             return std::vector<std::string>{"out"};
         },
         "bytes long, the image"},
        {"TimOfAnotherMode",
         [](T& t) {
             Bytes tim = t.readBytes(t.timAt(100));
             tim[4] = 3;  // a 16-bit image made 24-bit
             t.writeBytes(t.timAt(100), tim);
             return std::vector<std::string>{"out"};
         },
         "mode"},
        {"PngOfAnotherSize",
         [](T& t) {
             t.writeFlatPng("out/Save0001.PNG", 41, 30, {0, 0, 0, 255});
             return std::vector<std::string>{"out/Save0001.PNG"};
         },
         "out/Save0001.PNG: another size: the PNG is 41 x 30 pixels, the image 40 x 30"},
        {"ColoursNotInTheTable",
         [](T& t) {
             t.writeFlatPng("out/Save0003.PNG", 128, 16, {1, 2, 3, 255});
             return std::vector<std::string>{"out"};
         },
         "out/Save0003.PNG: 2048 pixels have colours that colour table 0 does not hold, the first at (0, 0)"},
        {"TimAndPngBothChanged",
         [](T& t) {
             t.editThroughPng("out/Save0002.TIM", 55);
             return std::vector<std::string>{"out/Save0002.PNG"};
         },
         "out/Save0002.TIM and out/Save0002.PNG: both differ from the image as it was taken out"},
        {"SourceChangedSinceTheImageWasTakenOut",
         [](T& t) {
             Bytes game = t.readBytes("game.bin");
             game[4000 + 600] ^= 1;
             t.writeBytes("game.bin", game);
             return std::vector<std::string>{t.timAt(4000).string()};
         },
         "no longer holds the image at offset 4000"},
        {"SourceMissing",
         [](T& t) {
             fs::rename(t.root() / "game.bin", t.root() / "moved.bin");
             return std::vector<std::string>{"out"};
         },
         "No such file or directory (moved or renamed since?)"},
        {"CutRecordLine",
         [](T& t) {
             t.editPixels(t.timAt(12000), 30);
             const fs::path record = t.root() / "out/rastek-record.jsonl";
             fs::resize_file(record, fs::file_size(record) - 40);
             return std::vector<std::string>{"out/Save0003.TIM"};
         },
         "no line of out/rastek-record.jsonl names it (1 of its lines are damaged, the first line 3)"},
        {"DamagedRecordLineInADirectory",
         [=](T& t) {
             appendTo(t, "out/rastek-record.jsonl", "{\"file\": \"Save0009.TIM\", \"offset\": \"12\"}\n");
             return std::vector<std::string>{"out"};
         },
         "out/rastek-record.jsonl: line 4: no source"},
        {"TwoLinesOfOneImageBothChanged",
         [](T& t) {
             t.extract("game.bin");  // again into the same directory: Save0004.TIM to Save0006.TIM
             t.editPixels("out/Save0005.TIM", 77);
             return std::vector<std::string>{"out"};
         },
         "would both write the same bytes of"},
        {"UndoFileOfAnotherProgram",
         [](T& t) {
             t.writeBytes("game.bin.rastek-undo", Bytes{'n', 'o', 't', ' ', 'o', 'u', 'r', 's'});
             return std::vector<std::string>{"out"};
         },
         "is not an undo file of rastek"},
        {"NoRecordBesideTheFile",
         [](T& t) {
             fs::create_directory(t.root() / "elsewhere");
             fs::copy_file(t.root() / t.timAt(4000), t.root() / "elsewhere/Save0002.TIM");
             return std::vector<std::string>{"elsewhere/Save0002.TIM"};
         },
         "no record beside it"},
    };
}

INSTANTIATE_TEST_SUITE_P(Refusals, PutBackRefusalTest, ::testing::ValuesIn(refusalCases()),
                         caseName<RefusalCase>);

// Colours that the colour table lacks are refused, or with --fit-colours fitted into a table of
// the picture, with a warning; taken back with --undo like any put-back.
TEST_F(PutBackTest, FitColoursPutsBackAPictureOfOtherColours)
{
    writeFile("game.bin", gameFile());
    extract("game.bin");
    writeFlatPng("out/Save0003.PNG", 128, 16, {198, 8, 90, 255});
    ASSERT_EQ(putBack({"out"}).exitCode, 1);
    const auto result = putBack({"--fit-colours", "out"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("out/Save0003.PNG: "), std::string::npos) << result.err;
    EXPECT_NE(readFile("game.bin"), gameFile());
    extract("game.bin", "again");
    const auto picture = decode::decodeTim(readFile(timAt(12000, "again"))).picture;
    ASSERT_TRUE(picture);
    EXPECT_EQ((decode::Rgba{picture->rgba[0], picture->rgba[1], picture->rgba[2], picture->rgba[3]}),
              (decode::Rgba{198, 8, 90, 255}));
    EXPECT_EQ(rastek({"--undo", "game.bin"}).exitCode, 0);
    EXPECT_EQ(readFile("game.bin"), gameFile());
}

TEST_F(PutBackTest, ReadOnlySourceIsRefused)
{
    writeFile("game.bin", gameFile());
    extract("game.bin");
    editPixels(timAt(4000), 10);
    const ReadOnlyFile readOnly(dir_ / "game.bin");
    if (!readOnly.active()) GTEST_SKIP() << "this file system can't make a file unwritable";
    const auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("game.bin: can't be written: "), std::string::npos) << result.err;
    EXPECT_FALSE(hasUndoFile("game.bin"));
}

// A disk too full for the undo file (a file size limit stands in for it): nothing is written.
TEST_F(PutBackTest, DiskTooFullForTheUndoFileWritesNothing)
{
    writeFile("game.bin", gameFile());
    extract("game.bin");
    editPixels(timAt(4000), 3);
    const auto result = rastek({"--put-back", "out"}, {}, 4096);
    EXPECT_EQ(result.exitCode, 253) << result.err;
    EXPECT_NE(result.err.find("game.bin.rastek-undo: can't be written: File too large"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("game.bin"), gameFile());
    EXPECT_FALSE(hasUndoFile("game.bin"));
}

TEST_F(PutBackTest, UndoFileThatCantBeCreatedWritesNothing)
{
    writeFile("src/game.bin", gameFile());
    extract("src/game.bin");
    editPixels(timAt(4000), 10);
    const ReadOnlyFile readOnly(dir_ / "src");
    if (!readOnly.active() || ::geteuid() != 0) GTEST_SKIP() << "needs a directory that root can't write into";
    const auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 253) << result.err;
    EXPECT_NE(result.err.find("game.bin.rastek-undo: can't be created"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("src/game.bin"), gameFile());
}

// Every real sample as a source of its own (named .bin: a directory's TIM files are not searched):
// taken out and put back unedited, nothing changes; edited, the samples hold the edits where their
// images lie; undone, they are as they were.
TEST_F(PutBackTest, RealSamplesRoundTrip)
{
    const fs::path samples = RASTEK_REAL_TIM_DIR;
    if (!fs::is_directory(samples)) GTEST_SKIP() << "no real samples at " << samples;
    std::map<std::string, Bytes> originals;
    for (const auto& entry : fs::directory_iterator(samples)) {
        const std::string name = entry.path().stem().string() + ".bin";
        originals[name] = test::readFile(entry.path());
        writeFile(fs::path("src") / name, originals[name]);
    }
    extract("src");
    ASSERT_GE(record().size(), 8u);

    auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const auto& [name, bytes] : originals) EXPECT_TRUE(readFile(fs::path("src") / name) == bytes) << name;

    std::map<std::string, Bytes> expected = originals;
    for (const Json& line : record()) {
        const std::string source = fs::path(line["source"].get<std::string>()).filename().string();
        const auto offset = line["offset"].get<std::size_t>();
        for (const std::size_t at : editPixels(fs::path("out") / line["file"].get<std::string>(), 29))
            expected[source][offset + at] ^= 0x5A;
    }
    result = putBack({"out"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(readFile(fs::path("src") / name) == bytes) << name;

    for (const auto& [name, bytes] : originals) {
        const std::string source = (fs::path("src") / name).string();
        if (bytes == expected[name]) continue;
        result = rastek({"--undo", source});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(readFile(source) == bytes) << name;
        EXPECT_FALSE(hasUndoFile(source));
    }
}

// Real images whose headers are irregular (a pixel block's length too short, junk in the flag
// word), found only with --lenient, in a file of filler: recorded and drawn as PNG, put back
// unedited nothing changes (each PNG file is made into the image's bytes, and they are the
// original's); edited through their PNG files, exactly their pixel bytes change, to the edited
// ones; undone, the file is as it was.
TEST_F(PutBackTest, LenientImagesRoundTripThroughTheirPngFiles)
{
    const fs::path samples = RASTEK_REAL_TIM_DIR;
    if (!fs::is_directory(samples)) GTEST_SKIP() << "no real samples at " << samples;
    Bytes original = timgen::quietFiller(120 * 1024, 34);
    std::map<std::uint64_t, Bytes> placed;  // by offset
    std::uint64_t at = 333;
    for (const char* name : {"dbugfont.tim", "texture.tim", "tiles_256.tim"}) {
        const Bytes tim = test::readFile(samples / name);
        timgen::place(original, at, tim);
        placed[at] = tim;
        at += tim.size() + 1001;
    }
    writeFile("game.bin", original);
    fs::create_directories(dir_ / "out");
    auto result = rastek({"-q", "--lenient", "--record", "--png", "-o", "out", "game.bin"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(record().size(), placed.size());
    for (const Json& line : record()) {
        EXPECT_TRUE(line.contains("irregular")) << line.dump();
        EXPECT_TRUE(line["png"].is_string()) << line.dump();
    }

    result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("0 images put back (0 sectors of 0 files), 3 unchanged"), std::string::npos) << result.err;
    EXPECT_TRUE(readFile("game.bin") == original);
    EXPECT_FALSE(hasUndoFile("game.bin"));

    Bytes expected = original;
    for (const auto& [offset, tim] : placed)
        for (const std::size_t changed : editThroughPng(timAt(offset), 97)) expected[offset + changed] ^= 0x5A;
    result = putBack({"out"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("3 images put back"), std::string::npos) << result.err;
    EXPECT_TRUE(readFile("game.bin") == expected) << "bytes other than the edited pixels changed, or those not as edited";

    result = rastek({"--undo", "game.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(readFile("game.bin") == original);
}

// The disc of the engine's tests in every layout, and as a plain copy of its data track: images
// across sector edges, Form 2 sectors and a damaged sector among them.
struct DiscCase {
    std::string name;
    SectorLayout layout;  // Plain: the 2,048-byte image
    bool mode1;
};

class DiscPutBackTest : public PutBackTest, public ::testing::WithParamInterface<DiscCase> {
protected:
    // The disc as the test writes it, from the 2,048-byte sectors of its data track.
    Bytes discOf(const TestDisc& disc, const Bytes& iso)
    {
        const DiscCase& c = GetParam();
        return c.layout == SectorLayout::Plain ? iso : disc.raw(c.layout, iso, c.mode1).raw;
    }
    // Where the byte at `isoAt` of the data track lies in the disc file.
    std::uint64_t discOffset(std::uint64_t isoAt)
    {
        const DiscCase& c = GetParam();
        if (c.layout == SectorLayout::Plain) return isoAt;
        const auto kind = c.mode1 ? discgen::SectorKind::Mode1 : discgen::SectorKind::Form1;
        return isoAt / kSectorUserData * sectorSize(c.layout) + discgen::userDataOffset(c.layout, kind) +
               isoAt % kSectorUserData;
    }
};

// Taken out (with PNG files) and put back unedited, nothing changes. Edited (every image, bytes on
// both sides of sector edges; the images with colour tables through their PNG files, the others
// through their TIM files), the disc becomes exactly the disc the generator makes of the edited
// data, real EDC and ECC included: only the sectors that hold changed bytes differ. Taken out
// again, each image decodes to the picture that was put back; undone, the disc is as it was.
TEST_P(DiscPutBackTest, RoundTripChangesExactlyTheSectorsOfChangedBytes)
{
    const TestDisc disc;
    Bytes iso = disc.isoImage();
    const Bytes original = discOf(disc, iso);
    writeFile("disc.bin", original);
    extract("disc.bin");
    ASSERT_EQ(record().size(), disc.images().size());

    auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile("disc.bin"), original);
    EXPECT_FALSE(hasUndoFile("disc.bin"));

    std::set<std::uint64_t> changedSectors;
    struct Edited {
        std::uint64_t offset;
        Bytes bytes;
        fs::path png;  // the PNG file it was edited through
    };
    std::vector<Edited> edited;
    for (const DiscImage& image : disc.images()) {
        const std::uint64_t isoAt = std::uint64_t(disc.file(image.isoPath).lsn) * kSectorUserData + image.offset;
        const fs::path tim = timAt(discOffset(isoAt));
        const bool throughPng = image.bytes[4] & 0x08;
        const auto changed = throughPng ? editThroughPng(tim, 401) : editPixels(tim, 401);
        Bytes bytes = image.bytes;
        for (const std::size_t at : changed) {
            bytes[at] ^= 0x5A;
            iso[isoAt + at] ^= 0x5A;
            changedSectors.insert((isoAt + at) / kSectorUserData);
        }
        edited.push_back({discOffset(isoAt), bytes, throughPng ? pngOf(tim) : fs::path()});
    }
    result = putBack({"out"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Bytes written = readFile("disc.bin");
    const Bytes expected = discOf(disc, iso);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the disc is not the one the generator makes of the edited data";
    const std::uint64_t sectorBytes = sectorSize(GetParam().layout);
    std::set<std::uint64_t> differing;
    for (std::size_t i = 0; i < written.size(); ++i)
        if (written[i] != original[i]) differing.insert(i / sectorBytes);
    EXPECT_EQ(differing, changedSectors);

    extract("disc.bin", "again");
    for (const auto& [offset, bytes, png] : edited) {
        const Bytes again = readFile(timAt(offset, "again"));
        EXPECT_TRUE(again == bytes) << "image at " << offset;
        if (!png.empty()) {
            EXPECT_EQ(decode::decodeTim(again).picture->rgba, pngPixels(dir_ / png)) << png;
        }
    }

    result = rastek({"--undo", "disc.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(readFile("disc.bin") == original);
    EXPECT_FALSE(hasUndoFile("disc.bin"));
}

// What the preview reads: each recorded image's bytes as the source holds them now, through the
// sectors that hold it alone, equal to the image taken out; an edit put back shows in them.
TEST_P(DiscPutBackTest, RecordedBytesAreWhatTheSourceHoldsAtTheImagesPlace)
{
    const TestDisc disc;
    writeFile("disc.bin", discOf(disc, disc.isoImage()));
    extract("disc.bin");
    const auto recorded = putback::readRecord((dir_ / "out" / putback::kRecordFileName).string());
    ASSERT_TRUE(recorded && recorded->damaged.empty());
    ASSERT_EQ(recorded->images.size(), disc.images().size());
    for (const putback::RecordedImage& image : recorded->images) {
        const auto read = putback::readRecordedBytes(image);
        ASSERT_EQ(read.outcome, putback::SourceBytes::Outcome::Read) << image.tim;
        EXPECT_TRUE(read.bytes == readFile(fs::path("out") / image.tim)) << image.tim;
    }
    const putback::RecordedImage& edited = recorded->images.back();
    ASSERT_FALSE(editPixels(fs::path("out") / edited.tim, 301).empty());
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    EXPECT_TRUE(putback::readRecordedBytes(edited).bytes == readFile(fs::path("out") / edited.tim));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DiscPutBackTest,
    ::testing::Values(DiscCase{"Iso", SectorLayout::Plain, false},
                      DiscCase{"Form1In2352", SectorLayout::Raw2352, false},
                      DiscCase{"Mode1In2352", SectorLayout::Raw2352, true},
                      DiscCase{"Form1In2448", SectorLayout::Raw2448, false},
                      DiscCase{"Mode1In2448", SectorLayout::Raw2448, true},
                      DiscCase{"Form1In2336", SectorLayout::Raw2336, false}),
    caseName<DiscCase>);

// The place of a recorded image in a source that is gone, cut short, or holds no data sector
// there (a Form 2 sector's place) gives no bytes.
TEST_F(PutBackTest, RecordedBytesOfAMissingOrChangedSourceAreNotRead)
{
    const TestDisc disc;
    writeFile("disc.bin", disc.raw(SectorLayout::Raw2352).raw);
    extract("disc.bin");
    const auto recorded = putback::readRecord((dir_ / "out" / putback::kRecordFileName).string());
    ASSERT_TRUE(recorded && !recorded->images.empty());
    using Outcome = putback::SourceBytes::Outcome;
    putback::RecordedImage image = recorded->images.back();
    putback::RecordedImage inHeader = image;
    inHeader.offset = inHeader.offset / 2352 * 2352 + 4;  // in the sector's header
    EXPECT_EQ(putback::readRecordedBytes(inHeader).outcome, Outcome::NotThere);
    Bytes shorter = readFile("disc.bin");
    shorter.resize(image.offset + image.length / 2);
    writeFile("disc.bin", shorter);
    EXPECT_EQ(putback::readRecordedBytes(image).outcome, Outcome::NotThere);
    fs::remove(dir_ / "disc.bin");
    EXPECT_EQ(putback::readRecordedBytes(image).outcome, Outcome::Missing);
}

// What an undo would take back, asked before it runs: nothing before a put-back, then the last
// put-back with its stretches and the ones before it; asking writes nothing.
TEST_F(PutBackTest, LastPutBackOfSaysWhatAnUndoWouldTakeBack)
{
    writeFile("game.bin", gameFile());
    extract("game.bin");
    const std::string source = (dir_ / "game.bin").string();
    EXPECT_EQ(putback::lastPutBackOf(source).status, putback::UndoResult::Status::NothingToUndo);
    editPixels(timAt(100), 300);
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    editPixels(timAt(4000), 300);
    editPixels(timAt(12000), 300);
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    const Bytes written = readFile("game.bin");
    const auto undoBefore = readFile("game.bin.rastek-undo");
    const auto last = putback::lastPutBackOf(source);
    EXPECT_EQ(last.status, putback::UndoResult::Status::Done);
    EXPECT_GE(last.regions, 2u);  // each edited image one stretch or more
    EXPECT_EQ(last.putBacksLeft, 1u);
    EXPECT_FALSE(last.when.empty());
    EXPECT_EQ(readFile("game.bin"), written);
    EXPECT_EQ(readFile("game.bin.rastek-undo"), undoBefore);
    const auto undone = putback::undoLastPutBack(source);
    EXPECT_EQ(undone.when, last.when);
    EXPECT_EQ(undone.regions, last.regions);
    EXPECT_EQ(putback::lastPutBackOf(source).putBacksLeft, 0u);
}

// A sector whose EDC does not check, or whose header is damaged (the search reads it in place
// between its neighbours), may be a deliberate protection: an image in it is put back only with
// --force. Then the sector gets new user data and codes that check, and a damaged header stays as
// it was: the disc is the generator's disc of the edited data with the same damage. Mode 2 Form 1
// sectors and Mode 1 sectors alike (a Mode 1 sector's mode byte damaged, it is still rewritten as
// its neighbours are); every other sector of the image gets the generator's codes.
struct DamageCase {
    std::string name;
    bool mode1;
    std::size_t at;  // the byte of the sector damaged
    bool staysDamaged;
    std::string reason;
};

class DamagedSectorTest : public PutBackTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSectorTest, IsRewrittenOnlyWithForce)
{
    const DamageCase& c = GetParam();
    const TestDisc disc;
    const std::uint64_t isoAt = std::uint64_t(disc.file("/DATA/CHARA.BIN;1").lsn) * kSectorUserData + 40'000;
    const std::uint64_t sector = isoAt / kSectorUserData + 2;  // the third of the image's eight
    const std::size_t damaged = sector * 2352 + c.at;
    Bytes raw = disc.raw(SectorLayout::Raw2352, c.mode1).raw;
    raw[damaged] ^= 0x5A;
    writeFile("disc.bin", raw);
    extract("disc.bin");
    Bytes iso = disc.isoImage();
    const std::size_t userData = discgen::userDataOffset(
        SectorLayout::Raw2352, c.mode1 ? discgen::SectorKind::Mode1 : discgen::SectorKind::Form1);
    for (const std::size_t at : editPixels(timAt((sector - 2) * 2352 + userData + isoAt % kSectorUserData), 50))
        iso[isoAt + at] ^= 0x5A;

    auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("sector " + std::to_string(sector) + " of"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("which it lies in, has " + c.reason + ": it may be a deliberate protection"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readFile("disc.bin"), raw);

    result = putBack({"--force", "out"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Bytes expected = disc.raw(SectorLayout::Raw2352, iso, c.mode1).raw;
    if (c.staysDamaged) expected[damaged] ^= 0x5A;
    // A Mode 1 sector's codes cover its header: they are computed over the header as it stands,
    // so that they check over the sector as it is read.
    if (c.staysDamaged && c.mode1) {
        std::uint8_t* rewritten = expected.data() + sector * 2352;
        const std::uint32_t edc = discgen::sectorEdc(rewritten, 2064);
        for (int i = 0; i < 4; ++i) rewritten[2064 + i] = std::uint8_t(edc >> (8 * i));
        discgen::writeSectorEcc(rewritten);
    }
    const Bytes written = readFile("disc.bin");
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t s = 0; s < written.size() / 2352; ++s)
        EXPECT_TRUE(std::equal(written.begin() + std::ptrdiff_t(s * 2352), written.begin() + std::ptrdiff_t((s + 1) * 2352),
                               expected.begin() + std::ptrdiff_t(s * 2352)))
            << "sector " << s << (s == sector ? " (the damaged one)" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedSectorTest,
    ::testing::Values(DamageCase{"EdcThatDoesNotCheck", false, 2072, false, "an EDC that does not check"},
                      DamageCase{"DamagedSync", false, 5, true, "a damaged header"},
                      DamageCase{"DamagedModeByte", false, 15, true, "a damaged header"},
                      DamageCase{"Mode1EdcThatDoesNotCheck", true, 2065, false, "an EDC that does not check"},
                      DamageCase{"Mode1DamagedSync", true, 5, true, "a damaged header"},
                      DamageCase{"Mode1DamagedModeByte", true, 15, true, "a damaged header"}),
    caseName<DamageCase>);

class PutBackUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(PutBackUsageTest, WrongUsageExitsWithTwo)
{
    const auto result = rastek(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Usage, PutBackUsageTest,
    ::testing::Values(UsageCase{"DryRunAlone", {"--dry-run", "out"}, "--dry-run requires --put-back"},
                      UsageCase{"ForceWithUndo", {"--undo", "--force", "a.bin"}, "--force requires --put-back"},
                      UsageCase{"FitColoursAlone", {"--fit-colours", "a.bin"}, "--fit-colours requires --put-back"},
                      UsageCase{"PutBackWithAnOutputDirectory", {"--put-back", "-o", "x", "out"},
                                "--put-back takes no --output"},
                      UsageCase{"PutBackWithSectors", {"--put-back", "--sectors", "off", "out"},
                                "--put-back takes no --sectors"},
                      UsageCase{"UndoAndPutBack", {"--undo", "--put-back", "a.bin"}, "--put-back takes no --undo"},
                      UsageCase{"RecordWithList", {"--record", "--list", "a.bin"}, "excludes"},
                      UsageCase{"RecordWithToPng", {"--record", "--to-png", "a.tim"}, "--to-png takes no --record"}),
    caseName<UsageCase>);

} // namespace
} // namespace rastek::test
