#pragma once

#include <memory>
#include <optional>

#include "decode_pool.hpp"
#include "disc_container.hpp"

namespace rastek::sources {

// A run of the decoded disc's sectors that lie one after the other in the container's blocks,
// each block holding whole sectors.
struct SectorRun {
    std::uint64_t begin = 0;        // in the decoded disc
    std::uint64_t sectors = 0;
    std::uint32_t decodedBytes = 0; // a sector's bytes in the decoded disc: the first of its stored ones
    std::uint32_t storedBytes = 0;  // a sector's bytes in the blocks
    std::uint64_t firstStored = 0;  // the number of its first sector among the blocks'
    std::uint64_t firstSector = 0;  // the number of its first sector among the decoded disc's
    bool swapPairs = false;         // 16-bit samples stored with their bytes swapped
};

// A container whose decoded disc is made of its blocks: every read takes the blocks it needs from
// a decode pool, in order, and notes which were damaged.
class BlockedDisc final : public DiscContainer {
public:
    struct Description {
        ContainerKind kind;
        std::string title;
        std::vector<DiscTrack> tracks;
        std::vector<SectorRun> runs;  // in order, together the whole decoded disc
        std::uint64_t fileSize;
    };

    BlockedDisc(Description description, std::unique_ptr<BlockSource> source, unsigned threads);
    ~BlockedDisc() override;

    ContainerKind kind() const override { return description_.kind; }
    const std::string& title() const override { return description_.title; }
    const std::vector<DiscTrack>& tracks() const override { return description_.tracks; }
    std::uint64_t decodedSize() const override { return decodedSize_; }
    ssize_t read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset) override;
    DamagedSectors damageIn(std::uint64_t begin, std::uint64_t end) override;
    std::uint64_t fileDone() const override { return fileDone_; }
    std::uint64_t fileSize() const override { return description_.fileSize; }

    // Reads larger than this go through the blocks in order, decoding ahead; smaller ones out of
    // the reading's way (a record far ahead) take only the blocks they need.
    static constexpr std::size_t kStreamingRead = 64 * 1024;

private:
    const SectorRun* runHolding(std::uint64_t offset) const;
    std::optional<DecodePool::Block> blockFor(std::uint64_t block, bool streaming);

    Description description_;
    std::uint64_t decodedSize_ = 0;
    std::unique_ptr<BlockSource> source_;
    std::unique_ptr<DecodePool> pool_;
    std::vector<bool> damaged_;  // by block: known damaged
    std::vector<bool> taken_;    // by block: decoded for a read, so its damage is known
    std::uint64_t fileDone_ = 0;
    std::uint64_t streamed_ = UINT64_MAX;  // the block the reading took last
};

} // namespace rastek::sources
