/*
 * Opening runs one pass over the record headers and notes, for each 75,264-byte block of the
 * decoded image, the stored item its first byte comes from. Decoding a block later seeks to that
 * checkpoint and goes on through the records until the block is full, so no block depends on
 * another. The checkpoints stay as they are once built and are shared by the workers; each worker
 * brings its own cursor. The finished index and its layout are handed to a BlockedDisc, which does
 * the reading.
 */
#include "ecm_disc.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "blocked_disc.hpp"
#include "ecm_records.hpp"

namespace rastek::sources {
namespace {

// A block: 32 sectors of the decoded image.
constexpr std::uint32_t kBlockBytes = 32 * 2352;
constexpr std::size_t kCursorBytes = std::size_t(64) << 10;

// Where a block's first decoded byte comes from: the record item that holds it.
struct Checkpoint {
    std::uint64_t itemStart;      // where that item's stored bytes begin in the file
    std::uint64_t itemsLeft;      // items of its record from it on
    // Always 0 for literals, whose items are one byte long; for sectors, less than the item's
    // decoded size.
    std::uint64_t skip;           // decoded bytes of the item before the block begins
    EcmType type;
};

// Shared by the workers through const methods: what changes while decoding lives in the caller's
// cursor and in locals.
class EcmBlocks final : public BlockSource {
public:
    EcmBlocks(FileLayer& files, int fd, std::uint64_t fileSize, std::vector<Checkpoint> checkpoints,
              std::uint64_t decodedSize)
        : files_(files), fd_(fd), fileSize_(fileSize), checkpoints_(std::move(checkpoints)), decodedSize_(decodedSize)
    {
    }

    std::uint64_t blockCount() const override { return checkpoints_.size(); }
    std::size_t blockBytes() const override { return kBlockBytes; }
    // The cursor's buffer, and the two sector arrays that decode() keeps on the stack.
    std::size_t workerBytes() const override { return kCursorBytes + 2 * 2352; }
    std::unique_ptr<BlockWorker> makeWorker() const override;
    std::uint64_t fileEnd(std::uint64_t index) const override
    {
        // An item cut by the block boundary is read for both blocks, so this may fall just before
        // the last bytes that block `index` uses. The last block counts as the whole file.
        return index + 1 < checkpoints_.size() ? checkpoints_[std::size_t(index + 1)].itemStart : fileSize_;
    }

    BlockState decode(std::uint64_t index, std::span<std::uint8_t> out, FileCursor& cursor) const
    {
        const Checkpoint& from = checkpoints_[std::size_t(index)];
        // The last block may be short: of 100,000 decoded bytes, block 1 holds 24,736. The index
        // must be below blockCount(), or the subtraction wraps.
        const std::uint64_t wanted = std::min<std::uint64_t>(kBlockBytes, decodedSize_ - index * kBlockBytes);
        std::fill(out.begin() + std::ptrdiff_t(wanted), out.end(), std::uint8_t(0));
        cursor.seek(from.itemStart);
        // The rest of the record is treated as a record of its own, so the loop handles it just as
        // it does those whose headers it reads.
        EcmRecord record{from.type, from.itemsLeft, from.itemStart};
        std::uint64_t skip = from.skip;
        std::size_t done = 0;
        std::array<std::uint8_t, 2352> stored{}, sector{};
        while (done < wanted) {
            // Once the items run out the cursor stands on the next header, because each item was
            // read to its end. An end mark here is a failure too: the block still lacks bytes the
            // index counted.
            if (record.count == 0) {
                auto next = readEcmRecord(cursor);
                if (!std::holds_alternative<EcmRecord>(next)) return BlockState::Unreadable;
                record = std::get<EcmRecord>(next);
            }
            const auto type = std::size_t(record.type);
            if (record.type == EcmType::Literal) {
                // Literal bytes come straight from the file.
                const auto n = std::size_t(std::min<std::uint64_t>(record.count - skip, wanted - done));
                cursor.seek(cursor.position() + skip);
                if (!cursor.read(out.data() + done, n)) return BlockState::Unreadable;
                done += n;
                record.count -= skip + n;
                skip = 0;
                continue;
            }
            if (!cursor.read(stored.data(), kEcmStoredBytes[type])) return BlockState::Unreadable;
            // With a skip of 512 in a 2,336-byte sector, 1,824 bytes are left to take; at the
            // block's end `wanted - done` may cut the sector shorter still, and the next block
            // rebuilds it for the remainder.
            const auto n = std::size_t(std::min<std::uint64_t>(kEcmDecodedBytes[type] - skip, wanted - done));
            // A whole sector is rebuilt where it goes; one the block cuts, aside.
            if (skip == 0 && n == kEcmDecodedBytes[type]) {
                rebuildEcmSector(record.type, stored.data(), out.data() + done);
            } else {
                // rebuildEcmSector writes the full decoded size, which would run past `out` at the
                // block's end or put the skipped bytes into it.
                rebuildEcmSector(record.type, stored.data(), sector.data());
                std::memcpy(out.data() + done, sector.data() + skip, n);
            }
            done += n;
            skip = 0;
            --record.count;
        }
        return BlockState::Good;
    }

private:
    FileLayer& files_;
    int fd_;
    std::uint64_t fileSize_;
    std::vector<Checkpoint> checkpoints_;
    std::uint64_t decodedSize_;
};

// Keeps one cursor from block to block, so bytes already buffered serve the next block when it
// follows in the file. It refers to the EcmBlocks that made it, which must outlive it.
class EcmWorker final : public BlockWorker {
public:
    EcmWorker(const EcmBlocks& blocks, FileLayer& files, int fd, std::uint64_t fileSize)
        : blocks_(blocks), cursor_(files, fd, fileSize, kCursorBytes)
    {
    }
    BlockState decode(std::uint64_t index, std::span<std::uint8_t> out) override
    {
        return blocks_.decode(index, out, cursor_);
    }

private:
    const EcmBlocks& blocks_;
    FileCursor cursor_;
};

std::unique_ptr<BlockWorker> EcmBlocks::makeWorker() const
{
    return std::make_unique<EcmWorker>(*this, files_, fd_, fileSize_);
}

// Entry i of `checkpoints` belongs to block i: the pass goes forward and adds one for each block
// start.
struct Index {
    std::vector<Checkpoint> checkpoints;
    std::uint64_t decodedSize = 0;
};

// Where the pass over the records asks whether to stop.
constexpr std::uint64_t kInterruptEvery = std::uint64_t(1) << 20;

// A type of its own, so that a stopped pass isn't taken for a refusal with a reason.
struct Interrupted {};

// One pass over the records' headers, stepping over their items, noting a checkpoint wherever a
// block begins. A disc of Mode 2 sectors has records all along it, so the pass reads nearly the
// whole file: it can be interrupted.
std::variant<Index, std::string, Interrupted> indexRecords(FileLayer& files, int fd, std::uint64_t fileSize,
                                                           const std::function<bool()>& interrupted)
{
    FileCursor cursor(files, fd, fileSize, std::size_t(1) << 20);
    cursor.seek(kEcmMagicBytes);
    Index index;
    for (std::uint64_t ask = kInterruptEvery;;) {
        // The cursor's place is what counts, not the number of records: a record that steps over 5
        // MiB leads to one question, and the next comes a megabyte after that place.
        if (interrupted && cursor.position() >= ask) {
            if (interrupted()) return Interrupted{};
            ask = cursor.position() + kInterruptEvery;
        }
        auto next = readEcmRecord(cursor);
        if (auto* reason = std::get_if<std::string>(&next)) return *reason;
        if (std::holds_alternative<std::nullopt_t>(next)) break;
        const EcmRecord record = std::get<EcmRecord>(next);
        const auto type = std::size_t(record.type);
        const std::uint64_t decoded = record.count * kEcmDecodedBytes[type];
        // Rounds up to the first block that begins at or after this record: with 100,000 bytes
        // decoded so far, that is block 2, at 150,528. The strict end test leaves a block that
        // starts right after the record to the next one, so each block gets exactly one
        // checkpoint.
        for (std::uint64_t block = (index.decodedSize + kBlockBytes - 1) / kBlockBytes;
             block * kBlockBytes < index.decodedSize + decoded; ++block) {
            const std::uint64_t inRecord = block * kBlockBytes - index.decodedSize;
            // In a Form 1 record that begins the image, block 1 starts at byte 75,264: item 32,
            // with 512 bytes of it to skip, stored 32 * 2,052 = 65,664 bytes after the record's
            // first.
            const std::uint64_t item = inRecord / kEcmDecodedBytes[type];
            index.checkpoints.push_back({record.dataStart + item * kEcmStoredBytes[type], record.count - item,
                                         inRecord % kEcmDecodedBytes[type], record.type});
        }
        index.decodedSize += decoded;
        // The items are not read. readEcmRecord has checked that they fit in the file, so the seek
        // stays within it.
        cursor.seek(record.dataStart + record.count * kEcmStoredBytes[type]);
    }
    if (index.decodedSize == 0) return std::string("it holds no data");
    return index;
}

} // namespace

OpenedContainer openEcm(FileLayer& files, int fd, std::uint64_t fileSize, const ContainerOptions& options)
{
    auto indexed = indexRecords(files, fd, fileSize, options.interrupted);
    if (auto* reason = std::get_if<std::string>(&indexed)) return refuse(*reason);
    if (std::holds_alternative<Interrupted>(indexed)) {
        OpenedContainer opened;
        opened.interrupted = true;
        return opened;
    }
    // The size is used for the track and the runs before the checkpoints are moved out to the
    // blocks.
    Index& index = std::get<Index>(indexed);
    DiscTrack track{1, TrackFormat::Unknown, 0, index.decodedSize, 0};
    // The decoded image as runs of whole blocks, each block one stored "sector", and the last
    // block's part.
    BlockedDisc::Description description{ContainerKind::Ecm, "", {track}, {}, fileSize};
    // An image of 200,000 bytes gives a run of two whole blocks, then one of 49,472 bytes at
    // 150,528. An exact multiple has no second run, and an image shorter than a block has no
    // first.
    const std::uint64_t whole = index.decodedSize / kBlockBytes;
    const auto rest = std::uint32_t(index.decodedSize % kBlockBytes);
    if (whole > 0) description.runs.push_back({0, whole, kBlockBytes, kBlockBytes, 0, 0, false});
    if (rest > 0) description.runs.push_back({whole * kBlockBytes, 1, rest, kBlockBytes, whole, whole, false});
    auto blocks = std::make_unique<EcmBlocks>(files, fd, fileSize, std::move(index.checkpoints), index.decodedSize);
    OpenedContainer opened;
    opened.discs.push_back(std::make_unique<BlockedDisc>(std::move(description), std::move(blocks), options.threads));
    return opened;
}

} // namespace rastek::sources
