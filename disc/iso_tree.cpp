#include "iso_tree.hpp"

#include <algorithm>
#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_set>

#include "rock_ridge.hpp"

namespace rastek::disc {
namespace {

using Sector = std::uint8_t[kDiscSector];

// The fixed part of a directory record, up to its identifier's length.
constexpr std::size_t kRecordHead = offsetof(iso9660_dir_t, filename) + 1;
static_assert(kRecordHead == 33);

struct Record {
    std::uint32_t extent;
    std::uint32_t size;
    std::uint8_t flags;
    std::string_view identifier;
    std::span<const std::uint8_t> systemUse;
};

// The fields of the directory record `bytes`, or nothing when its identifier does not fit in it.
std::optional<Record> parseRecord(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() <= kRecordHead) return std::nullopt;
    iso9660_dir_t fixed;
    std::memcpy(&fixed, bytes.data(), kRecordHead);
    const std::size_t identifierLength = from_711(fixed.filename.len);
    if (kRecordHead + identifierLength > bytes.size()) return std::nullopt;
    // The system use field follows the identifier, after a padding byte when its length is even.
    const std::size_t systemUse =
        std::min(bytes.size(), kRecordHead + identifierLength + (identifierLength % 2 == 0));
    return Record{from_733(fixed.extent), from_733(fixed.size), fixed.file_flags,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()) + kRecordHead, identifierLength),
                  bytes.subspan(systemUse)};
}

// The first record of a directory sector (in a directory's first sector, its "." record).
std::optional<Record> firstRecord(const Sector& sector)
{
    return parseRecord(std::span<const std::uint8_t>(sector, sector[0]));
}

std::string bytesText(std::uint64_t bytes)
{
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

bool isSelfOrParent(const Record& record)
{
    return record.identifier.size() == 1 && (record.identifier[0] == '\0' || record.identifier[0] == '\1');
}

} // namespace

// Walks the tree depth first with a stack of the directories being read, so that a deep tree
// needs no deep recursion. A directory's sector is read again when the walk comes back to it
// from a subdirectory, so that one sector is all the walk keeps of the directories.
class TreeWalker {
public:
    TreeWalker(const DiscSectors& disc, const std::function<bool()>& cancelled,
               const IsoTreeLimits& limits, IsoTree& tree)
        : disc_(disc), cancelled_(cancelled), limits_(limits), tree_(tree)
    {
    }

    void walk()
    {
        Sector descriptor;
        if (!disc_.read(DiscSectors::kPrimaryDescriptor, descriptor)) return;
        const auto root = parseRecord(std::span<const std::uint8_t>(
            descriptor + offsetof(iso9660_pvd_t, root_directory_record), kRecordHead + 1));
        if (!root) return;
        findSuspEntries(root->extent);
        // The root is directory 0, its own parent.
        if (enter(root->extent, root->size, 0, {}) != Step::Descend) return;
        while (!frames_.empty()) {
            if (cancelled_()) {
                tree_.cancelled_ = true;
                return;
            }
            if (readNextSector() == Step::Stop) return;
        }
    }

private:
    struct Frame {
        std::uint32_t directory;
        std::uint32_t lsn;
        std::uint32_t sectors;
        std::uint32_t sector = 0;  // the next sector to read
        std::uint32_t at = 0;      // where its next record begins
    };

    // The multi-extent file whose records are being read: its later extents continue it.
    struct OpenFile {
        std::uint32_t directory;
        std::string identifier;
        std::uint64_t nextOffset;
        NameRef name;
    };

    enum class Step { Next, Descend, Stop };

    // Whether the disc's records hold System Use Sharing Protocol entries (Rock Ridge): the
    // root's "." record says so.
    void findSuspEntries(std::uint32_t rootLsn)
    {
        Sector sector;
        if (!disc_.read(rootLsn, sector)) return;
        if (const auto self = firstRecord(sector)) suspStart_ = suspEntriesStart(self->systemUse);
    }

    // Reads the records of the top directory's next sector, up to the sector's end or to a
    // subdirectory to read first.
    Step readNextSector()
    {
        Frame& frame = frames_.back();
        if (frame.sector >= frame.sectors || !disc_.read(std::uint64_t(frame.lsn) + frame.sector, sector_)) {
            frames_.pop_back();
            openFile_.reset();
            return Step::Next;
        }
        while (frame.at + kRecordHead < kDiscSector) {
            const std::size_t length = sector_[frame.at];
            // A zero length pads the sector's end; a length that does not fit is damage. Either
            // way the directory goes on in its next sector.
            if (length <= kRecordHead || frame.at + length > kDiscSector) break;
            const auto bytes = std::span<const std::uint8_t>(sector_ + frame.at, length);
            frame.at += std::uint32_t(length);
            // `frame` is no longer valid once a subdirectory is entered.
            if (const Step step = takeRecord(bytes, frame.directory); step != Step::Next) return step;
        }
        ++frame.sector;
        frame.at = 0;
        return Step::Next;
    }

    Step takeRecord(std::span<const std::uint8_t> bytes, std::uint32_t directory)
    {
        const std::optional<Record> record = parseRecord(bytes);
        if (!record || isSelfOrParent(*record)) return Step::Next;
        const RockRidgeRecord rock = rockRidgeOf(*record);
        const std::string_view name = rock.name ? std::string_view(*rock.name) : record->identifier;
        if (rock.relocated) return Step::Next;  // listed where its child link lies
        if (rock.childLink) return enterMoved(*rock.childLink, directory, name);
        if (record->flags & ISO_DIRECTORY) return enter(record->extent, record->size, directory, name);
        return addFile(*record, directory, name);
    }

    RockRidgeRecord rockRidgeOf(const Record& record)
    {
        if (!suspStart_ || *suspStart_ > record.systemUse.size()) return {};
        const auto read = [this](std::uint32_t lsn, std::uint8_t* data) {
            return disc_.read(lsn, *reinterpret_cast<Sector*>(data));
        };
        RockRidgeRecord rock =
            readRockRidge(record.systemUse.subspan(*suspStart_), limits_.nameLength, read, directoryData_);
        if (rock.nameTooLong)
            tree_.notice("disc file names: a Rock Ridge name longer than " +
                         std::to_string(limits_.nameLength) + " bytes; its ISO 9660 name is used");
        return rock;
    }

    // A directory that Rock Ridge moved: its size is in its own first record (".").
    Step enterMoved(std::uint32_t lsn, std::uint32_t parent, std::string_view name)
    {
        Sector first;
        if (!disc_.read(lsn, first)) return Step::Next;
        const auto self = firstRecord(first);
        return self ? enter(lsn, self->size, parent, name) : Step::Next;
    }

    // Puts the directory at `lsn` on the stack, unless it was entered before (a loop, or a
    // directory reached by a second name: its first name stands) or is too large to be real.
    Step enter(std::uint32_t lsn, std::uint32_t size, std::uint32_t parent, std::string_view name)
    {
        openFile_.reset();
        if (size == 0 || !entered_.insert(lsn).second) return Step::Next;
        if (size > limits_.directorySize) {
            tree_.notice("disc file names: a directory larger than " +
                         bytesText(limits_.directorySize) + " is not read");
            return Step::Next;
        }
        directoryData_ += size;
        if (directoryData_ > limits_.directoryData) {
            tree_.notice("disc file names given up after " +
                         bytesText(limits_.directoryData) + " of directories");
            return Step::Stop;
        }
        NameRef ref;
        if (!countEntry() || !keepName(name, ref)) return Step::Stop;
        tree_.directories_.push_back({parent, ref});
        const auto sectors = std::uint32_t((std::uint64_t(size) + kDiscSector - 1) / kDiscSector);
        frames_.push_back({std::uint32_t(tree_.directories_.size() - 1), lsn, sectors});
        return Step::Descend;
    }

    Step addFile(const Record& record, std::uint32_t directory, std::string_view name)
    {
        const bool continues = openFile_ && openFile_->directory == directory &&
                               openFile_->identifier == record.identifier;
        const std::uint64_t offset = continues ? openFile_->nextOffset : 0;
        NameRef ref = continues ? openFile_->name : NameRef{};
        if (record.size > 0 || (record.flags & ISO_MULTIEXTENT)) {
            if (!countEntry() || (!continues && !keepName(name, ref))) return Step::Stop;
        }
        if (record.size > 0) tree_.files_.push_back({offset, record.extent, record.size, directory, ref});
        if (record.flags & ISO_MULTIEXTENT) {
            openFile_ = OpenFile{directory, std::string(record.identifier), offset + record.size, ref};
        } else {
            openFile_.reset();
        }
        return Step::Next;
    }

    bool keepName(std::string_view name, NameRef& ref)
    {
        if (tree_.names_.size() + name.size() > limits_.nameBytes) {
            tree_.notice("disc file names given up after " + bytesText(limits_.nameBytes) + " of names");
            return false;
        }
        ref = tree_.addName(name);
        return true;
    }

    bool countEntry()
    {
        if (++entries_ <= limits_.entries) return true;
        tree_.notice("disc file names given up after " + std::to_string(limits_.entries) +
                     " files and directories");
        return false;
    }

    const DiscSectors& disc_;
    const std::function<bool()>& cancelled_;
    const IsoTreeLimits& limits_;
    IsoTree& tree_;
    std::vector<Frame> frames_;
    Sector sector_{};
    std::optional<std::uint8_t> suspStart_;
    std::unordered_set<std::uint32_t> entered_;
    std::optional<OpenFile> openFile_;
    std::uint64_t directoryData_ = 0;
    std::uint32_t entries_ = 0;
};

IsoTree IsoTree::walk(const DiscSectors& disc, const std::function<bool()>& cancelled,
                      const IsoTreeLimits& limits)
{
    IsoTree tree;
    TreeWalker(disc, cancelled, limits, tree).walk();
    return tree;
}

std::string IsoTree::pathOf(const FileExtent& file) const
{
    std::vector<NameRef> parts{file.name};
    for (std::uint32_t d = file.directory; d != 0; d = directories_[d].parent) parts.push_back(directories_[d].name);
    std::string path;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) (path += '/') += nameOf(*part);
    return path;
}

NameRef IsoTree::addName(std::string_view name)
{
    const NameRef ref{std::uint32_t(names_.size()), std::uint32_t(name.size())};
    names_ += name;
    return ref;
}

void IsoTree::notice(const std::string& text)
{
    if (std::find(notices_.begin(), notices_.end(), text) == notices_.end()) notices_.push_back(text);
}

} // namespace rastek::disc
