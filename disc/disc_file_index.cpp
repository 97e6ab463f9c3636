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
    const std::vector<FileExtent>& files = tree_.files();
    const auto endOf = [&](std::uint32_t f) { return files[f].discByte + files[f].size; };
    std::vector<std::uint32_t> byBegin(files.size());
    std::iota(byBegin.begin(), byBegin.end(), 0);
    std::vector<std::uint32_t> byEnd = byBegin;
    std::stable_sort(byBegin.begin(), byBegin.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return files[a].discByte < files[b].discByte; });
    std::sort(byEnd.begin(), byEnd.end(), [&](std::uint32_t a, std::uint32_t b) { return endOf(a) < endOf(b); });
    // Lower priority: an earlier beginning, or the same beginning met later in the walk.
    const auto lower = [&](std::uint32_t a, std::uint32_t b) {
        return files[a].discByte != files[b].discByte ? files[a].discByte < files[b].discByte : a > b;
    };
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(lower)> begun(lower);

    std::size_t nextBegin = 0, nextEnd = 0;
    while (nextBegin < byBegin.size() || nextEnd < byEnd.size()) {
        std::uint64_t at = nextEnd < byEnd.size() ? endOf(byEnd[nextEnd]) : UINT64_MAX;
        if (nextBegin < byBegin.size()) at = std::min(at, files[byBegin[nextBegin]].discByte);
        for (; nextBegin < byBegin.size() && files[byBegin[nextBegin]].discByte == at; ++nextBegin)
            begun.push(byBegin[nextBegin]);
        for (; nextEnd < byEnd.size() && endOf(byEnd[nextEnd]) == at; ++nextEnd) {}
        while (!begun.empty() && endOf(begun.top()) <= at) begun.pop();
        const std::uint32_t owner = begun.empty() ? kNoFile : begun.top();
        if (segments_.empty() ? owner != kNoFile : segments_.back().file != owner)
            segments_.push_back({at, owner});
    }
}

std::optional<DiscFileLocation> DiscFileIndex::locate(std::uint64_t discByte) const
{
    auto it = std::upper_bound(segments_.begin(), segments_.end(), discByte,
                               [](std::uint64_t at, const Segment& s) { return at < s.begin; });
    if (it == segments_.begin() || (--it)->file == kNoFile) return std::nullopt;
    const FileExtent& file = tree_.files()[it->file];
    return DiscFileLocation{tree_.pathOf(file), file.fileOffset + (discByte - file.discByte)};
}

DiscNameLookup DiscNames::locate(const FoundImage& image)
{
    struct stat info {};
    if (::stat(image.name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    DiscNameLookup lookup;
    const FileKey file{info.st_dev, info.st_ino, image.layout};
    if (file_ != file) {
        file_.reset();
        index_.reset();
        disc_ = DiscSectors::open(image.name, image.layout, std::uint64_t(info.st_size));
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

} // namespace rastek::disc
