/*
 * Builds a whole PBP in memory: encodePbp lays down the header and the small PARAM.SFO, then
 * appends what image makes of each disc. An image begins as a zeroed area of fixed size whose
 * fields are written in place, and the packed blocks grow behind it, so the offsets in its index
 * count from the end of that area. With several discs a title block goes in front, and its table
 * gives each image's offset from the start of that block. indexEntryAt follows the same offsets
 * back through the finished bytes.
 */
#include "pbp_encoder.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace rastek::pbpgen {
namespace {

constexpr std::size_t kSector = 2352;
constexpr std::size_t kBlock = 16 * kSector;
constexpr std::size_t kHeader = 0x28;
constexpr std::size_t kImageIndex = 0x4000;
// Both the size of the zeroed area and the end of the index: (0x100000 - 0x4000) / 32 leaves room
// for 32,256 entries.
constexpr std::size_t kImageBlocks = 0x100000;
constexpr std::size_t kTitleTable = 0x200;
// The table of offsets runs from 0x200 to here, which is room for 128 discs.
constexpr std::size_t kTitleHeader = 0x400;

void putLe32(Bytes& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

std::uint32_t le32(const Bytes& in, std::size_t at)
{
    return std::uint32_t(in[at]) | std::uint32_t(in[at + 1]) << 8 | std::uint32_t(in[at + 2]) << 16 |
           std::uint32_t(in[at + 3]) << 24;
}

std::uint8_t bcd(unsigned value)
{
    // Two decimal digits in one byte, so the value must be below 100: 74 becomes 0x74.
    return std::uint8_t(value / 10 << 4 | value % 10);
}

void putMsf(Bytes& out, std::size_t at, std::uint32_t sector)
{
    // Addresses on a disc start two seconds in, at 75 frames a second: sector 0 is 00:02:00, and
    // sector 4350 is frame 4500, 01:00:00.
    const std::uint32_t frames = sector + 150;
    out[at] = bcd(frames / 4500);
    out[at + 1] = bcd(frames / 75 % 60);
    out[at + 2] = bcd(frames % 75);
}

Bytes deflateRaw(const std::uint8_t* data, std::size_t size, int level)
{
    z_stream stream{};
    // Negative window bits make zlib write a raw stream, without its header and checksum.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The bound covers the worst case, so a single call with Z_FINISH must reach the end of the
    // stream; any other result is an error.
    Bytes out(deflateBound(&stream, uLong(size)));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One PSISOIMG0000 image.
Bytes image(const PbpDisc& disc, const PbpOptions& options)
{
    // Whatever is not written below reads as zero, the index entries after the last block among
    // them.
    Bytes out(kImageBlocks, 0);
    std::memcpy(out.data(), "PSISOIMG0000", 12);
    // The id as "_SLUS_01234".
    const std::string id = "_" + disc.id.substr(0, 4) + "_" + disc.id.substr(4);
    // No terminator is copied, as the zeros already there end the id. An id of fewer than 4
    // characters makes substr throw.
    std::memcpy(out.data() + 0x400, id.data(), std::min<std::size_t>(id.size(), 16));
    // The table of contents: points A0 (first track), A1 (last), A2 (lead-out), then the tracks.
    const std::size_t toc = 0x800;
    // An entry is 10 bytes: control at 0, point at 2, and times of three bytes at 3 and 7.
    const auto point = [&](std::size_t entry, std::uint8_t control, std::uint8_t which) {
        out[toc + 10 * entry] = control;
        out[toc + 10 * entry + 2] = which;
    };
    const auto trackCount = unsigned(disc.tracks.size());
    point(0, 0x41, 0xA0);
    // In the first two entries byte 7 holds a track number where the others have a minute.
    out[toc + 7] = bcd(1);
    point(1, 0x41, 0xA1);
    out[toc + 17] = bcd(trackCount);
    point(2, 0x41, 0xA2);
    // The lead-out is the sector after the last whole one.
    putMsf(out, toc + 27, std::uint32_t(disc.raw.size() / kSector));
    for (unsigned t = 0; t < trackCount; ++t) {
        // Track numbers are BCD as well: track 10 is 0x10, not 0x0A.
        point(3 + t, disc.tracks[t].data ? 0x41 : 0x01, bcd(t + 1));
        putMsf(out, toc + 10 * (3 + t) + 3, disc.tracks[t].firstSector);
        putMsf(out, toc + 10 * (3 + t) + 7, disc.tracks[t].firstSector);
    }
    std::size_t offset = 0;
    for (std::size_t block = 0; block * kBlock < disc.raw.size(); ++block) {
        Bytes sectors(kBlock, 0);
        const std::size_t from = block * kBlock;
        std::copy(disc.raw.begin() + std::ptrdiff_t(from),
                  disc.raw.begin() + std::ptrdiff_t(std::min(disc.raw.size(), from + kBlock)), sectors.begin());
        // With 3, blocks 0, 3 and 6 are stored. The test for 0 comes first, as a remainder by 0 is
        // undefined.
        const bool stored = options.storedEvery != 0 && block % options.storedEvery == 0;
        Bytes packed = stored ? sectors : deflateRaw(sectors.data(), sectors.size(), options.level);
        // A block that deflating doesn't shrink is stored too, so a length of exactly kBlock in
        // the index marks a stored block and a deflated one is shorter.
        if (packed.size() >= kBlock) packed = sectors;
        const std::size_t entry = kImageIndex + 32 * block;
        // Checked before the write, since an entry past the area would land in the block data
        // already appended.
        if (entry + 32 > kImageBlocks) throw std::invalid_argument("too many blocks for one image");
        putLe32(out, entry, std::uint32_t(offset));
        putLe32(out, entry + 4, std::uint32_t(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
        offset += packed.size();
    }
    return out;
}

} // namespace

Bytes encodePbp(const std::vector<PbpDisc>& discs, const PbpOptions& options)
{
    // PARAM.SFO: the magic and an empty table are enough for a reader of the disc images.
    const Bytes sfo = {0x00, 'P', 'S', 'F', 0x01, 0x01, 0, 0, 0x14, 0, 0, 0, 0x14, 0, 0, 0, 0, 0, 0, 0};
    Bytes out(kHeader, 0);
    // The magic begins with a zero byte, so it is copied by length and not as a string.
    std::memcpy(out.data(), "\0PBP", 4);
    putLe32(out, 4, 0x00010000);
    out.insert(out.end(), sfo.begin(), sfo.end());
    while (out.size() % 16 != 0) out.push_back(0);
    const auto psar = std::uint32_t(out.size());
    // The seven offsets after the first are equal, which leaves the sections between PARAM.SFO and
    // DATA.PSAR empty. Here 40 + 20 bytes are padded to 64, so they are 0x40.
    for (std::size_t i = 0; i < 8; ++i) putLe32(out, 8 + 4 * i, i == 0 ? std::uint32_t(kHeader) : psar);
    if (discs.size() == 1) {
        const Bytes one = image(discs[0], options);
        out.insert(out.end(), one.begin(), one.end());
        return out;
    }
    Bytes title(kTitleHeader, 0);
    std::memcpy(title.data(), "PSTITLEIMG000000", 16);
    std::vector<Bytes> images;
    for (const PbpDisc& disc : discs) images.push_back(image(disc, options));
    // Images must be built first, as each offset needs the sizes before it: after a first image of
    // 0x110000 bytes the second lies at 0x110400.
    std::size_t at = kTitleHeader;
    for (std::size_t i = 0; i < images.size(); ++i) {
        putLe32(title, kTitleTable + 4 * i, std::uint32_t(at));
        at += images[i].size();
    }
    out.insert(out.end(), title.begin(), title.end());
    for (const Bytes& one : images) out.insert(out.end(), one.begin(), one.end());
    return out;
}

std::size_t indexEntryAt(const Bytes& pbp, std::size_t disc, std::size_t block)
{
    const std::size_t psar = le32(pbp, 0x24);
    std::size_t imageAt = psar;
    // Without a title block `disc` has no effect. Block 2 of a single disc has its entry at 0x40 +
    // 0x4000 + 64 = 0x4080.
    if (std::memcmp(pbp.data() + psar, "PSTITLEIMG000000", 16) == 0) imageAt = psar + le32(pbp, psar + kTitleTable + 4 * disc);
    return imageAt + kImageIndex + 32 * block;
}

} // namespace rastek::pbpgen
