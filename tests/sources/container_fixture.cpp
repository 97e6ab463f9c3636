/*
 * Builds small discs in memory, writes them out as a .bin and cue sheet, has chdman pack and
 * unpack them, and opens the resulting container for reading. A FixtureDisc is a list of tracks,
 * from which bin() and cue() derive two views that have to agree: the cue's times count the
 * sectors of the tracks in the order bin() joins them. An OpenedFile owns the descriptor its discs
 * were opened with, and readAll() drains one such disc into memory.
 */
#include "container_fixture.hpp"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "platform/file_layer.hpp"
#include "tests/cli/process_runner.hpp"
#include "sources/open_container.hpp"
#include "tools/discgen/raw_sector.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::test {

const Chdman kDebianChdman{"chdman 0.251", "/usr/bin/chdman", "Debian's mame-tools"};
const Chdman kNpmChdman{"chdman 0.289", RASTEK_NPM_CHDMAN, "the npm package chdman (scripts/install-deps.sh)"};

// Looks only at whether the path exists, not at the version or whether the file can be run.
std::string missingTool(const Chdman& tool)
{
    if (std::filesystem::exists(tool.path)) return {};
    return std::string(tool.name) + " is not installed at " + tool.path + ": it comes with " + tool.installedBy;
}

std::string makeAndExtractChd(const Chdman& tool, const std::filesystem::path& directory, const std::string& cue,
                              const std::string& chd, const std::string& codecs, const std::string& hunkBytes)
{
    // With -f chdman overwrites what is there, so a second call in the same directory replaces the
    // CHD, out.cue and out.bin.
    std::vector<std::string> create = {"createcd", "-f", "-i", cue, "-o", chd};
    if (!codecs.empty()) create.insert(create.end(), {"-c", codecs});
    if (!hunkBytes.empty()) create.insert(create.end(), {"-hs", hunkBytes});
    const ProcessResult made = runProcess(tool.path, create, directory.string());
    if (made.exitCode != 0) return "chdman createcd failed: " + made.out + made.err;
    const ProcessResult extracted =
        runProcess(tool.path, {"extractcd", "-f", "-i", chd, "-o", "out.cue", "-ob", "out.bin"}, directory.string());
    if (extracted.exitCode != 0) return "chdman extractcd failed: " + extracted.out + extracted.err;
    return {};
}

Bytes FixtureDisc::bin() const
{
    Bytes all;
    for (const FixtureTrack& track : tracks) all.insert(all.end(), track.bytes.begin(), track.bytes.end());
    return all;
}

std::string FixtureDisc::cue(const std::string& binName) const
{
    std::ostringstream text;
    text << "FILE \"" << binName << "\" BINARY\n";
    std::uint64_t sector = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Every type but MODE1/2048 counts as 2,352 bytes a sector, audio included; another sector
        // size needs its own case here, or the later tracks' times go wrong.
        const unsigned size = tracks[i].cueType == "MODE1/2048" ? 2048 : 2352;
        char line[64];
        // The time is minutes, seconds and frames at 75 frames a second, 4,500 a minute: sector
        // 4650 gives 01:02:00.
        std::snprintf(line, sizeof line, "  TRACK %02zu %s\n    INDEX 01 %02u:%02u:%02u\n", i + 1,
                      tracks[i].cueType.c_str(), unsigned(sector / 4500), unsigned(sector / 75 % 60),
                      unsigned(sector % 75));
        text << line;
        sector += tracks[i].bytes.size() / size;
    }
    return text.str();
}

FixtureDisc mixedDisc()
{
    const TestDisc disc;
    Bytes audio;
    for (std::uint32_t i = 0; i < 151; ++i)
        discgen::appendSector(audio, SectorLayout::Raw2352, discgen::SectorKind::Audio, i,
                              timgen::randomBytes(discgen::kRawSector, 500 + i));
    return {{{"MODE2/2352", disc.raw(SectorLayout::Raw2352).raw},
             {"AUDIO", audio},
             {"MODE1/2352", disc.raw(SectorLayout::Raw2352, true).raw}}};
}

FixtureDisc cookedDisc()
{
    return {{{"MODE1/2048", TestDisc().isoImage()}}};
}

Bytes readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("can't read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeWhole(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("can't write " + path.string());
}

OpenedFile::OpenedFile(const std::filesystem::path& path, unsigned threads)
{
    FileLayer& files = posixFileLayer();
    fd_ = files.openForReading(path.c_str());
    if (fd_ < 0) throw std::runtime_error("can't open " + path.string());
    const auto size = std::uint64_t(files.sizeOf(fd_));
    std::uint8_t head[sources::kContainerMagicBytes] = {};
    const ssize_t got = files.readAt(fd_, head, sizeof head, 0);
    // A failed read gives a negative count, taken here as no bytes at all, and a short file shows
    // only the bytes it has.
    const auto kind = sources::recognizeContainer(std::span(head, std::size_t(std::max<ssize_t>(got, 0))));
    if (!kind) {
        // The descriptor stays open after a refusal; the destructor closes it.
        opened_.refusal = "not a container";
        return;
    }
    opened_ = sources::openContainer(files, fd_, size, *kind, {threads});
}

OpenedFile::~OpenedFile()
{
    // Members are destroyed only after this body has run, so the discs are dropped by hand before
    // the descriptor they were opened with is closed.
    opened_.discs.clear();
    if (fd_ >= 0) posixFileLayer().close(fd_);
}

Bytes readAll(sources::DiscContainer& disc, std::size_t chunk)
{
    Bytes all(std::size_t(disc.decodedSize()));
    for (std::size_t at = 0; at < all.size();) {
        // A read may give less than asked, and the next goes on from there: 2,500,000 bytes in
        // full pieces of 1,048,576 end with one of 402,848. Zero counts as a failure, as the loop
        // would otherwise never end.
        const ssize_t got = disc.read(all.data() + at, std::min(chunk, all.size() - at), at);
        if (got <= 0) throw std::runtime_error("read failed at " + std::to_string(at));
        at += std::size_t(got);
    }
    return all;
}

} // namespace rastek::test
