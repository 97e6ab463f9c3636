// What a put-back writes into, with the real program: only files the search would take the
// recorded image from, with the switches it was taken out with (a record made for harm, naming a
// program, a device or a FIFO, is refused whole and the file never opened); never plain bytes
// over raw sectors; a file restored to the image as it was taken out goes back, but never one
// older than the put-back it would take back (another output directory's); every file of a
// directory that no line names is said to be left out; each source is named before it is
// written; an image whose changes are too many to keep is made again for each pass, and comes
// out as the whole image's conversion. And the undo: of a cue sheet's track files, and one whose
// removal was not durable.
#include <chrono>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include "decode/image_replacement.hpp"
#include "decode/sha256_digest.hpp"
#include "putback/put_back.hpp"
#include "putback/undo_put_back.hpp"
#include "tests/putback/put_back_fixture.hpp"
#include "tests/support/test_disc.hpp"
#include "tools/discgen/raw_disc.hpp"

namespace rastek::test {
namespace {

std::string sha256Hex(const Bytes& bytes)
{
    decode::Sha256Digest digest;
    digest.add(bytes.data(), bytes.size());
    return decode::toHex(digest.finish());
}

// A "texture pack": a record of one image, and its edited TIM file, in `pack/`.
class PackTest : public PutBackTest {
protected:
    // The record's line names `source` (absolute) with the digest of `taken`, the bytes it claims
    // at `offset`; the TIM file holds `edited`.
    void writePack(const std::string& source, std::uint64_t size, std::uint64_t offset, const Bytes& taken,
                   const Bytes& edited, const Json& extra = Json::object())
    {
        Json line = {{"file", "PACK0001.TIM"}, {"png", nullptr}, {"source", source}, {"source_size", size},
                     {"offset", offset}, {"length", taken.size()}, {"sha256", sha256Hex(taken)}};
        line.update(extra);
        fs::create_directories(dir_ / "pack");
        std::ofstream(dir_ / "pack" / "rastek-record.jsonl") << line.dump() << '\n';
        writeFile("pack/PACK0001.TIM", edited);
    }

    // The bytes at `offset` with every 7th byte after the header changed, as an edit would.
    static Bytes editedCopy(const Bytes& bytes)
    {
        Bytes edited = bytes;
        for (std::size_t at = 20; at < edited.size(); at += 7) edited[at] ^= 0x5A;
        return edited;
    }

    // The record's line of the image at `offset`, and the same with `changes` put into it.
    void rewriteLine(std::uint64_t offset, const Json& changes, const std::vector<std::string>& removed = {})
    {
        std::vector<Json> lines = record();
        std::ofstream file(dir_ / "out" / "rastek-record.jsonl", std::ios::trunc);
        for (Json& line : lines) {
            if (line["offset"] == offset) {
                line.update(changes);
                for (const std::string& key : removed) line.erase(key);
            }
            file << line.dump() << '\n';
        }
    }
};

// The issue's own pack: a copy of a program, with the digest of bytes at an offset whose first
// byte is 0x10, where the search finds no image. Before, 4,076 bytes of the pack were written into
// the program.
TEST_F(PackTest, RecordNamingAProgramIsRefused)
{
    const Bytes program = test::readFile("/usr/bin/ls");
    ASSERT_GT(program.size(), 20'000u);
    fs::copy_file("/usr/bin/ls", dir_ / "ls");
    std::size_t offset = 4096;
    while (program[offset] != 0x10) ++offset;
    const Bytes taken(program.begin() + std::ptrdiff_t(offset), program.begin() + std::ptrdiff_t(offset + 4076));
    writePack((dir_ / "ls").string(), program.size(), offset, taken, editedCopy(taken));

    const auto result = putBack({"pack"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("pack/PACK0001.TIM: the search finds no image in " + (dir_ / "ls").string() +
                              " at offset " + std::to_string(offset)),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("nothing written"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("ls"), program);
    EXPECT_FALSE(hasUndoFile("ls"));
}

// Sources that are no regular file are named and never opened, not even for reading: an
// inotify watch on each sees no open. (A device needs root to be made here; /dev/null is named
// as it stands, where others open it too.)
TEST_F(PackTest, SourceThatIsNoRegularFileIsNeverOpened)
{
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "directory");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir_ / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::pair<std::string, std::string>> sources = {
        {(dir_ / "fifo").string(), "is a FIFO"},
        {(dir_ / "directory").string(), "is a directory"},
        {socketPath, "is a socket"},
        {"/dev/null", "is a device"},
    };
    if (::mknod((dir_ / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        sources.push_back({(dir_ / "device").string(), "is a device"});
    const Bytes image = kFirst;
    for (const auto& [source, kind] : sources) {
        SCOPED_TRACE(source);
        writePack(source, 100'000, 100, image, editedCopy(image));
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        const bool watched = source == "/dev/null" || ::inotify_add_watch(watch, source.c_str(), IN_OPEN | IN_ACCESS) >= 0;
        EXPECT_TRUE(watched);
        const auto result = putBack({"pack"});
        char events[4096];
        EXPECT_LE(::read(watch, events, sizeof events), 0) << "the source was opened";
        ::close(watch);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(source + ": " + kind), std::string::npos) << result.err;
    }
    ::close(sock);
}

// A source swapped for another file between its check and its opening is refused: the file
// opened is not the one looked at.
TEST_F(PackTest, SourceSwappedWhileItIsOpenedIsRefused)
{
    class SwappingLayer final : public FileLayer {
    public:
        explicit SwappingLayer(fs::path other) : other_(std::move(other)) {}
        int openForUpdate(const char* path) override
        {
            fs::rename(other_, path);
            return FileLayer::openForUpdate(path);
        }

    private:
        fs::path other_;
    };
    writeFile("game.bin", gameFile());
    writeFile("other.bin", gameFile());
    extract("game.bin");
    editPixels(timAt(4000), 10);
    SwappingLayer layer(dir_ / "other.bin");
    putback::PutBackHost host;
    const putback::PutBackResult result = putback::putBack({{(dir_ / "out").string()}}, host, layer);
    EXPECT_EQ(result.status, putback::PutBackStatus::Refused);
    ASSERT_FALSE(result.problems.empty());
    EXPECT_NE(result.problems.front().reason.find("was replaced by another file"), std::string::npos);
    EXPECT_EQ(readFile("game.bin"), gameFile());
    EXPECT_FALSE(hasUndoFile("game.bin"));
}

// A line whose image is not the one the search finds at its place, with its switches, is refused
// whole; a line of an older rastek (no switches kept) is judged by the loosest header test.
struct LineCase {
    std::string name;
    std::vector<std::string> extraction;  // the switches of the extraction
    Bytes image;                          // placed at 3000 of a file of filler
    Json changes;                         // put into its line
    std::vector<std::string> removed;     // fields taken out of its line
    std::string refusal;                  // empty: put back
};

class RecordedLineTest : public PackTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(RecordedLineTest, IsPutBackOnlyWhereTheSearchFindsItsImage)
{
    const LineCase& c = GetParam();
    Bytes file = timgen::quietFiller(16 * 1024, 7);
    timgen::place(file, 3000, c.image);
    writeFile("game.bin", file);
    fs::create_directories(dir_ / "out");
    std::vector<std::string> arguments = {"-q", "--record", "-o", "out"};
    arguments.insert(arguments.end(), c.extraction.begin(), c.extraction.end());
    arguments.push_back("game.bin");
    ASSERT_EQ(rastek(arguments).exitCode, 0);
    ASSERT_EQ(record().size(), 1u);
    const fs::path tim = timAt(3000);
    editPixels(tim, 11);
    Json changes = c.changes;
    if (changes.contains("length")) {
        // The digest of as many bytes as the line claims, and a TIM file of that length.
        const Bytes claimed(file.begin() + 3000, file.begin() + 3000 + std::ptrdiff_t(changes["length"].get<std::size_t>()));
        changes["sha256"] = sha256Hex(claimed);
        writeFile(tim, editedCopy(claimed));
    }
    rewriteLine(3000, changes, c.removed);

    const auto result = putBack({"out"});
    if (c.refusal.empty()) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(readFile("game.bin"), file);
        return;
    }
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(c.refusal), std::string::npos) << result.err;
    EXPECT_EQ(readFile("game.bin"), file);
}

Bytes withVersion(Bytes image, std::uint8_t version)
{
    image[1] = version;
    return image;
}

std::vector<LineCase> lineCases()
{
    const Bytes irregular = timgen::withFlagWord(kSecond, 0x0028F609);
    return {
        {"AsRecorded", {}, kSecond, Json::object(), {}, ""},
        {"LongerThanTheSearchFinds", {}, kFirst, {{"length", kFirst.size() + 40}}, {},
         "the search finds an image of " + std::to_string(kFirst.size()) + " bytes in"},
        {"ShorterThanTheSearchFinds", {}, kFirst, {{"length", kFirst.size() - 2}}, {},
         "the search finds an image of " + std::to_string(kFirst.size()) + " bytes in"},
        {"OtherMode", {}, kSecond, {{"mode", 8}}, {}, "the search finds an image of mode 9 in"},
        {"OtherPixelRectangle", {}, kSecond, {{"vram", {{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}}}, {},
         "the record says (1, 2) 3 x 4"},
        {"OtherTableRectangle", {}, kSecond, {{"clut_vram", {{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}}}, {},
         "its colour tables lie at"},
        {"LenientImage", {"--lenient"}, irregular, Json::object(), {}, ""},
        {"LenientImageSaidRegular", {"--lenient"}, irregular, {{"lenient", false}}, {}, "the search finds no image in"},
        {"LenientImageOfAnOlderLine", {"--lenient"}, irregular, Json::object(),
         {"lenient", "unchecked", "sectors_asked", "sectors_by"}, ""},
        {"VersionUnchecked", {"--no-version-check"}, withVersion(kSecond, 1), Json::object(), {}, ""},
        {"VersionUncheckedSaidChecked", {"--no-version-check"}, withVersion(kSecond, 1),
         {{"unchecked", Json::array()}}, {}, "the search finds no image in"},
        {"VersionUncheckedOfAnOlderLine", {"--no-version-check"}, withVersion(kSecond, 1), Json::object(),
         {"lenient", "unchecked", "sectors_asked", "sectors_by"}, ""},
    };
}

INSTANTIATE_TEST_SUITE_P(Lines, RecordedLineTest, ::testing::ValuesIn(lineCases()), caseName<LineCase>);

// Images taken out of a raw disc image as plain bytes (a cue sheet's MODE1/2048 over a
// 2,352-byte rip, or --sectors off) would be put back over the sectors' framing: refused, naming
// what made them plain, unless forced.
class PlainIntoRawTest : public PutBackTest {
protected:
    void SetUp() override
    {
        disc_ = disc.raw(SectorLayout::Raw2352, true).raw;
        writeFile("rip/disc.bin", disc_);
        writeFile("rip/disc.cue", Bytes(kSheet.begin(), kSheet.end()));
    }

    static constexpr std::string_view kSheet = "FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n";
    const TestDisc disc;
    Bytes disc_;
};

TEST_F(PlainIntoRawTest, IsRefusedNamingTheSheetLineOrTheSwitch)
{
    const std::string sheet = fs::canonical(dir_ / "rip/disc.cue").string();
    const struct {
        std::vector<std::string> extraction;
        std::string named;
    } cases[] = {
        {{"rip/disc.cue"}, "by the cue sheet line " + sheet + ": TRACK 01 MODE1/2048"},
        {{"--sectors", "off", "rip/disc.bin"}, "--sectors off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        std::vector<std::string> arguments = {"-q", "--record", "-o", "out"};
        arguments.insert(arguments.end(), c.extraction.begin(), c.extraction.end());
        ASSERT_EQ(rastek(arguments).exitCode, 0);
        ASSERT_FALSE(record().empty());
        EXPECT_TRUE(record()[0]["sectors"].is_null());
        editPixels(fs::path("out") / record()[0]["file"].get<std::string>(), 33);

        auto result = putBack({"out"});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find("holds raw sectors of 2352 bytes, but its images were taken out of it as plain bytes ("),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(readFile("rip/disc.bin"), disc_);

        result = putBack({"--force", "out"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(readFile("rip/disc.bin"), disc_);
        ASSERT_EQ(rastek({"--undo", "rip/disc.bin"}).exitCode, 0);
        EXPECT_EQ(readFile("rip/disc.bin"), disc_);
    }
}

// A cue sheet named to --undo stands for its track files, as it does for the search.
TEST_F(PlainIntoRawTest, UndoOfACueSheetUndoesItsTrackFiles)
{
    const std::string_view sheet = "FILE \"DISC.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    writeFile("rip/game.cue", Bytes(sheet.begin(), sheet.end()));
    auto result = rastek({"--undo", "rip/game.cue"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("rip/disc.bin: has no undo file"), std::string::npos) << result.err;

    extract("rip/game.cue");
    editPixels(fs::path("out") / record()[0]["file"].get<std::string>(), 33);
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    ASSERT_NE(readFile("rip/disc.bin"), disc_);
    result = rastek({"--undo", "rip/game.cue"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("rip/disc.bin: the put-back of "), std::string::npos) << result.err;
    EXPECT_EQ(readFile("rip/disc.bin"), disc_);
}

// Sets the time a file was last changed `seconds` from now.
void changedAt(const fs::path& file, int seconds)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

// A file restored to the image as it was taken out after the put-back that the source holds of
// it is put back: the source gets the image's first bytes again, with an undo entry of its own.
// Before, the second put-back said "1 unchanged" and the source kept the first edit. A file as it
// was taken out that is older than that put-back is left alone, and the output says so.
TEST_F(PutBackTest, RestoredTimFileIsPutBack)
{
    const Bytes original = gameFile();
    writeFile("game.bin", original);
    extract("game.bin");
    const Bytes asTakenOut = readFile(timAt(4000));
    editPixels(timAt(4000), 17);
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    const Bytes firstEdit = readFile("game.bin");
    ASSERT_NE(firstEdit, original);

    writeFile(timAt(4000), asTakenOut);
    changedAt(dir_ / timAt(4000), -10);
    auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find(timAt(4000).string() + ": is the image as it was taken out, but "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("rastek --undo '"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("game.bin"), firstEdit);

    changedAt(dir_ / timAt(4000), 3);
    result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(timAt(4000).string() + ": "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(", back as it was taken out"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("1 image put back"), std::string::npos) << result.err;
    EXPECT_EQ(readFile("game.bin"), original);
    EXPECT_EQ(putBack({"out"}).exitCode, 0);  // nothing more to do
    EXPECT_EQ(readFile("game.bin"), original);

    ASSERT_EQ(rastek({"--undo", "game.bin"}).exitCode, 0);
    EXPECT_EQ(readFile("game.bin"), firstEdit);
    ASSERT_EQ(rastek({"--undo", "game.bin"}).exitCode, 0);
    EXPECT_EQ(readFile("game.bin"), original);
}

// The same on a raw disc, through a PNG file: the sectors get their first user data and codes.
TEST_F(PutBackTest, RestoredPngFileIsPutBackIntoARawDisc)
{
    const TestDisc disc;
    const Bytes original = disc.raw(SectorLayout::Raw2352).raw;
    writeFile("disc.bin", original);
    extract("disc.bin");
    fs::path png;
    for (const Json& line : record())
        if (line["mode"] == 8 || line["mode"] == 9) png = fs::path("out") / line["png"].get<std::string>();
    ASSERT_FALSE(png.empty());
    const Bytes asTakenOut = readFile(png);
    editThroughPng(fs::path(png).replace_extension(".TIM"), 23);
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    const Bytes firstEdit = readFile("disc.bin");
    ASSERT_NE(firstEdit, original);

    writeFile(png, asTakenOut);
    changedAt(dir_ / png, -10);
    auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find(fs::path(png).replace_extension(".TIM").string() + ": is the image as it was taken out, but "),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(readFile("disc.bin") == firstEdit);

    changedAt(dir_ / png, 3);
    result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(fs::path(png).replace_extension(".TIM").string() + ": "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(", back as it was taken out"), std::string::npos) << result.out;
    EXPECT_TRUE(readFile("disc.bin") == original);
}

// Two output directories of one source, one edited and put back: putting back the other,
// unedited since it was taken out, leaves the edit in place and says how to take it back, for a
// plain file and for a raw disc alike. Before, it reverted the edit.
TEST_F(PutBackTest, UneditedSecondOutputDirectoryLeavesTheEditInPlace)
{
    const TestDisc disc;
    const std::vector<std::pair<std::string, Bytes>> sources{{"game.bin", gameFile()},
                                                             {"disc.bin", disc.raw(SectorLayout::Raw2352).raw}};
    for (const auto& [source, bytes] : sources) {
        SCOPED_TRACE(source);
        writeFile(source, bytes);
        const std::string first = source + ".first", second = source + ".second";
        extract(source, first);
        extract(source, second);
        const std::uint64_t offset = record(first).back()["offset"];
        editPixels(timAt(offset, first), 11);
        ASSERT_EQ(putBack({first}).exitCode, 0);
        const Bytes edited = readFile(source);
        ASSERT_NE(edited, bytes);

        const auto result = putBack({second});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(timAt(offset, second).string() + ": is the image as it was taken out, but "),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("rastek --undo '"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("0 images put back"), std::string::npos) << result.err;
        EXPECT_TRUE(readFile(source) == edited);
    }
}

// Images without a colour table, taken out with --without-clut: the search finds them again by
// their own test (the record's mode 0 or 1 says so), and a PNG edited in their grey ramp goes
// back, index for grey; a colour of no grey is refused.
TEST_F(PutBackTest, ImagesWithoutAColourTableArePutBackThroughTheirGreys)
{
    const Bytes fourBit = timgen::makeTim({.mode = 0, .width = 3, .height = 2, .seed = 26, .x = 960, .y = 256});
    Bytes file = timgen::quietFiller(8 * 1024, 30);
    timgen::place(file, 1000, fourBit);
    writeFile("game.bin", file);
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(rastek({"-q", "--record", "--png", "--without-clut", "-o", "out", "game.bin"}).exitCode, 0);
    ASSERT_EQ(record().size(), 1u);
    ASSERT_EQ(record()[0]["mode"], 0);
    const fs::path png = fs::path("out") / record()[0]["png"].get<std::string>();

    Bytes edited = fourBit;
    edited[20] = std::uint8_t((edited[20] & 0x0F) | 0xB0);  // the second pixel: grey level 11
    writePngOf(edited, png);
    auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    timgen::place(file, 1000, edited);
    EXPECT_EQ(readFile("game.bin"), file);

    writeFlatPng(png, 12, 2, {255, 0, 0, 255});
    result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("24 pixels of an image without a colour table are no grey of the ramp"), std::string::npos)
        << result.err;
    EXPECT_EQ(readFile("game.bin"), file);
}

// A directory put back names every TIM and PNG file that no line of its record names (a PNG
// saved under another name, a copy), and puts back the rest. Before, they were left out silently.
TEST_F(PutBackTest, FilesOfTheDirectoryThatNoLineNamesAreSaidToBeLeftOut)
{
    writeFile("game.bin", gameFile());
    extract("game.bin");
    fs::copy_file(dir_ / "out/Save0002.PNG", dir_ / "out/shot.png");
    fs::copy_file(dir_ / "out/Save0001.TIM", dir_ / "out/Copy.TIM");
    editPixels(timAt(12000), 9);
    const auto result = putBack({"out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"out/shot.png", "out/Copy.TIM"})
        EXPECT_NE(result.err.find(std::string(name) + ": left out: no line of out/rastek-record.jsonl names it"),
                  std::string::npos)
            << result.err;
    EXPECT_EQ(result.err.find("Save0001"), std::string::npos) << result.err;
    EXPECT_NE(readFile("game.bin"), gameFile());
}

// Each source is named before it is written; those that only a record names first. A source
// named on the command line as well (by any path to it) is taken as the user's own.
TEST_F(PutBackTest, EverySourceIsNamedBeforeItIsWritten)
{
    writeFile("game.bin", gameFile());
    writeFile("copy.bin", gameFile());
    extract("game.bin");
    extract("copy.bin");
    editPixels(timAt(4000), 9);
    editPixels("out/Save0005.TIM", 9);
    fs::create_symlink("copy.bin", dir_ / "link.bin");
    const auto result = putBack({"out", "link.bin"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string game = fs::canonical(dir_ / "game.bin").string(), copy = fs::canonical(dir_ / "copy.bin").string();
    const auto first = result.err.find("rastek: will write " + game + " (named only by out/rastek-record.jsonl)\n");
    const auto second = result.err.find("rastek: will write " + copy + "\n");
    EXPECT_NE(first, std::string::npos) << result.err;
    EXPECT_NE(second, std::string::npos) << result.err;
    EXPECT_LT(first, second) << result.err;

    writeFile("other.bin", gameFile());
    const auto unrelated = putBack({"out", "other.bin"});
    EXPECT_EQ(unrelated.exitCode, 1) << unrelated.err;
    EXPECT_NE(unrelated.err.find("other.bin: no record beside it"), std::string::npos) << unrelated.err;
}

// Memory running out during the checks writes nothing and says so; the undo file goes.
TEST_F(PutBackTest, NoMemoryWritesNothing)
{
    class StarvedHost final : public putback::PutBackHost {
    public:
        void processEvents() override
        {
            if (++calls_ == 3) throw std::bad_alloc();
        }

    private:
        int calls_ = 0;
    };
    writeFile("game.bin", gameFile());
    extract("game.bin");
    editPixels(timAt(100), 9);
    editPixels(timAt(12000), 9);
    StarvedHost host;
    const putback::PutBackResult result = putback::putBack({{(dir_ / "out").string()}}, host);
    EXPECT_EQ(result.status, putback::PutBackStatus::Refused);
    EXPECT_TRUE(result.outOfMemory);
    EXPECT_EQ(readFile("game.bin"), gameFile());
    EXPECT_FALSE(hasUndoFile("game.bin"));
}

// An undo whose undo file was removed but whose removal could not be made durable says so: the
// source has its old bytes again, the file may come back after a power cut. Before, it was
// reported done.
TEST_F(PutBackTest, UndoWhoseRemovalIsNotDurableSaysSo)
{
    class NoDirectorySync final : public FileLayer {
    public:
        int syncDirectory(const char*) override
        {
            errno = EIO;
            return -1;
        }
    };
    writeFile("game.bin", gameFile());
    extract("game.bin");
    editPixels(timAt(100), 9);
    ASSERT_EQ(putBack({"out"}).exitCode, 0);
    NoDirectorySync layer;
    const putback::UndoResult result = putback::undoLastPutBack((dir_ / "game.bin").string(), layer);
    EXPECT_EQ(result.status, putback::UndoResult::Status::WriteFailed);
    EXPECT_NE(result.reason.find("is removed, but its removal could not be made durable (Input/output error)"),
              std::string::npos)
        << result.reason;
    EXPECT_EQ(readFile("game.bin"), gameFile());
    EXPECT_FALSE(hasUndoFile("game.bin"));
}

// An image of 4.9 MB whose every pixel changed: more changes than a put-back keeps, so that its
// new bytes are made again from its file for the plan and the undo entry, in a plain file and in
// raw sectors with Form 2 sectors among them. Through its TIM file, its PNG file, and the PNG
// restored as it was taken out, the source becomes exactly what the whole image's conversion
// makes of it.
class LargeEditTest : public PutBackTest, public ::testing::WithParamInterface<SectorLayout> {
protected:
    static constexpr std::uint64_t kAt = 3000;

    // The data the search reads: 6 MiB of filler with the image at kAt. The file: the data, or
    // its 2,048-byte pieces in the data sectors of a disc whose every eighth sector is Form 2.
    Bytes fileOf(const Bytes& data) const
    {
        if (GetParam() == SectorLayout::Plain) return data;
        const auto isForm2 = [](std::uint32_t lsn) { return lsn % 8 == 7; };
        Bytes sectors;
        for (std::uint32_t lsn = 0, taken = 0; taken < data.size(); ++lsn) {
            if (isForm2(lsn)) {
                sectors.resize(sectors.size() + kSectorUserData);
                continue;
            }
            sectors.insert(sectors.end(), data.begin() + taken, data.begin() + taken + kSectorUserData);
            taken += std::uint32_t(kSectorUserData);
        }
        const auto kind = [&](std::uint32_t lsn) { return isForm2(lsn) ? discgen::SectorKind::Form2 : discgen::SectorKind::Form1; };
        const auto payload = [](std::uint32_t lsn, std::size_t size) { return timgen::randomBytes(size, lsn); };
        return discgen::wrapImage(sectors, GetParam(), kind, payload).raw;
    }
};

TEST_P(LargeEditTest, IsMadeAgainForEachPass)
{
    const Bytes image = timgen::makeTim({2, 1024, 2400, 1, true, 41});
    Bytes data = timgen::quietFiller(6 * 1024 * 1024, 40);
    timgen::place(data, kAt, image);
    const Bytes original = fileOf(data);
    writeFile("disc.bin", original);
    extract("disc.bin");
    ASSERT_EQ(record().size(), 1u);
    const fs::path tim = fs::path("out") / record()[0]["file"].get<std::string>(), png = pngOf(tim);
    const Bytes asTakenOut = readFile(tim), pngTakenOut = readFile(png);

    Bytes edited = asTakenOut;
    for (std::size_t at = 20; at < edited.size(); ++at) edited[at] ^= 0x5A;
    writeFile(tim, edited);
    auto result = putBack({"out"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Bytes expected = data;
    timgen::place(expected, kAt, edited);
    EXPECT_TRUE(readFile("disc.bin") == fileOf(expected)) << "through the TIM file";
    ASSERT_EQ(rastek({"--undo", "disc.bin"}).exitCode, 0);

    writeFile(tim, asTakenOut);
    writePngOf(edited, png);
    const decode::Replacement converted = decode::replacementFromPng(asTakenOut, (dir_ / png).string(), {});
    ASSERT_EQ(converted.error, "");
    result = putBack({"out"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    timgen::place(expected, kAt, converted.bytes);
    EXPECT_TRUE(readFile("disc.bin") == fileOf(expected)) << "through the PNG file";

    writeFile(png, pngTakenOut);
    changedAt(dir_ / png, 3);  // restored after the put-back
    result = putBack({"out"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("back as it was taken out"), std::string::npos) << result.out;
    EXPECT_TRUE(readFile("disc.bin") == original) << "restored";
}

INSTANTIATE_TEST_SUITE_P(Layouts, LargeEditTest, ::testing::Values(SectorLayout::Plain, SectorLayout::Raw2352),
                         [](const auto& layout) { return layout.param == SectorLayout::Plain ? "Plain" : "Raw2352"; });

} // namespace
} // namespace rastek::test
