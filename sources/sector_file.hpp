#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>

#include "data_source.hpp"
#include "sector_layout.hpp"
#include "sector_map.hpp"

namespace rastek {

// A disc image ripped as raw sectors, read as the user data of its data sectors. Sectors are
// read into a staging buffer a run at a time and judged in file order as far as a read or a
// question about the data's end reaches, into a map of two bits a sector; the map's words behind
// the search are forgotten. Sectors that can't be read are passed over: they keep their place
// in the data as 2,048 bytes each that every read stops at, so that nothing is ever joined
// across them.
class SectorFile final : public DataSource {
public:
    // `staging` holds at least one sector of the largest layout. The data begins with the file's
    // first sector, or with `firstSector`.
    SectorFile(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout,
               std::span<std::uint8_t> staging, std::uint64_t firstSector = 0);

    std::uint64_t fileSize() const override { return size_; }
    std::uint64_t sizeLimit() const override { return sectorCount_ * kSectorUserData; }
    bool holds(std::uint64_t end) override;
    ssize_t read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset) override;
    Resumption resumeAfterFailure(std::uint64_t offset) override;
    std::uint64_t fileOffset(std::uint64_t offset) override;
    void forgetBefore(std::uint64_t offset) override;
    // True when no data in [begin, end) lies in sectors that can't be read.
    bool readable(std::uint64_t begin, std::uint64_t end);

    // Sectors read on at a time while none can be read.
    static constexpr std::uint64_t kProbeStepSectors = 448;
    // Stretches of unreadable sectors kept ahead of the search; beyond them, a new one is joined
    // to the last (the sectors between are passed over too), so memory stays bounded.
    static constexpr std::size_t kKeptUnreadable = 4096;

    // The memory the map of data sectors takes now.
    std::size_t mapBytes() const { return map_.bytes(); }

    SectorDamage damageIn(std::uint64_t begin, std::uint64_t end) override
    {
        return map_.damageIn(begin, end, SectorDamage::kNamed);
    }

private:
    // Sectors that can't be read: data sectors in the map whose data [dataBegin, dataEnd) no read
    // returns, and their place in the file.
    struct Unreadable {
        std::uint64_t dataBegin;
        std::uint64_t dataEnd;
        UnreadableStretch stretch;
    };

    bool judgeMoreSectors();
    // Maps the sectors from judged_ on that can't be read, up to the first one that can.
    void passUnreadableSectors(int error);
    // The first unreadable stretch that ends after `offset`; nullptr when none does.
    const Unreadable* unreadableAfter(std::uint64_t offset) const;
    void judge(const SectorVerdict& verdict, std::size_t available);
    // The unknown sectors held back: data sectors when `next` shows they lie inside a data run.
    void settleUnknown(const SectorVerdict* next);
    // The staged bytes of `sector` (staging it and at most `sectors` - 1 after it when needed)
    // and how many the file holds.
    const std::uint8_t* stagedSector(std::uint64_t sector, std::size_t& available,
                                     std::uint64_t sectors = ~std::uint64_t(0));

    FileLayer& files_;
    int fd_;
    std::uint64_t size_;
    SectorLayout layout_;
    std::uint32_t sectorSize_;
    std::uint64_t sectorCount_;  // the last one may be cut short
    std::span<std::uint8_t> staging_;
    std::uint64_t stagedFirst_ = 0;
    std::uint64_t stagedBytes_ = 0;  // none: nothing staged
    SectorMap map_;
    std::uint64_t judged_ = 0;  // sectors judged: those in the map and the unknown ones held back
    std::uint64_t unknownRun_ = 0;
    // The last data sector judged, while only unknown sectors followed it.
    std::optional<SectorVerdict> lastData_;
    int lastError_ = 0;  // of the last read of sectors that failed (0 when it found the file's end)
    std::deque<Unreadable> unreadable_;  // in data order, those the search has not passed
    static constexpr std::uint64_t kNoSector = ~std::uint64_t(0);
    std::uint64_t failedSector_ = kNoSector;  // where the last read that failed stopped
    int failedError_ = EIO;                   // and why
};

// A stretch of a raw disc image that holds bytes of an image, in the order of the image's bytes.
struct ImagePiece {
    std::uint64_t fileOffset;
    std::size_t count;
    bool damaged;  // in a sector whose header was damaged (see kMaxDamagedRun)
    std::uint32_t userData;  // where the user data of the sector that holds it begins
};

// The pieces of the raw file open as `fd` that hold the `length` bytes of the image whose first
// byte lies at `imageOffset`, exactly as the search reads them, handed to `piece` in order (it
// returns false to stop). False when the file does not hold them all through its data sectors.
bool forEachImagePiece(FileLayer& files, int fd, std::uint64_t fileSize, SectorLayout layout,
                       std::uint64_t imageOffset, std::uint64_t length,
                       const std::function<bool(const ImagePiece&)>& piece);

} // namespace rastek
