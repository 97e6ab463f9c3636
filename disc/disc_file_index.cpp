#include "disc_file_index.hpp"

#include <algorithm>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rastek::disc {
namespace {

constexpr std::uint32_t kBlock = 2048;
constexpr std::uint32_t kFirstDescriptor = 16;
constexpr std::uint32_t kMaxDescriptors = 32;
// A damaged file system may claim anything: directories larger than this, deeper than this, or
// more directory data than this in all are not read.
constexpr std::uint32_t kMaxDirectorySize = 1 << 20;
constexpr std::uint64_t kMaxDirectoryData = 8 << 20;
constexpr int kMaxDepth = 32;
// How many overlapping extents before a byte are looked at for one that holds it.
constexpr int kOverlapLookBack = 16;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct IsoCloser {
    void operator()(iso9660_t* iso) const { iso9660_close(iso); }
};
using Iso = std::unique_ptr<iso9660_t, IsoCloser>;

// The user data of the image's sectors, copied into a file of 2,048-byte sectors in memory at
// their places: only the sectors that libiso9660 is to read (volume descriptors, directories),
// so the copy stays small however large the disc. libiso9660 then reads the file system from
// it as from a plain image, whatever the image's own sector layout.
class SectorView {
public:
    SectorView(int image, SectorLayout layout, std::uint32_t userData)
        : image_(image),
          sectorSize_(sectorSize(layout)),
          userData_(userData),
          view_(::memfd_create("rastek-disc-view", MFD_CLOEXEC))
    {
    }

    bool usable() const { return view_.get() >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(view_.get()); }

    // Copies sector `lsn`'s user data into the view; false when the image does not hold it.
    bool copySector(std::uint64_t lsn)
    {
        std::uint8_t data[kBlock];
        const off_t at = off_t(lsn * sectorSize_ + userData_);
        return ::pread(image_, data, kBlock, at) == ssize_t(kBlock) &&
               ::pwrite(view_.get(), data, kBlock, off_t(lsn * kBlock)) == ssize_t(kBlock);
    }

    // The volume descriptors, up to the terminator.
    bool copyDescriptors()
    {
        for (std::uint32_t lsn = kFirstDescriptor; lsn < kFirstDescriptor + kMaxDescriptors; ++lsn) {
            std::uint8_t type = 0;
            if (!copySector(lsn) || ::pread(view_.get(), &type, 1, off_t(lsn * kBlock)) != 1)
                return lsn > kFirstDescriptor;
            if (type == ISO_VD_END) return true;
        }
        return true;
    }

    Iso open() const { return Iso(iso9660_open_ext(path().c_str(), ISO_EXTENSION_NONE)); }

private:
    int image_;
    std::uint32_t sectorSize_;
    std::uint32_t userData_;
    Fd view_;
};

struct PendingDirectory {
    std::string path;  // "" for the root
    std::uint32_t lsn;
    std::uint32_t size;
};

struct DirectoryEntry {
    std::string path;
    std::uint32_t lsn;
    std::uint32_t size;
    bool directory;
};

// Copies the sectors of a level of directories into the view. A directory that is empty, too
// large, outside the image or read before (a record pointing back: a loop) is left out, and so
// is everything once the directories' data would grow too large.
class DirectoryCopier {
public:
    explicit DirectoryCopier(SectorView& view) : view_(view) {}

    std::vector<PendingDirectory> copy(const std::vector<PendingDirectory>& level)
    {
        std::vector<PendingDirectory> copied;
        for (const PendingDirectory& dir : level) {
            if (dir.size == 0 || dir.size > kMaxDirectorySize) continue;
            if (!seen_.insert(dir.lsn).second) continue;
            if ((directoryData_ += dir.size) > kMaxDirectoryData) break;
            bool whole = true;
            for (std::uint32_t i = 0; whole && i < (dir.size + kBlock - 1) / kBlock; ++i)
                whole = view_.copySector(std::uint64_t(dir.lsn) + i);
            if (whole) copied.push_back(dir);
        }
        return copied;
    }

private:
    SectorView& view_;
    std::set<std::uint32_t> seen_;
    std::uint64_t directoryData_ = 0;
};

// The entries of one directory, as libiso9660 reads them; "." and ".." left out.
std::vector<DirectoryEntry> listDirectory(iso9660_t* iso, const std::string& path)
{
    std::vector<DirectoryEntry> listed;
    CdioISO9660FileList_t* entries = iso9660_ifs_readdir(iso, path.empty() ? "/" : path.c_str());
    if (!entries) return listed;
    CdioListNode_t* node;
    _CDIO_LIST_FOREACH (node, entries) {
        const auto* entry = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
        const std::string name = entry->filename;
        if (name == "." || name == ".." || name.empty()) continue;
        // A sector number beyond 2^31 comes back negative; its bits are the number.
        listed.push_back({path + "/" + name, std::uint32_t(entry->lsn), entry->size,
                          entry->type == iso9660_stat_s::_STAT_DIR});
    }
    iso9660_filelist_free(entries);
    return listed;
}

std::uint32_t userDataStart(int image, SectorLayout layout)
{
    const auto [mode1, mode2] = userDataStarts(layout);
    if (mode1 == mode2) return mode1;
    // A disc's data track is of one mode; the primary volume descriptor's sector tells which.
    std::uint8_t mode = 0;
    const off_t at = off_t(std::uint64_t(kFirstDescriptor) * sectorSize(layout) + 15);
    return ::pread(image, &mode, 1, at) == 1 && mode == 1 ? mode1 : mode2;
}

void silenceLibraryMessages()
{
    static const bool silenced = [] {
        // A damaged file system is expected input here, not something to warn about on the
        // terminal: what can't be read simply has no names.
        cdio_log_set_handler([](cdio_log_level_t, const char*) {});
        return true;
    }();
    (void)silenced;
}

} // namespace

DiscFileIndex DiscFileIndex::read(const std::string& path, SectorLayout layout)
{
    silenceLibraryMessages();
    DiscFileIndex index;
    index.layout_ = layout;
    const Fd image(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (image.get() < 0) return index;
    index.userData_ = userDataStart(image.get(), layout);
    SectorView view(image.get(), layout, index.userData_);
    if (!view.usable() || !view.copyDescriptors()) return index;
    Iso iso = view.open();
    iso9660_stat_t* root = iso ? iso9660_ifs_stat(iso.get(), "/") : nullptr;
    if (!root) return index;
    std::vector<PendingDirectory> level{{"", std::uint32_t(root->lsn), root->size}};
    iso9660_stat_free(root);

    DirectoryCopier copier(view);
    for (int depth = 0; depth < kMaxDepth && !level.empty(); ++depth) {
        const std::vector<PendingDirectory> copied = copier.copy(level);
        // Opened anew for each level, so that nothing read before the copies is reused.
        iso = view.open();
        level.clear();
        for (const PendingDirectory& dir : copied) {
            for (const DirectoryEntry& entry : iso ? listDirectory(iso.get(), dir.path)
                                                   : std::vector<DirectoryEntry>{}) {
                if (entry.directory)
                    level.push_back({entry.path, entry.lsn, entry.size});
                else
                    index.files_.push_back({std::uint64_t(entry.lsn) * kBlock, entry.size, entry.path});
            }
        }
    }
    std::stable_sort(index.files_.begin(), index.files_.end(),
                     [](const Extent& a, const Extent& b) { return a.discByte < b.discByte; });
    return index;
}

std::optional<DiscFileLocation> DiscFileIndex::locate(std::uint64_t fileOffset) const
{
    const std::uint32_t size = sectorSize(layout_);
    const std::uint64_t inSector = fileOffset % size;
    if (inSector < userData_ || inSector >= userData_ + kBlock) return std::nullopt;
    const std::uint64_t discByte = fileOffset / size * kBlock + (inSector - userData_);
    auto it = std::upper_bound(files_.begin(), files_.end(), discByte,
                               [](std::uint64_t at, const Extent& e) { return at < e.discByte; });
    for (int looked = 0; it != files_.begin() && looked < kOverlapLookBack; ++looked) {
        --it;
        if (discByte - it->discByte < it->size)
            return DiscFileLocation{it->path, discByte - it->discByte};
    }
    return std::nullopt;
}

std::optional<DiscFileLocation> DiscNames::locate(const FoundImage& image)
{
    struct stat info {};
    if (::stat(image.name.c_str(), &info) != 0) return std::nullopt;
    const std::pair<std::uint64_t, std::uint64_t> file{info.st_dev, info.st_ino};
    if (file_ != file) {
        index_ = DiscFileIndex::read(image.name, image.layout);
        file_ = file;
    }
    return index_.locate(image.offset);
}

} // namespace rastek::disc
