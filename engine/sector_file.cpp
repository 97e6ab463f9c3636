/*
 * Presents the user data of a raw-sector image as one continuous stream of bytes. Sectors are
 * judged in file order, and those with user data extend a list of runs that maps data offsets to
 * sectors; `dataEnd_` is how far that map reaches. Reads and offset questions first extend the map
 * through `holds`, then look their offset up in it. Judging and copying share one staging buffer,
 * so either may replace what the other staged.
 */
#include "sector_file.hpp"

#include <algorithm>
#include <cstring>

namespace rastek {

// The sector count rounds up to include a cut last sector: 5,000 bytes of 2,352-byte sectors give
// 3, the last with 296 bytes. Staging is trimmed to whole sectors, so a full read never ends
// inside one.
SectorFile::SectorFile(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout,
                       std::span<std::uint8_t> staging)
    : files_(files),
      fd_(fd),
      size_(size),
      layout_(layout),
      sectorSize_(sectorSize(layout)),
      sectorCount_((size + sectorSize_ - 1) / sectorSize_),
      staging_(staging.first(staging.size() / sectorSize_ * sectorSize_))
{
}

// Judges no further than `end` needs, to the end of a staged run. False means the file ended or a
// read failed first.
bool SectorFile::holds(std::uint64_t end)
{
    while (dataEnd_ < end && judgeMoreSectors()) {
    }
    return end <= dataEnd_;
}

// Judges the sectors from the first one not judged yet to the end of the staged run.
bool SectorFile::judgeMoreSectors()
{
    if (judged_ >= sectorCount_ || readFailed_) return false;
    std::size_t available = 0;
    if (!stagedSector(judged_, available)) {
        // Stays set, so judging never resumes after a failed or empty read.
        readFailed_ = true;
        return false;
    }
    for (; judged_ < sectorCount_; ++judged_) {
        const std::uint64_t at = (judged_ - stagedFirst_) * sectorSize_;
        if (at >= stagedBytes_) break;
        available = std::size_t(std::min<std::uint64_t>(sectorSize_, stagedBytes_ - at));
        const auto userData = userDataStart(layout_, staging_.data() + at, available);
        // A cut sector may end before its user data; adding it would put an empty sector in the
        // map.
        if (userData && available > *userData)
            addSector(judged_, *userData, std::min(kSectorUserData, available - *userData));
    }
    return true;
}

void SectorFile::addSector(std::uint64_t sector, std::uint32_t userData, std::size_t dataBytes)
{
    if (!runs_.empty()) {
        Run& last = runs_.back();
        // A run's offsets are computed by division, so a sector that gave fewer than 2,048 bytes
        // must be the last of its run.
        const bool whole = last.dataBegin + last.sectors * kSectorUserData == dataEnd_;
        if (whole && last.firstSector + last.sectors == sector && last.userData == userData) {
            ++last.sectors;
            dataEnd_ += dataBytes;
            return;
        }
    }
    runs_.push_back({dataEnd_, sector, 1, userData});
    dataEnd_ += dataBytes;
}

// The first run that begins after `offset`; the one before it holds `offset`.
std::deque<SectorFile::Run>::const_iterator SectorFile::runAfter(std::uint64_t offset) const
{
    return std::upper_bound(runs_.cbegin(), runs_.cend(), offset,
                            [](std::uint64_t at, const Run& run) { return at < run.dataBegin; });
}

// `offset` must lie below `dataEnd_` and not before the first run. With a run at data offset
// 4,096, first sector 10 and user data at 24, offset 7,000 is 2,904 bytes in: sector 11, byte 24 +
// 856 = 880, with 1,192 bytes left there.
SectorFile::Place SectorFile::placeOf(std::uint64_t offset) const
{
    const auto next = runAfter(offset);
    const Run& run = *(next - 1);
    const std::uint64_t index = (offset - run.dataBegin) / kSectorUserData;
    const std::uint64_t runEnd = next == runs_.cend() ? dataEnd_ : next->dataBegin;
    const std::uint64_t sectorDataEnd =
        std::min(run.dataBegin + (index + 1) * kSectorUserData, runEnd);
    return {run.firstSector + index,
            run.userData + std::uint32_t((offset - run.dataBegin) % kSectorUserData),
            std::size_t(sectorDataEnd - offset)};
}

const std::uint8_t* SectorFile::stagedSector(std::uint64_t sector, std::size_t& available)
{
    const bool inStaging = staged_ && sector >= stagedFirst_ &&
                           (sector - stagedFirst_) * sectorSize_ < stagedBytes_;
    if (!inStaging) {
        const ssize_t got = readFully(files_, fd_, staging_.data(), staging_.size(),
                                      sector * sectorSize_);
        if (got <= 0) {
            // The failed read may have overwritten part of the buffer, so its old contents no
            // longer count as staged.
            staged_ = false;
            return nullptr;
        }
        staged_ = true;
        stagedFirst_ = sector;
        stagedBytes_ = std::uint64_t(got);
    }
    const std::uint64_t at = (sector - stagedFirst_) * sectorSize_;
    available = std::size_t(std::min<std::uint64_t>(sectorSize_, stagedBytes_ - at));
    return staging_.data() + at;
}

// A gather of 2,048-byte runs: each data sector's user data is copied from the staged sectors
// into `buffer`, so the search itself never steps over framing bytes. The run map is searched
// once per stretch of data sectors, not once per sector.
ssize_t SectorFile::read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    // Asks for just one more byte, so that sectors are copied while still staged from judging;
    // asking for the whole count could stage past them and read them twice.
    while (done < count && holds(offset + done + 1)) {
        auto run = runAfter(offset + done);
        if (run == runs_.cbegin()) break;  // before what is still mapped: forgotten
        --run;
        for (; run != runs_.cend() && done < count; ++run) {
            const std::uint64_t runEnd = run + 1 == runs_.cend() ? dataEnd_ : (run + 1)->dataBegin;
            for (std::uint64_t at = offset + done; at < runEnd && done < count; at = offset + done) {
                const std::uint64_t index = (at - run->dataBegin) / kSectorUserData;
                const auto inSector =
                    std::uint32_t(run->userData + (at - run->dataBegin) % kSectorUserData);
                const std::uint64_t sectorDataEnd =
                    std::min(run->dataBegin + (index + 1) * kSectorUserData, runEnd);
                std::size_t available = 0;
                const std::uint8_t* sector = stagedSector(run->firstSector + index, available);
                // The file may have changed since the sector was judged: take only what is there.
                if (!sector || available <= inSector) return ssize_t(done);
                const std::size_t n = std::size_t(std::min<std::uint64_t>(
                    {sectorDataEnd - at, count - done, available - inSector}));
                std::memcpy(buffer + done, sector + inSector, n);
                done += n;
            }
        }
    }
    // Bytes already copied are returned first; a failure in judging shows as -1 once a call copies
    // nothing.
    return done == 0 && count > 0 && readFailed_ ? -1 : ssize_t(done);
}

// Keeps the run that holds `offset`, and at least one run in any case, since `addSector` extends
// the last.
void SectorFile::forgetBefore(std::uint64_t offset)
{
    while (runs_.size() > 1 && runs_[1].dataBegin <= offset) runs_.pop_front();
}

std::uint64_t SectorFile::fileOffset(std::uint64_t offset)
{
    // `holds` comes first: once it is true, at least one run exists for `front()`. Offsets past
    // the data or already forgotten give the file's size.
    if (!holds(offset + 1) || offset < runs_.front().dataBegin) return size_;
    const Place place = placeOf(offset);
    return place.sector * sectorSize_ + place.inSector;
}

} // namespace rastek
