#include "disc_file_index.hpp"

#include <algorithm>
#include <numeric>
#include <queue>
#include <sys/stat.h>

namespace rastek::disc {

DiscFileIndex DiscFileIndex::read(const DiscSectors& disc, const std::function<bool()>& cancelled,
                                  const IsoTreeLimits& limits)
{
    DiscFileIndex index;
    index.tree_ = IsoTree::walk(disc, cancelled, limits);
    if (!index.tree_.cancelled()) index.buildSegments();
    return index;
}

// One sweep over the extents' beginnings and ends in disc order. At each of them the extent that
// owns the bytes from there on is the one of the latest beginning among those that hold the
// byte: the top of a heap of the extents begun, those ended dropped when they surface.
void DiscFileIndex::buildSegments()
{
    const std::deque<FileExtent>& files = tree_.files();
    const auto beginOf = [&](std::uint32_t f) { return files[f].begin(); };
    const auto endOf = [&](std::uint32_t f) { return files[f].end(); };
    std::vector<std::uint32_t> byBegin(files.size());
    std::iota(byBegin.begin(), byBegin.end(), 0);
    std::vector<std::uint32_t> byEnd = byBegin;
    std::stable_sort(byBegin.begin(), byBegin.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return beginOf(a) < beginOf(b); });
    std::sort(byEnd.begin(), byEnd.end(), [&](std::uint32_t a, std::uint32_t b) { return endOf(a) < endOf(b); });
    // Lower priority: an earlier beginning, or the same beginning met later in the walk.
    const auto lower = [&](std::uint32_t a, std::uint32_t b) {
        return beginOf(a) != beginOf(b) ? beginOf(a) < beginOf(b) : a > b;
    };
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(lower)> begun(lower);

    // Each beginning and end starts at most one segment; pages reserved and never used cost nothing.
    segmentBegins_.reserve(2 * files.size());
    segmentOwners_.reserve(2 * files.size());
    std::size_t nextBegin = 0, nextEnd = 0;
    while (nextBegin < byBegin.size() || nextEnd < byEnd.size()) {
        std::uint64_t at = nextEnd < byEnd.size() ? endOf(byEnd[nextEnd]) : UINT64_MAX;
        if (nextBegin < byBegin.size()) at = std::min(at, beginOf(byBegin[nextBegin]));
        for (; nextBegin < byBegin.size() && beginOf(byBegin[nextBegin]) == at; ++nextBegin)
            begun.push(byBegin[nextBegin]);
        for (; nextEnd < byEnd.size() && endOf(byEnd[nextEnd]) == at; ++nextEnd) {}
        while (!begun.empty() && endOf(begun.top()) <= at) begun.pop();
        const std::uint32_t owner = begun.empty() ? kNoFile : begun.top();
        if (segmentOwners_.empty() ? owner != kNoFile : segmentOwners_.back() != owner) {
            segmentBegins_.push_back(at);
            segmentOwners_.push_back(owner);
        }
    }
}

std::optional<DiscFileLocation> DiscFileIndex::locate(std::uint64_t discByte) const
{
    const auto after = std::upper_bound(segmentBegins_.begin(), segmentBegins_.end(), discByte);
    if (after == segmentBegins_.begin()) return std::nullopt;
    const std::uint32_t owner = segmentOwners_[std::size_t(after - segmentBegins_.begin()) - 1];
    if (owner == kNoFile) return std::nullopt;
    const FileExtent& file = tree_.files()[owner];
    return DiscFileLocation{tree_.pathOf(file), file.fileOffset + (discByte - file.begin())};
}

// A container's disc is told by its opening: each disc of a PBP is a disc of its own, and a file
// searched again is opened anew.
DiscNameLookup DiscNames::locate(const FoundImage& image)
{
    struct stat info {};
    if (::stat(image.name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    DiscNameLookup lookup;
    const FileKey file{info.st_dev, info.st_ino, image.layout, image.container ? image.container->opening : 0};
    if (file_ != file) {
        file_.reset();
        index_.reset();
        disc_ = openDisc(image, std::uint64_t(info.st_size));
        if (disc_) {
            index_ = DiscFileIndex::read(*disc_, [this] {
                host_.processEvents();
                return host_.cancelRequested();
            });
            if (index_->cancelled()) {
                disc_.reset();
                lookup.cancelled = true;
                return lookup;
            }
            lookup.notices = index_->notices();
        }
        file_ = file;
    }
    if (!disc_ || !index_) return lookup;
    if (const auto discByte = disc_->discByteAt(image.offset)) lookup.location = index_->locate(*discByte);
    return lookup;
}

std::optional<DiscSectors> DiscNames::openDisc(const FoundImage& image, std::uint64_t fileSize) const
{
    if (const ContainerPlace* container = image.container)
        return DiscSectors::open(*container->decoded, -1, image.layout, container->decodedSize);
    return DiscSectors::open(image.name, image.layout, fileSize);
}

} // namespace rastek::disc
