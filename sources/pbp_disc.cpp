/*
 * Finds the disc images in a PBP, reads each one's table of contents and block index, and makes a
 * disc of each. PbpReader parses and checks the offsets and lengths; describe() turns the tracks
 * and the block count into a layout; PbpBlocks then decodes any block straight from its checked
 * place in the file. A disc that can't be read refuses the whole file, so a list of discs is given
 * complete or not at all.
 */
#include "pbp_disc.hpp"

#include <algorithm>
#include <cstring>
#include <variant>

#include "blocked_disc.hpp"
#include "byte_order.hpp"
#include "codecs.hpp"
#include "file_reading.hpp"

namespace rastek::sources {
namespace {

constexpr std::uint64_t kPsarOffsetAt = 0x24;
constexpr std::uint64_t kDiscTableAt = 0x200;  // in PSTITLEIMG: the discs' offsets
constexpr std::size_t kMaxDiscs = 5;
// This and the offsets below count from the start of a disc image, not of the file.
constexpr std::uint64_t kDiscIdAt = 0x400;
constexpr std::uint64_t kTocAt = 0x800;
// The index fills the space up to the blocks: 0xFC000 bytes, room for 32,256 entries of 32 bytes.
constexpr std::uint64_t kIndexAt = 0x4000;
constexpr std::uint64_t kBlocksAt = 0x100000;
constexpr std::size_t kIndexEntryBytes = 32;
constexpr std::uint32_t kSectorBytes = 2352;
constexpr std::uint32_t kBlockBytes = 16 * kSectorBytes;  // 0x9300
constexpr std::size_t kTocEntryBytes = 10;
constexpr unsigned kFramesBeforeFirstTrack = 150;  // the two seconds before a disc's first track

// readIndex lets in only lengths from 1 to kBlockBytes, lying within the file.
struct StoredBlock {
    std::uint64_t offset;  // in the file
    std::uint32_t length;
};

// 0x59 gives 59. The digits aren't checked: 0xA0 gives 100, which is past the track numbers
// readToc looks for.
unsigned fromBcd(std::uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0F);
}

// Shared by the workers and unchanged after construction; the inflater and the buffer for stored
// bytes come from the worker that calls.
class PbpBlocks final : public BlockSource {
public:
    PbpBlocks(FileLayer& files, int fd, std::vector<StoredBlock> blocks)
        : files_(files), fd_(fd), blocks_(std::move(blocks))
    {
    }

    std::uint64_t blockCount() const override { return blocks_.size(); }
    std::size_t blockBytes() const override { return kBlockBytes; }
    std::size_t workerBytes() const override { return kBlockBytes + (std::size_t(64) << 10); }
    std::unique_ptr<BlockWorker> makeWorker() const override;
    std::uint64_t fileEnd(std::uint64_t index) const override
    {
        // readIndex takes blocks only in file order and without overlap, so this grows with the
        // index.
        return blocks_[std::size_t(index)].offset + blocks_[std::size_t(index)].length;
    }

    BlockState decode(std::uint64_t index, std::span<std::uint8_t> out, Inflater& inflater,
                      std::vector<std::uint8_t>& stored) const
    {
        const StoredBlock& block = blocks_[std::size_t(index)];
        // A block stored at its full size is not compressed: it is read straight into `out`, which
        // must be one block long.
        if (block.length == kBlockBytes)
            return readExactly(files_, fd_, out.data(), out.size(), block.offset) ? BlockState::Good : BlockState::Unreadable;
        // The worker's buffer keeps its capacity, so later blocks seldom allocate.
        stored.resize(block.length);
        if (!readExactly(files_, fd_, stored.data(), stored.size(), block.offset)) return BlockState::Unreadable;
        const auto produced = inflater.inflate(stored, out);
        // `out` may be partly written here; DecodePool's decodeInto is what promises zeros for a
        // block that isn't Good.
        if (!produced) return BlockState::Damaged;
        // A stream that ends early but well still gives a Good block, its remainder zero.
        std::fill(out.begin() + std::ptrdiff_t(*produced), out.end(), std::uint8_t(0));
        return BlockState::Good;
    }

private:
    FileLayer& files_;
    int fd_;
    std::vector<StoredBlock> blocks_;
};

// Holds the state that decoding changes, so each thread needs a worker of its own. The PbpBlocks
// it refers to must outlive it.
class PbpWorker final : public BlockWorker {
public:
    explicit PbpWorker(const PbpBlocks& blocks) : blocks_(blocks) {}
    BlockState decode(std::uint64_t index, std::span<std::uint8_t> out) override
    {
        return blocks_.decode(index, out, inflater_, stored_);
    }

private:
    const PbpBlocks& blocks_;
    Inflater inflater_;
    std::vector<std::uint8_t> stored_;
};

std::unique_ptr<BlockWorker> PbpBlocks::makeWorker() const
{
    return std::make_unique<PbpWorker>(*this);
}

// One disc image of the PSAR.
struct DiscImage {
    std::string id;                    // "SLUS01234"
    std::vector<DiscTrack> tracks;     // from its table of contents
    // Still counts the 150 frames before the first track, unlike the tracks' `firstSector`;
    // describe() takes them off.
    std::uint64_t leadOutSector = 0;   // where the disc ends, by its table of contents
    std::vector<StoredBlock> blocks;
};

// Each read goes through read(), which checks it against the file's size, so offsets taken from
// the file can be used before they are known to be good.
class PbpReader {
public:
    PbpReader(FileLayer& files, int fd, std::uint64_t fileSize) : files_(files), fd_(fd), fileSize_(fileSize) {}

    bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const
    {
        // Comparing with what is left after `offset` avoids a sum that could overflow.
        return offset <= fileSize_ && count <= fileSize_ - offset && readExactly(files_, fd_, buffer, count, offset);
    }

    // The offsets of the PSAR's disc images, or why there are none.
    std::variant<std::vector<std::uint64_t>, std::string> discOffsets() const
    {
        std::uint8_t header[0x28];
        if (!read(0, header, sizeof header)) return std::string("its header is cut short");
        const std::uint64_t psar = loadLe32(header + kPsarOffsetAt);
        std::uint8_t magic[16];
        if (!read(psar, magic, sizeof magic)) return std::string("it holds no disc image (DATA.PSAR lies beyond its end)");
        // A single disc's image begins at the PSAR itself, so no list is needed.
        if (std::memcmp(magic, "PSISOIMG0000", 12) == 0) return std::vector<std::uint64_t>{psar};
        if (std::memcmp(magic, "NPUMDIMG", 8) == 0) return std::string("it holds a PSP game, not a PlayStation disc");
        if (std::memcmp(magic, "PSTITLEIMG000000", 16) != 0)
            return std::string("it holds no PlayStation disc image");
        std::uint8_t table[4 * kMaxDiscs];
        if (!read(psar + kDiscTableAt, table, sizeof table)) return std::string("its list of discs is cut short");
        std::vector<std::uint64_t> discs;
        // Offsets count from the PSAR, and the first zero ends the list: entries of A, B, 0 give
        // two discs, whatever follows.
        for (std::size_t i = 0; i < kMaxDiscs && loadLe32(table + 4 * i) != 0; ++i)
            discs.push_back(psar + loadLe32(table + 4 * i));
        if (discs.empty()) return std::string("its list of discs is empty");
        return discs;
    }

    std::variant<DiscImage, std::string> disc(std::uint64_t base) const
    {
        DiscImage image;
        std::uint8_t magic[12], id[11];
        // Checked for a single disc again, but needed for those of a list, whose offsets may point
        // elsewhere.
        if (!read(base, magic, sizeof magic) || std::memcmp(magic, "PSISOIMG0000", 12) != 0)
            return std::string("a disc it lists is not there");
        // The id only serves the title, so failing to read it leaves it empty and refuses nothing.
        if (read(base + kDiscIdAt, id, sizeof id)) image.id = idText(id);
        if (auto reason = readToc(base, image)) return *reason;
        if (auto reason = readIndex(base, image)) return *reason;
        return image;
    }

private:
    static std::string idText(const std::uint8_t* id)
    {
        std::string text;
        // Leaves out places 0 and 5, the separators: "_SLUS_01234" becomes "SLUS01234". Bytes that
        // can't be printed are dropped.
        for (std::size_t i : {1, 2, 3, 4, 6, 7, 8, 9, 10})
            if (id[i] >= 0x20 && id[i] < 0x7F) text += char(id[i]);
        return text;
    }

    // The table of contents: the first and last track (points A0, A1), the lead-out (A2), then a
    // record a track. In an encrypted image none of it reads.
    std::optional<std::string> readToc(std::uint64_t base, DiscImage& image) const
    {
        // Each ten-byte record has its point in byte 2, hence places 2, 12 and 22 for the first
        // three.
        std::uint8_t points[3 * kTocEntryBytes];
        if (!read(base + kTocAt, points, sizeof points) || points[2] != 0xA0 || points[12] != 0xA1 ||
            points[22] != 0xA2)
            return std::string("it is encrypted (as a store sells it), so its disc can't be read; "
                               "a PBP made from a disc can");
        const unsigned first = fromBcd(points[7]), last = fromBcd(points[17]);
        // Minutes, seconds and frames at 75 a second: 02:10:05 is 130 * 75 + 5 = 9,755.
        image.leadOutSector = (fromBcd(points[27]) * 60 + fromBcd(points[28])) * 75 + fromBcd(points[29]);
        for (unsigned number = first; number <= last && number <= 99; ++number) {
            std::uint8_t entry[kTocEntryBytes];
            // The tracks' records follow the three points: with a first track of 1, track 2 is
            // record 4, 40 bytes in.
            const std::uint64_t at = base + kTocAt + (3 + number - first) * kTocEntryBytes;
            // A missing or unexpected record ends the list without a refusal: the tracks found so
            // far stay, and describe() copes with none.
            if (!read(at, entry, sizeof entry) || fromBcd(entry[2]) != number) break;
            const std::uint64_t start = (fromBcd(entry[3]) * 60 + fromBcd(entry[4])) * 75 + fromBcd(entry[5]);
            DiscTrack track;
            track.number = number;
            track.format = entry[0] & 0x40 ? TrackFormat::Mode2Raw : TrackFormat::Audio;
            // A start of 00:02:00 is frame 150, thus sector 0; an earlier one is held at 0 so that
            // the subtraction can't wrap. The length is left for describe(), which knows the next
            // track's start.
            track.firstSector = start >= kFramesBeforeFirstTrack ? start - kFramesBeforeFirstTrack : 0;
            track.begin = track.firstSector * kSectorBytes;
            image.tracks.push_back(track);
        }
        return std::nullopt;
    }

    std::optional<std::string> readIndex(std::uint64_t base, DiscImage& image) const
    {
        std::vector<std::uint8_t> index(kBlocksAt - kIndexAt);
        if (!read(base + kIndexAt, index.data(), index.size())) return std::string("its block index is cut short");
        const std::uint64_t blocksStart = base + kBlocksAt;
        // Relative to `blocksStart`, as the entries' offsets are. Gaps between blocks are allowed,
        // overlaps are not.
        std::uint64_t previousEnd = 0;
        for (std::size_t at = 0; at + kIndexEntryBytes <= index.size(); at += kIndexEntryBytes) {
            const std::uint64_t offset = loadLe32(index.data() + at);
            const std::uint32_t length = loadLe32(index.data() + at + 4);
            // The first entry of no length ends the index; without one, it runs to the end of its
            // area.
            if (length == 0) break;
            const std::string which = "block " + std::to_string(image.blocks.size());
            if (length > kBlockBytes) return which + " is stored in more bytes than it holds";
            if (offset < previousEnd) return which + " overlaps the one before it";
            if (blocksStart + offset + length > fileSize_) return which + " lies beyond the end of the file";
            image.blocks.push_back({blocksStart + offset, length});
            previousEnd = offset + length;
        }
        if (image.blocks.empty()) return std::string("its block index is empty");
        return std::nullopt;
    }

    FileLayer& files_;
    int fd_;
    std::uint64_t fileSize_;
};

// The tracks' lengths, up to the disc's end: the lead-out where it falls in the last block, the
// blocks' end otherwise (a converter pads the last block with zeros).
BlockedDisc::Description describe(DiscImage& image, std::uint64_t fileSize, std::string title)
{
    const std::uint64_t blocksEnd = image.blocks.size() * std::uint64_t(kBlockBytes);
    std::uint64_t end = blocksEnd;
    if (image.leadOutSector > kFramesBeforeFirstTrack) {
        const std::uint64_t leadOut = (image.leadOutSector - kFramesBeforeFirstTrack) * kSectorBytes;
        // With ten blocks, 160 sectors, a lead-out at sectors 145 to 160 is taken; at 144 or
        // before, the last block would hold nothing of the disc, so the blocks' end stands.
        if (leadOut <= blocksEnd && leadOut + kBlockBytes > blocksEnd) end = leadOut;
    }
    std::vector<DiscTrack> tracks;
    // The first track kept must begin at 0 and each later one after the last kept. Duplicates,
    // tracks out of order and those past the end are dropped, so no length below comes out
    // negative.
    for (const DiscTrack& track : image.tracks)
        if (track.begin < end && (tracks.empty() ? track.begin == 0 : track.begin > tracks.back().begin))
            tracks.push_back(track);
    // Without a usable track the whole disc is one Mode 2 track; the loop below sets its length.
    if (tracks.empty()) tracks.push_back({1, TrackFormat::Mode2Raw, 0, 0, 0});
    // Each track runs to the next one's start and the last to the end, so together they cover the
    // disc without gaps.
    for (std::size_t i = 0; i < tracks.size(); ++i)
        tracks[i].length = (i + 1 < tracks.size() ? tracks[i + 1].begin : end) - tracks[i].begin;
    BlockedDisc::Description description{ContainerKind::Pbp, std::move(title), std::move(tracks), {}, fileSize};
    // Both possible ends are whole sectors, so the division loses nothing. The unit here is the
    // sector, though a block holds 16 of them.
    description.runs.push_back({0, end / kSectorBytes, kSectorBytes, kSectorBytes, 0, 0, false});
    return description;
}

} // namespace

OpenedContainer openPbp(FileLayer& files, int fd, std::uint64_t fileSize, const ContainerOptions& options)
{
    const PbpReader reader(files, fd, fileSize);
    auto offsets = reader.discOffsets();
    if (auto* reason = std::get_if<std::string>(&offsets)) return refuse(*reason);
    const auto& bases = std::get<std::vector<std::uint64_t>>(offsets);
    OpenedContainer opened;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        auto image = reader.disc(bases[i]);
        if (auto* reason = std::get_if<std::string>(&image)) {
            const std::string which = bases.size() > 1 ? "disc " + std::to_string(i + 1) + ": " : "";
            // Returns at once: the discs already opened are dropped with `opened`.
            return refuse(which + *reason);
        }
        DiscImage& disc = std::get<DiscImage>(image);
        std::string title;
        if (bases.size() > 1) title = "disc " + std::to_string(i + 1) + (disc.id.empty() ? "" : " (" + disc.id + ")");
        // Must come before the blocks are moved out below, since the disc's end is worked out from
        // their number.
        auto description = describe(disc, fileSize, std::move(title));
        auto blocks = std::make_unique<PbpBlocks>(files, fd, std::move(disc.blocks));
        opened.discs.push_back(std::make_unique<BlockedDisc>(std::move(description), std::move(blocks), options.threads));
    }
    return opened;
}

} // namespace rastek::sources
