#include "sector_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rastek {

SectorFile::SectorFile(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout,
                       std::span<std::uint8_t> staging, std::uint64_t firstSector)
    : files_(files),
      fd_(fd),
      size_(size),
      layout_(layout),
      sectorSize_(sectorSize(layout)),
      sectorCount_((size + sectorSize_ - 1) / sectorSize_),
      staging_(staging.first(staging.size() / sectorSize_ * sectorSize_)),
      map_(userDataStarts(layout)),
      judged_(firstSector)
{
    map_.beginAt(firstSector);
}

bool SectorFile::holds(std::uint64_t end)
{
    while (map_.dataEnd() < end && judgeMoreSectors()) {
    }
    return end <= map_.dataEnd();
}

// Judges the sectors from the first one not judged yet to the end of the staged run.
bool SectorFile::judgeMoreSectors()
{
    if (judged_ >= sectorCount_ || map_.ended()) return false;
    std::size_t available = 0;
    if (!stagedSector(judged_, available)) {
        if (lastError_ == 0) {  // the file ends here now: it shrank while it was read
            settleUnknown(nullptr);
            sectorCount_ = judged_;
            return false;
        }
        passUnreadableSectors(lastError_);
        return true;
    }
    for (; judged_ < sectorCount_ && !map_.ended(); ++judged_) {
        const std::uint64_t at = (judged_ - stagedFirst_) * sectorSize_;
        if (at >= stagedBytes_) break;
        available = std::size_t(std::min<std::uint64_t>(sectorSize_, stagedBytes_ - at));
        judge(judgeSector(layout_, staging_.data() + at, available), available);
    }
    if (judged_ == sectorCount_) settleUnknown(nullptr);  // a file that ends is no damage
    return true;
}

void SectorFile::judge(const SectorVerdict& verdict, std::size_t available)
{
    using Kind = SectorVerdict::Kind;
    if (verdict.kind == Kind::Unknown && lastData_ && unknownRun_ < kMaxDamagedRun) {
        ++unknownRun_;
        return;
    }
    const bool data = verdict.kind == Kind::Data && available > verdict.userData;
    settleUnknown(data ? &verdict : nullptr);
    if (data) map_.addDataSector(verdict.userData, std::min(kSectorUserData, available - verdict.userData));
    else map_.addOtherSector();
    lastData_ = data ? std::optional(verdict) : std::nullopt;
}

void SectorFile::settleUnknown(const SectorVerdict* next)
{
    const bool damagedData =
        next && lastData_ && next->userData == lastData_->userData &&
        (next->address < 0 || lastData_->address < 0 ||
         next->address - lastData_->address == long(unknownRun_) + 1);
    for (; unknownRun_ > 0; --unknownRun_) {
        if (damagedData) map_.addDataSector(next->userData, kSectorUserData, true);
        else map_.addOtherSector();
    }
    lastData_.reset();
}

// The sectors that can't be read from judged_ on, to the first readable one: each takes its data
// sector's place, so that no image is taken across them.
void SectorFile::passUnreadableSectors(int error)
{
    std::uint8_t probe[kMaxSectorSize];
    const auto readable = [&](std::uint64_t sector) {
        const std::uint64_t at = sector * sectorSize_;
        const auto wanted = std::size_t(std::min<std::uint64_t>(sectorSize_, size_ - at));
        return readFully(files_, fd_, probe, wanted, at) == ssize_t(wanted);
    };
    const std::uint64_t resume = findReadable(readable, judged_, sectorCount_, kProbeStepSectors, 1);
    settleUnknown(nullptr);
    const std::uint64_t dataBegin = map_.dataEnd();
    const UnreadableStretch stretch{judged_ * sectorSize_, std::min(resume * sectorSize_, size_) - judged_ * sectorSize_, error};
    const std::uint32_t userData = userDataStarts(layout_)[0];
    for (; judged_ < resume; ++judged_) map_.addDataSector(userData, kSectorUserData);
    if (unreadable_.size() < kKeptUnreadable) {
        unreadable_.push_back({dataBegin, map_.dataEnd(), stretch});
    } else {
        Unreadable& last = unreadable_.back();
        last.dataEnd = map_.dataEnd();
        last.stretch.fileBytes = stretch.fileOffset + stretch.fileBytes - last.stretch.fileOffset;
    }
    failedSector_ = kNoSector;
}

// A read that ends inside a sector short of the file's end stopped at bytes it could not read:
// only the whole sectors before them are staged.
const std::uint8_t* SectorFile::stagedSector(std::uint64_t sector, std::size_t& available,
                                             std::uint64_t sectors)
{
    const bool inStaging =
        sector >= stagedFirst_ && (sector - stagedFirst_) * sectorSize_ < stagedBytes_;
    if (!inStaging) {
        // A failing drive may take seconds to say again that a sector can't be read.
        if (sector == failedSector_) {
            stagedBytes_ = 0;
            lastError_ = failedError_;
            return nullptr;
        }
        const std::uint64_t at = sector * sectorSize_;
        const std::uint64_t room = std::min<std::uint64_t>(staging_.size() / sectorSize_, sectors) * sectorSize_;
        const auto wanted = std::size_t(std::min<std::uint64_t>(room, size_ > at ? size_ - at : 0));
        lastError_ = 0;
        ssize_t got = wanted > 0 ? readFully(files_, fd_, staging_.data(), wanted, at, &lastError_) : 0;
        if (got > 0 && lastError_ != 0) got -= got % sectorSize_;
        if (lastError_ != 0) {
            failedSector_ = sector + std::uint64_t(std::max<ssize_t>(got, 0)) / sectorSize_;
            failedError_ = lastError_;
        }
        if (got <= 0) {
            stagedBytes_ = 0;
            return nullptr;
        }
        stagedFirst_ = sector;
        stagedBytes_ = std::uint64_t(got);
    }
    const std::uint64_t at = (sector - stagedFirst_) * sectorSize_;
    available = std::size_t(std::min<std::uint64_t>(sectorSize_, stagedBytes_ - at));
    return staging_.data() + at;
}

// A gather of 2,048-byte runs: each data sector's user data is copied from the staged sectors
// into `buffer`, so the search itself never steps over framing bytes. The map is searched once
// per staged run of sectors and asked once per run of data sectors in a row. A read stops at
// sectors that can't be read.
ssize_t SectorFile::read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count && holds(offset + done + 1)) {
        // Sectors that can't be read end the read: before them, or at once when it begins there.
        const Unreadable* unreadable = unreadableAfter(offset + done);
        const std::uint64_t readableEnd = unreadable ? unreadable->dataBegin : ~std::uint64_t(0);
        if (offset + done >= readableEnd) {
            if (done > 0) return ssize_t(done);
            lastError_ = errno = unreadable->stretch.error;
            return -1;
        }
        auto run = map_.runHolding(offset + done);
        if (!run) break;  // before what is still mapped: forgotten
        for (; run && done < count && offset + done < readableEnd; run = map_.runAfter(*run)) {
            const std::uint64_t runEnd = std::min(
                {run->dataBegin() + run->sectors * kSectorUserData, map_.dataEnd(), readableEnd});
            for (std::uint64_t at = offset + done; at < runEnd && done < count; at = offset + done) {
                const std::uint64_t inRun = at - run->dataBegin();
                const std::uint64_t index = inRun / kSectorUserData;
                const auto inSector = std::uint32_t(run->userData + inRun % kSectorUserData);
                const std::uint64_t sectorEnd =
                    std::min(run->dataBegin() + (index + 1) * kSectorUserData, runEnd);
                const auto wanted = std::size_t(std::min<std::uint64_t>(sectorEnd - at, count - done));
                std::size_t available = 0;
                // A few bytes far ahead (a record beyond the block) stage only the sectors
                // that hold them, not a whole run.
                const std::uint64_t sectorsWanted = (count - done + inSector) / kSectorUserData + 1;
                const std::uint8_t* sector = stagedSector(run->firstSector + index, available, sectorsWanted);
                // The file may have changed since the sector was judged, or a sector read once
                // may fail now: take only what is there.
                if (!sector) {
                    if (done > 0 || lastError_ == 0) return ssize_t(done);
                    errno = lastError_;
                    return -1;
                }
                if (available <= inSector) return ssize_t(done);
                const std::size_t n = std::min(wanted, available - inSector);
                std::memcpy(buffer + done, sector + inSector, n);
                done += n;
                if (n < wanted) return ssize_t(done);
            }
        }
    }
    return ssize_t(done);
}

// After unreadable sectors, the data resumes where they end; after a sector that failed though
// it was read before, with the next data sector.
DataSource::Resumption SectorFile::resumeAfterFailure(std::uint64_t offset)
{
    const auto run = holds(offset + 1) ? map_.runHolding(offset) : std::nullopt;
    if (!run) return {sizeLimit(), {size_, 0, lastError_}};
    const std::uint64_t sector = run->firstSector + (offset - run->dataBegin()) / kSectorUserData;
    const Unreadable* unreadable = unreadableAfter(offset);
    if (unreadable && unreadable->dataBegin <= offset) {
        const std::uint64_t fileEnd = unreadable->stretch.fileOffset + unreadable->stretch.fileBytes;
        const std::uint64_t fileBegin = std::max(sector * sectorSize_, unreadable->stretch.fileOffset);
        return {unreadable->dataEnd, {fileBegin, fileEnd - fileBegin, unreadable->stretch.error}};
    }
    const std::uint64_t next = (offset / kSectorUserData + 1) * kSectorUserData;
    return {next, {sector * sectorSize_, std::min<std::uint64_t>(sectorSize_, size_ - sector * sectorSize_), lastError_}};
}

const SectorFile::Unreadable* SectorFile::unreadableAfter(std::uint64_t offset) const
{
    const auto after = std::upper_bound(unreadable_.begin(), unreadable_.end(), offset,
                                        [](std::uint64_t at, const Unreadable& u) { return at < u.dataEnd; });
    return after == unreadable_.end() ? nullptr : &*after;
}

void SectorFile::forgetBefore(std::uint64_t offset)
{
    map_.forgetBefore(offset);
    while (!unreadable_.empty() && unreadable_.front().dataEnd <= offset) unreadable_.pop_front();
}

bool SectorFile::readable(std::uint64_t begin, std::uint64_t end)
{
    holds(end);
    const Unreadable* unreadable = unreadableAfter(begin);
    return !unreadable || unreadable->dataBegin >= end;
}

std::uint64_t SectorFile::fileOffset(std::uint64_t offset)
{
    const auto run = holds(offset + 1) ? map_.runHolding(offset) : std::nullopt;
    if (!run) return size_;
    const std::uint64_t inRun = offset - run->dataBegin();
    return (run->firstSector + inRun / kSectorUserData) * sectorSize_ + run->userData +
           inRun % kSectorUserData;
}

// Judging begins a few sectors before the image's first one, so that a damaged sector it begins
// in is judged with the data sector before it, as the search from the file's start judged it.
bool forEachImagePiece(FileLayer& files, int fd, std::uint64_t fileSize, SectorLayout layout,
                       std::uint64_t imageOffset, std::uint64_t length,
                       const std::function<bool(const ImagePiece&)>& piece)
{
    const std::uint32_t size = sectorSize(layout);
    const std::uint64_t sector = imageOffset / size;
    std::vector<std::uint8_t> staging(size);
    SectorFile data(files, fd, fileSize, layout, staging, sector - std::min(sector, kMaxDamagedRun + 1));
    std::optional<std::uint64_t> begin;
    for (std::uint64_t at = 0; !begin && data.holds(at + 1); at += kSectorUserData) {
        const std::uint64_t first = data.fileOffset(at);
        if (first / size == sector && imageOffset >= first && imageOffset - first < kSectorUserData)
            begin = at + (imageOffset - first);
        if (first / size > sector) break;
    }
    if (!begin || !data.holds(*begin + length) || !data.readable(*begin, *begin + length)) return false;
    for (std::uint64_t at = *begin; at < *begin + length;) {
        const std::uint64_t count = std::min(kSectorUserData - at % kSectorUserData, *begin + length - at);
        const auto userData = std::uint32_t(data.fileOffset(at - at % kSectorUserData) % size);
        if (!piece({data.fileOffset(at), std::size_t(count), data.damageIn(at, at + 1).count > 0, userData})) break;
        at += count;
    }
    return true;
}

} // namespace rastek
