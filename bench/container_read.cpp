// Times decoding a compressed disc image whole, as the search would read it (1 MiB at a time from
// the start), with a given number of threads, and prints the seconds, the decoded bytes and the
// growth of the process's resident memory meanwhile. With --bare it times instead what the same
// decompression costs alone: the codec libraries called directly over the same hunks or blocks
// (zlib, liblzma, libFLAC, libzstd), or for ECM the sectors rebuilt in one pass, on one thread.
//
//   container-read FILE THREADS
//   container-read --bare FILE

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sources/data_source.hpp"
#include "sources/byte_order.hpp"
#include "sources/cd_codec.hpp"
#include "sources/chd_header.hpp"
#include "sources/chd_map.hpp"
#include "sources/codecs.hpp"
#include "sources/ecm_records.hpp"
#include "sources/open_container.hpp"

namespace {

using namespace rastek;
using namespace rastek::sources;

// Finds the line of /proc/self/status that begins with `field` and converts what follows.
// std::stol skips the blanks before the number and stops at the unit after it, so `field` must
// include the colon, as in "VmRSS:". Without such a line the result is 0.
long residentKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// The vector is cut down to what was really read, so a range that runs past the end of the file
// gives a shorter one, and a failed read, whose negative result is raised to 0, an empty one.
std::vector<std::uint8_t> bytesAt(FileLayer& files, int fd, std::uint64_t offset, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    bytes.resize(std::size_t(std::max<ssize_t>(0, rastek::readFully(files, fd, bytes.data(), count, offset))));
    return bytes;
}

// The codecs alone over every hunk of a CHD: the sectors' and subcodes' streams decoded, nothing
// rebuilt or checked.
std::uint64_t bareChd(FileLayer& files, int fd, std::uint64_t size)
{
    // std::get throws std::bad_variant_access when the parse gave anything but a header; the hunk
    // map below is taken in the same way.
    const ChdHeader header = std::get<ChdHeader>(parseChdHeader(bytesAt(files, fd, 0, kChdHeaderBytes)));
    const auto mapHeader = bytesAt(files, fd, header.mapOffset, kMapHeaderBytes);
    const auto stored = bytesAt(files, fd, header.mapOffset + kMapHeaderBytes, loadBe32(mapHeader.data()));
    // Rounded up, so that a last hunk only partly filled counts: 50000 bytes in hunks of 19584
    // make 3.
    const std::uint64_t hunks = (header.logicalBytes + header.hunkBytes - 1) / header.hunkBytes;
    const auto entries = std::get<std::vector<HunkEntry>>(decodeHunkMap(mapHeader, stored, {hunks, header.hunkBytes, size}));
    const std::size_t frames = header.hunkBytes / kCdFrameBytes;
    std::vector<std::uint8_t> sectors(frames * kCdSectorBytes), subcodes(frames * kCdSubcodeBytes), in;
    Inflater inflater;
    LzmaDecoder lzma;
    ZstdDecoder zstd;
    FlacDecoder flac;
    std::uint64_t decoded = 0;
    for (const HunkEntry& entry : entries) {
        // These kinds must be passed over before the lookup below, which uses the kind as an index
        // into the header's codecs. They are also left out of the decoded total.
        if (entry.kind == HunkEntry::Kind::Copy || entry.kind == HunkEntry::Kind::Uncompressed) continue;
        in = bytesAt(files, fd, entry.offset, entry.length);
        const CdCodec codec = *cdCodecOf(header.codecs[std::size_t(entry.kind)]);
        if (codec == CdCodec::Flac) {
            // The block size in samples, a stereo 16-bit sample being 4 bytes. It is halved until
            // it is at most kCdSectorBytes: 8 frames give twice that number, halved once; 9 frames
            // give 2.25 times, halved twice.
            std::size_t block = sectors.size() / 4;
            while (block > kCdSectorBytes) block /= 2;
            const auto used = flac.decode(in, sectors, unsigned(block));
            // The subcodes' deflate stream begins where the FLAC data ended, so it can be found
            // only when decoding told how much input it used.
            if (used) inflater.inflate(std::span(in).subspan(*used), subcodes);
        } else {
            // Ahead of the streams stand a map of one bit for each frame and the big-endian length
            // of the sector stream. With 8 frames and a hunk below 65536 bytes that is 1 + 2
            // bytes, so the sectors start at byte 3; the subcodes take all that is left after
            // them.
            const std::size_t mapBytes = (frames + 7) / 8, lengthBytes = header.hunkBytes < 65536 ? 2 : 3;
            const auto base = std::size_t(loadBigEndian(in.data() + mapBytes, lengthBytes));
            const auto baseIn = std::span(in).subspan(mapBytes + lengthBytes, base);
            const auto subIn = std::span(in).subspan(mapBytes + lengthBytes + base);
            // LZMA serves the sectors alone, with deflate for the subcodes, while Zstandard packs
            // both. The comma keeps both calls under the one condition.
            if (codec == CdCodec::Lzma) lzma.decodeExactly(baseIn, sectors), inflater.inflate(subIn, subcodes);
            if (codec == CdCodec::Deflate) inflater.inflate(baseIn, sectors), inflater.inflate(subIn, subcodes);
            if (codec == CdCodec::Zstd) zstd.decodeExactly(baseIn, sectors), zstd.decodeExactly(subIn, subcodes);
        }
        decoded += header.hunkBytes;
    }
    return decoded;
}

// zlib alone over every block of a PBP's first disc.
std::uint64_t barePbp(FileLayer& files, int fd)
{
    const auto header = bytesAt(files, fd, 0, 0x28);
    const std::uint64_t psar = loadLe32(header.data() + 0x24);
    // The index fills the space up to the first block at psar + 0x100000: 0xFC000 bytes, or 32256
    // entries of 32.
    const auto index = bytesAt(files, fd, psar + 0x4000, 0x100000 - 0x4000);
    std::vector<std::uint8_t> out(0x9300);
    Inflater inflater;
    std::uint64_t decoded = 0;
    // An entry starts with the block's offset and its stored length; a length of 0 ends the list.
    for (std::size_t at = 0; at + 32 <= index.size() && loadLe32(index.data() + at + 4) != 0; at += 32) {
        const auto in = bytesAt(files, fd, psar + 0x100000 + loadLe32(index.data() + at), loadLe32(index.data() + at + 4));
        // A block stored at its full size of 0x9300 bytes is not compressed, so zlib has no work
        // on it, yet it counts as decoded.
        if (in.size() != out.size()) inflater.inflate(in, out);
        decoded += out.size();
    }
    return decoded;
}

// The records of an ECM file read in one pass and their sectors rebuilt.
std::uint64_t bareEcm(FileLayer& files, int fd, std::uint64_t size)
{
    FileCursor cursor(files, fd, size, std::size_t(1) << 20);
    cursor.seek(kEcmMagicBytes);
    std::uint8_t stored[2352], sector[2352];
    std::vector<std::uint8_t> literal;
    std::uint64_t decoded = 0;
    for (;;) {
        auto next = readEcmRecord(cursor);
        if (!std::holds_alternative<EcmRecord>(next)) break;
        const EcmRecord record = std::get<EcmRecord>(next);
        // The count of a literal record is in bytes, that of the other types in sectors, each
        // adding its type's decoded size.
        if (record.type == EcmType::Literal) {
            literal.resize(std::size_t(record.count));
            cursor.read(literal.data(), literal.size());
            decoded += record.count;
            continue;
        }
        for (std::uint64_t i = 0; i < record.count; ++i) {
            cursor.read(stored, kEcmStoredBytes[std::size_t(record.type)]);
            rebuildEcmSector(record.type, stored, sector);
            decoded += kEcmDecodedBytes[std::size_t(record.type)];
        }
    }
    return decoded;
}

} // namespace

int main(int argc, char** argv)
{
    const bool bare = argc == 3 && std::strcmp(argv[1], "--bare") == 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: container-read FILE THREADS | container-read --bare FILE\n");
        return 2;
    }
    const char* path = bare ? argv[2] : argv[1];
    FileLayer& files = posixFileLayer();
    const int fd = files.openForReading(path);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    const auto size = std::uint64_t(files.sizeOf(fd));
    const auto head = bytesAt(files, fd, 0, kContainerMagicBytes);
    const auto kind = recognizeContainer(head);
    if (!kind) {
        std::fprintf(stderr, "%s: no container\n", path);
        return 1;
    }
    // Taken before the container is opened, so that the memory for its tables and buffers shows in
    // the growth.
    const long before = residentKiB("VmRSS:");
    // The clock covers reading the headers and maps too, in both modes.
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t decoded = 0;
    if (bare) {
        decoded = *kind == ContainerKind::Chd ? bareChd(files, fd, size)
                  : *kind == ContainerKind::Pbp ? barePbp(files, fd)
                                                : bareEcm(files, fd, size);
    } else {
        OpenedContainer opened = openContainer(files, fd, size, *kind, {unsigned(std::stoul(argv[2]))});
        if (opened.discs.empty()) {
            std::fprintf(stderr, "%s: %s\n", path, opened.refusal.c_str());
            return 1;
        }
        std::vector<std::uint8_t> block(std::size_t(1) << 20);
        for (auto& disc : opened.discs) {
            // Each disc is read from its own offset 0. A short read continues where it stopped; 0
            // or an error ends the disc.
            for (std::uint64_t at = 0;;) {
                const ssize_t got = disc->read(block.data(), block.size(), at);
                if (got <= 0) break;
                at += std::uint64_t(got);
                decoded += std::uint64_t(got);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The growth is the process's peak (VmHWM) less the resident size before the start, so memory
    // already released again still counts.
    std::printf("%s\t%s\t%.3f s\t%.1f MiB decoded\tpeak resident +%.1f MiB\n", path, bare ? "bare" : argv[2], seconds,
                double(decoded) / 1048576.0, double(residentKiB("VmHWM:") - before) / 1024.0);
    files.close(fd);
    return 0;
}
