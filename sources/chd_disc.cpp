/*
 * Opens a CHD as a single disc: it checks the header, reads the track list, loads the hunk map,
 * and hands a BlockedDisc the runs of sectors together with a source that decodes hunks. The
 * pool's workers share one ChdHunks, whose decode() is const and works in the codec and buffer
 * each worker brings. Everything that could send a later read outside the map is refused here,
 * before the disc exists.
 */
#include "chd_disc.hpp"

#include <algorithm>

#include "blocked_disc.hpp"
#include "byte_order.hpp"
#include "cd_codec.hpp"
#include "chd_header.hpp"
#include "chd_map.hpp"
#include "crc16.hpp"
#include "file_reading.hpp"

namespace rastek::sources {
namespace {

// A track of a CHD starts on a multiple of four frames.
constexpr std::uint64_t kTrackAlignment = 4;

// The hunks of one CHD, decoded by the pool's workers.
class ChdHunks final : public BlockSource {
public:
    // The header must have passed parseChdHeader(), which refuses unknown codec tags; otherwise
    // the optional dereferenced here would be empty. `checked` says that the map was a compressed
    // one, whose entries carry a CRC.
    ChdHunks(FileLayer& files, int fd, const ChdHeader& header, std::vector<HunkEntry> entries, bool checked)
        : files_(files), fd_(fd), header_(header), entries_(std::move(entries)), checked_(checked)
    {
        for (std::size_t i = 0; i < 4; ++i) codecs_[i] = *cdCodecOf(header.codecs[i]);
    }

    std::uint64_t blockCount() const override { return entries_.size(); }
    std::size_t blockBytes() const override { return header_.hunkBytes; }
    std::size_t workerBytes() const override
    {
        // One hunk for a worker's stored bytes and one for the copy it keeps, besides the codec's
        // own memory.
        return 2 * std::size_t(header_.hunkBytes) + CdHunkCodec::memoryFor(header_.hunkBytes);
    }
    // The hunk a copy repeats.
    std::uint64_t original(std::uint64_t index) const
    {
        const HunkEntry& entry = entries_[std::size_t(index)];
        // In a copy's entry, offset is the number of another hunk, not a place in the file.
        return entry.kind == HunkEntry::Kind::Copy ? entry.offset : index;
    }
    std::unique_ptr<BlockWorker> makeWorker() const override;
    std::uint64_t fileEnd(std::uint64_t index) const override
    {
        const HunkEntry& entry = entries_[std::size_t(index)];
        // A copy has no bytes of its own in the file. As BlockedDisc keeps the maximum, the 0
        // leaves its progress where it was.
        return entry.kind == HunkEntry::Kind::Copy ? 0 : entry.offset + entry.length;
    }

    // Unreadable means the file did not give the bytes, and it stops a read; Damaged means they
    // came but don't decode or don't match their CRC, and then the disc still delivers the block
    // and counts its sectors.
    BlockState decode(std::uint64_t index, std::span<std::uint8_t> out, CdHunkCodec& codec,
                      std::vector<std::uint8_t>& stored) const
    {
        const HunkEntry& entry = entries_[std::size_t(original(index))];
        if (entry.kind == HunkEntry::Kind::Uncompressed) {
            // An uncompressed map gives no place for a hunk never written: it holds zeros.
            if (!checked_ && entry.offset == 0) {
                std::fill(out.begin(), out.end(), std::uint8_t(0));
                return BlockState::Good;
            }
            // Uncompressed bytes go straight into the output, so `stored` is left alone.
            if (!readExactly(files_, fd_, out.data(), out.size(), entry.offset)) return BlockState::Unreadable;
        } else {
            stored.resize(entry.length);
            if (!readExactly(files_, fd_, stored.data(), stored.size(), entry.offset)) return BlockState::Unreadable;
            // The kind doubles as the index of the codec slot, so the compressed kinds must keep
            // the numbers 0 to 3.
            if (!codec.decode(codecs_[std::size_t(entry.kind)], stored, out)) return BlockState::Damaged;
        }
        // The CRC covers the finished hunk, with subcodes and recomputed sync and parity, so it
        // can be taken only after decoding.
        if (checked_ && crc16(out.data(), out.size()) != entry.crc) return BlockState::Damaged;
        return BlockState::Good;
    }

private:
    FileLayer& files_;
    int fd_;
    ChdHeader header_;
    std::vector<HunkEntry> entries_;
    bool checked_;
    std::array<CdCodec, 4> codecs_{};
};

// Holds what one worker can't share with another: the codec's state, the buffer of stored bytes
// and the last copied hunk. It refers to the ChdHunks, which therefore has to outlive it.
class ChdHunkWorker final : public BlockWorker {
public:
    explicit ChdHunkWorker(const ChdHunks& hunks) : hunks_(hunks) {}
    // A hunk that copies is decoded as its original, and the last original copied is kept: a
    // disc's many copies of one hunk (silence, empty sectors) cost a decode once.
    BlockState decode(std::uint64_t index, std::span<std::uint8_t> out) override
    {
        const std::uint64_t original = hunks_.original(index);
        if (original == index) return hunks_.decode(index, out, codec_, stored_);
        if (copied_ != original) {
            copy_.resize(out.size());
            copiedState_ = hunks_.decode(original, copy_, codec_, stored_);
            // A hunk that could not be read is not remembered, so the next copy of it tries the
            // file again. A damaged one is kept along with its state, which later copies report
            // too.
            copied_ = copiedState_ == BlockState::Unreadable ? UINT64_MAX : original;
        }
        std::copy(copy_.begin(), copy_.end(), out.begin());
        return copiedState_;
    }

private:
    const ChdHunks& hunks_;
    CdHunkCodec codec_;
    std::vector<std::uint8_t> stored_;
    std::vector<std::uint8_t> copy_;
    std::uint64_t copied_ = UINT64_MAX;
    BlockState copiedState_ = BlockState::Good;
};

std::unique_ptr<BlockWorker> ChdHunks::makeWorker() const
{
    // Defined after the class because it needs the complete ChdHunkWorker.
    return std::make_unique<ChdHunkWorker>(*this);
}

// The map of an uncompressed CHD: each hunk's place in hunks, 0 for one never written.
std::variant<std::vector<HunkEntry>, std::string> readRawMap(FileLayer& files, int fd, const ChdHeader& header,
                                                             std::uint64_t hunkCount, std::uint64_t fileSize)
{
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(hunkCount) * 4);
    // Offset and size are compared by subtraction, so a huge offset from the header can't wrap
    // round and pass.
    if (header.mapOffset > fileSize || raw.size() > fileSize - header.mapOffset ||
        !readExactly(files, fd, raw.data(), raw.size(), header.mapOffset))
        return std::string("its map lies beyond the end of the file: the file is cut short");
    std::vector<HunkEntry> entries(static_cast<std::size_t>(hunkCount));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Places are counted in hunks: with hunks of 19,584 bytes, a stored 3 means byte 58,752.
        // No CRC is set, as decode() checks none for such a map.
        entries[i].offset = std::uint64_t(loadBe32(raw.data() + 4 * i)) * header.hunkBytes;
        entries[i].length = header.hunkBytes;
        if (entries[i].offset + header.hunkBytes > fileSize)
            return "hunk " + std::to_string(i) + " lies beyond the end of the file";
    }
    return entries;
}

std::variant<std::vector<HunkEntry>, std::string> readMap(FileLayer& files, int fd, const ChdHeader& header,
                                                          std::uint64_t hunkCount, std::uint64_t fileSize)
{
    if (!header.compressedMap()) return readRawMap(files, fd, header, hunkCount, fileSize);
    std::uint8_t mapHeader[kMapHeaderBytes];
    if (header.mapOffset > fileSize || !readExactly(files, fd, mapHeader, sizeof mapHeader, header.mapOffset))
        return std::string("its map lies beyond the end of the file: the file is cut short");
    // The map header begins with the byte length of the packed map that follows it. The length is
    // held against the file's size before it is used to allocate.
    const std::uint64_t storedBytes = loadBe32(mapHeader);
    if (storedBytes > fileSize - header.mapOffset - kMapHeaderBytes)
        return std::string("its map lies beyond the end of the file: the file is cut short");
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(storedBytes));
    if (!readExactly(files, fd, stored.data(), stored.size(), header.mapOffset + kMapHeaderBytes))
        return std::string("its map can't be read");
    return decodeHunkMap(std::span<const std::uint8_t>(mapHeader), stored, {hunkCount, header.hunkBytes, fileSize});
}

// The decoded disc: each track's frames, where they lie among the CHD's frames.
BlockedDisc::Description describe(const std::vector<ChdTrack>& chdTracks, std::uint64_t fileSize)
{
    // Three positions advance side by side: bytes in the decoded disc, frames in the CHD, and
    // sectors of the decoded disc. Only the CHD's frames include the padding.
    BlockedDisc::Description description{ContainerKind::Chd, "", {}, {}, fileSize};
    std::uint64_t decoded = 0, chdFrame = 0, sector = 0;
    for (const ChdTrack& chdTrack : chdTracks) {
        DiscTrack track;
        track.number = chdTrack.number;
        track.format = chdTrack.format;
        track.begin = decoded;
        track.length = chdTrack.frames * chdTrack.dataBytes;
        track.firstSector = sector;
        description.tracks.push_back(track);
        // The stored size is a whole frame while the decoded size is the track type's, so subcodes
        // and unused bytes are stepped over. Audio is marked for swapping.
        description.runs.push_back({decoded, chdTrack.frames, chdTrack.dataBytes, kCdFrameBytes, chdFrame, sector,
                                    track.format == TrackFormat::Audio});
        decoded += track.length;
        sector += chdTrack.frames;
        // Rounds up to the next multiple of four: after a track of 1,002 frames the next one
        // starts at CHD frame 1,004, but at sector 1,002 of the decoded disc.
        chdFrame += (chdTrack.frames + kTrackAlignment - 1) / kTrackAlignment * kTrackAlignment;
    }
    return description;
}

} // namespace

OpenedContainer openChd(FileLayer& files, int fd, std::uint64_t fileSize, const ContainerOptions& options)
{
    std::uint8_t headerBytes[kChdHeaderBytes] = {};
    // A file shorter than the header is no read error here: the parser gets only the bytes that
    // came and gives the reason itself.
    const ssize_t got = readFully(files, fd, headerBytes, sizeof headerBytes, 0);
    if (got < 0) return refuse("it can't be read");
    auto parsed = parseChdHeader(std::span(headerBytes, std::size_t(got)));
    if (auto* reason = std::get_if<std::string>(&parsed)) return refuse(*reason);
    const ChdHeader header = std::get<ChdHeader>(parsed);

    // Metadata offsets come from the file, so each read is first held against its size.
    const ChdRead read = [&](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
        return offset <= fileSize && count <= fileSize - offset && readExactly(files, fd, buffer, count, offset);
    };
    // Comes before the checks of the hunk size, so that a CHD of a hard disk whose header passed
    // is refused as a hard disk and not for its frames.
    auto listed = readChdTracks(read, header.metadataOffset);
    if (auto* reason = std::get_if<std::string>(&listed)) return refuse(*reason);
    const auto& tracks = std::get<std::vector<ChdTrack>>(listed);

    if (header.hunkBytes > kMaxHunkBytes)
        return refuse("its hunks of " + std::to_string(header.hunkBytes) + " bytes are larger than any CD CHD's");
    // Also rules out a hunk size of zero, by which hunkCount is divided below.
    if (header.unitBytes != kCdFrameBytes || header.hunkBytes == 0 || header.hunkBytes % kCdFrameBytes != 0)
        return refuse("its hunks are not made of CD frames");
    if (header.logicalBytes > kMaxFrames * kCdFrameBytes) return refuse("it is larger than any CD");
    // Rounded up, since the last hunk may be partly used: 20,000 bytes in hunks of 19,584 need 2.
    // The limit on logicalBytes keeps the sum from overflowing.
    const std::uint64_t hunkCount = (header.logicalBytes + header.hunkBytes - 1) / header.hunkBytes;

    BlockedDisc::Description description = describe(tracks, fileSize);
    // There is a last run because readChdTracks() refuses an empty list. The runs ascend, so if
    // this one ends within the hunks, the others do too; without the check a read could index past
    // the map.
    const SectorRun& last = description.runs.back();
    if ((last.firstStored + last.sectors) * kCdFrameBytes > hunkCount * header.hunkBytes)
        return refuse("its track list reaches beyond its hunks");

    auto map = readMap(files, fd, header, hunkCount, fileSize);
    if (auto* reason = std::get_if<std::string>(&map)) return refuse(*reason);
    auto hunks = std::make_unique<ChdHunks>(files, fd, header, std::move(std::get<std::vector<HunkEntry>>(map)),
                                            header.compressedMap());
    OpenedContainer opened;
    opened.discs.push_back(std::make_unique<BlockedDisc>(std::move(description), std::move(hunks), options.threads));
    return opened;
}

} // namespace rastek::sources
