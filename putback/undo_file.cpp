/*
 * Keeps an append-only file of entries, each holding the old and new bytes of the stretches a
 * put-back rewrites in a source. Opening walks the entries in file order, checks each against its
 * SHA-256 trailer and stops at one that was cut short or is damaged. A new entry goes through
 * beginEntry, addRegion for each stretch and finishEntry, or abandonEntry to give it up; it shares
 * wholeEnd_, the end of the last whole entry, with the code that drops entries. The file is
 * removed once no entry is left in it.
 */
#include "undo_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "decode/sha256_digest.hpp"
#include "sources/data_source.hpp"

namespace rastek::putback {
namespace {

constexpr std::array<std::uint8_t, 16> kFileMagic = {'R', 'A', 'S', 'T', 'E', 'K', ' ', 'U',
                                                      'N', 'D', 'O', ' ', '1', '\n', 0, 0};
constexpr std::array<std::uint8_t, 8> kEntryMagic = {'E', 'N', 'T', 'R', 'Y', 0, 0, 0};
constexpr std::uint64_t kFileHeaderBytes = kFileMagic.size();
// Little-endian fields follow the magic and the state byte: region count at 16, body length at 24,
// source size at 32, time at 40. An entry at 16 with one region of 100 bytes has a body of 16 + 2
// * 100 = 216 bytes and ends at 16 + 48 + 216 + 32 = 312.
constexpr std::uint64_t kEntryHeaderBytes = 48;
constexpr std::uint64_t kStateAt = 8;       // within the entry's header
// The state byte lies before this point, so setState can change it in place without making the
// trailer wrong.
constexpr std::uint64_t kCoveredFrom = 16;  // the header's bytes the trailer covers
// Source offset in 8 bytes, length in 4, then 4 zero bytes; the old bytes follow, then as many new
// ones.
constexpr std::uint64_t kRegionHeaderBytes = 16;
constexpr std::uint64_t kTrailerBytes = 32;
// The state of an entry still being written: it never took effect.
constexpr std::uint8_t kBeingWritten = 0xFF;
// A put-back rewrites sectors and stretches of at most one sector's size; anything longer in a
// region's length field is damage, and is not allocated for.
constexpr std::uint32_t kLongestRegion = 64 * 1024;
constexpr std::size_t kWriteBuffer = 256 * 1024;

void putLe(std::uint8_t* at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

std::uint64_t getLe(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes; i-- > 0;) value = value << 8 | at[i];
    return value;
}

// 0xFF would fail here too, but readEntries takes it for an unfinished entry before it asks.
bool validState(std::uint8_t state)
{
    return state <= std::uint8_t(EntryState::Undoing);
}

} // namespace

// The entry between beginEntry and finishEntry. `buffer` holds the bytes that belong at `end` and
// are not yet in the file, while `digest` already covers them.
struct UndoFile::Pending {
    std::uint64_t at = 0;
    std::uint64_t end = 0;  // where the next bytes go
    std::uint64_t sourceSize = 0;
    bool createdFile = false;
    std::vector<UndoRegion> regions;
    std::vector<std::uint8_t> buffer;
    decode::Sha256Digest digest;
};

std::string undoPathOf(const std::string& sourcePath)
{
    return sourcePath + kUndoSuffix;
}

UndoFile::UndoFile(FileLayer& files) : files_(files) {}

UndoFile::~UndoFile()
{
    close();
}

// Forgetting the descriptor makes a second call harmless, such as the destructor's after
// truncateTo has closed the file.
void UndoFile::close()
{
    if (fd_ >= 0) files_.close(fd_);
    fd_ = -1;
}

UndoFile::Opened UndoFile::open(const std::string& path, bool readOnly)
{
    path_ = path;
    fd_ = readOnly ? files_.openForReading(path.c_str()) : files_.openForUpdate(path.c_str());
    if (fd_ < 0) return errno == ENOENT ? Opened::Missing : Opened::Failed;
    const std::int64_t size = files_.sizeOf(fd_);
    if (size < 0) return Opened::Failed;
    std::array<std::uint8_t, kFileMagic.size()> magic{};
    const ssize_t got = readFully(files_, fd_, magic.data(), magic.size(), 0);
    if (got < 0) return Opened::Failed;
    // Only the bytes that were read are compared: an empty file, or one holding just the first
    // five bytes of the magic, passes here and counts as Missing below.
    if (!std::equal(magic.begin(), magic.begin() + got, kFileMagic.begin())) return Opened::NotOurs;
    if (std::uint64_t(got) < kFileHeaderBytes) {
        // A kill while the file was being created: it never held an entry.
        close();
        return Opened::Missing;
    }
    if (!readEntries(std::uint64_t(size))) {
        // Entries begin at 16 or later, so a place above 0 means damage, and 0 a read that failed.
        if (damagedAt_ > 0) return Opened::Damaged;
        return Opened::Failed;
    }
    return Opened::Open;
}

// Reads the entries' headers and checks each body against its trailer, streaming.
bool UndoFile::readEntries(std::uint64_t size)
{
    std::vector<std::uint8_t> chunk(kWriteBuffer);
    std::uint64_t at = kFileHeaderBytes;
    // A cut entry is no failure: the entries before it stay usable, and wholeEnd_ stays at its
    // start, where dropCut truncates.
    const auto cut = [&] {
        cutEntry_ = true;
        return true;
    };
    while (at < size) {
        wholeEnd_ = at;
        std::uint8_t header[kEntryHeaderBytes];
        if (size - at < kEntryHeaderBytes) return cut();
        if (readFully(files_, fd_, header, sizeof header, at) != ssize_t(sizeof header)) return false;
        const bool magic = std::equal(kEntryMagic.begin(), kEntryMagic.end(), header);
        if (magic && header[kStateAt] == kBeingWritten) return cut();
        UndoEntry entry{at, EntryState(header[kStateAt]), getLe(header + 32, 8),
                        std::int64_t(getLe(header + 40, 8)), {}};
        const std::uint64_t regions = getLe(header + 16, 8), body = getLe(header + 24, 8);
        const std::uint64_t bodyAt = at + kEntryHeaderBytes;
        // Testing `body` alone first keeps a huge damaged length from wrapping the sum round to a
        // small one.
        const bool fits = body <= size && bodyAt + body + kTrailerBytes <= size;
        if (!magic || !validState(header[kStateAt]) || !fits) {
            // An entry whose bytes run past the end was cut short; anything else is damage.
            if (magic && !fits) return cut();
            damagedAt_ = at;
            return false;
        }
        decode::Sha256Digest digest;
        std::uint64_t position = bodyAt;
        bool sound = true;
        // The region count is not relied on: a region that would pass the end of the body stops
        // the loop, however many the header claims.
        for (std::uint64_t r = 0; r < regions && sound; ++r) {
            std::uint8_t regionHeader[kRegionHeaderBytes];
            if (position + kRegionHeaderBytes > bodyAt + body ||
                readFully(files_, fd_, regionHeader, sizeof regionHeader, position) != ssize_t(sizeof regionHeader)) {
                sound = false;
                break;
            }
            digest.add(regionHeader, sizeof regionHeader);
            const auto length = std::uint32_t(getLe(regionHeader + 8, 4));
            const std::uint64_t offset = getLe(regionHeader, 8);
            const std::uint64_t bytesAt = position + kRegionHeaderBytes;
            // Regions must rise in the source without overlapping: after one at 100 of 50 bytes,
            // the next may begin at 150 but not at 149.
            sound = length > 0 && length <= kLongestRegion && bytesAt + 2ull * length <= bodyAt + body &&
                    (entry.regions.empty() || entry.regions.back().offset + entry.regions.back().length <= offset);
            for (std::uint64_t done = 0; sound && done < 2ull * length;) {
                const auto n = std::size_t(std::min<std::uint64_t>(chunk.size(), 2ull * length - done));
                sound = readFully(files_, fd_, chunk.data(), n, bytesAt + done) == ssize_t(n);
                digest.add(chunk.data(), n);
                done += n;
            }
            entry.regions.push_back({offset, length, bytesAt});
            position = bytesAt + 2ull * length;
        }
        std::uint8_t trailer[kTrailerBytes];
        // The regions must fill the body exactly; bytes left over make the entry unsound.
        sound = sound && position == bodyAt + body &&
                readFully(files_, fd_, trailer, sizeof trailer, position) == ssize_t(sizeof trailer);
        if (sound) {
            // The header's fields come last in the digest, as finishEntry adds them: it knows the
            // count and body length only after the regions.
            digest.add(header + kCoveredFrom, kEntryHeaderBytes - kCoveredFrom);
            sound = std::memcmp(digest.finish().data(), trailer, sizeof trailer) == 0;
        }
        const std::uint64_t end = position + kTrailerBytes;
        if (!sound) {
            // The last entry may be cut short with its header already in place only where the
            // system wrote the header before the body (a power cut); before it, it is damage.
            if (bodyAt + body + kTrailerBytes == size) return cut();
            damagedAt_ = at;
            return false;
        }
        entries_.push_back(std::move(entry));
        at = end;
    }
    wholeEnd_ = at;
    return true;
}

// Nothing is synced here; finishEntry syncs the file, and its directory with the first entry. When
// the magic can't be written the file is removed again, and errno still tells of the write, not of
// the clean-up.
bool UndoFile::create(const std::string& path, unsigned mode)
{
    path_ = path;
    fd_ = files_.createForUpdate(path.c_str(), mode);
    if (fd_ < 0) return false;
    wholeEnd_ = kFileHeaderBytes;
    if (writeAllAt(files_, fd_, kFileMagic.data(), kFileMagic.size(), 0)) return true;
    const int error = errno;
    files_.close(fd_);
    fd_ = -1;
    files_.remove(path.c_str());
    errno = error;
    return false;
}

bool UndoFile::readOld(const UndoRegion& region, std::uint8_t* bytes)
{
    return readPart(region, 0, region.length, bytes);
}

// The new bytes follow the old: for 100 bytes with oldAt 80, they begin at 180.
bool UndoFile::readNew(const UndoRegion& region, std::uint8_t* bytes)
{
    return readPart(region, region.length, region.length, bytes);
}

// A short read sets no errno of its own, so it is reported as EIO.
bool UndoFile::readPart(const UndoRegion& region, std::uint32_t from, std::uint32_t count,
                        std::uint8_t* bytes)
{
    const ssize_t got = readFully(files_, fd_, bytes, count, region.oldAt + from);
    if (got >= 0 && got != ssize_t(count)) errno = EIO;
    return got == ssize_t(count);
}

// `index` must be that of an entry in entries_. The state in memory changes only after the sync,
// so it never runs ahead of what is durable.
bool UndoFile::setState(std::size_t index, EntryState state)
{
    const auto byte = std::uint8_t(state);
    if (!writeAllAt(files_, fd_, &byte, 1, entries_[index].at + kStateAt)) return false;
    if (files_.sync(fd_) != 0) return false;
    entries_[index].state = state;
    return true;
}

bool UndoFile::truncateTo(std::uint64_t size)
{
    if (size <= kFileHeaderBytes) {
        // Nothing left to undo: the file goes, durably, or the removal may be undone by a power
        // cut (removed() tells that it is gone meanwhile).
        close();
        if (files_.remove(path_.c_str()) != 0) return false;
        // Set before the directory is synced, so that dropLast can tell a file that is gone from
        // one that could not be removed, though both return false.
        removed_ = true;
        return files_.syncDirectory(std::filesystem::path(path_).parent_path().c_str()) == 0;
    }
    return files_.truncate(fd_, size) == 0 && files_.sync(fd_) == 0;
}

// Truncating at the last entry's start also takes away a cut entry behind it. Where the file was
// removed but its directory not synced, the entry leaves the list and the result is still false.
bool UndoFile::dropLast()
{
    if (entries_.empty()) return false;
    const std::uint64_t at = entries_.back().at;
    const bool dropped = truncateTo(at);
    if (!dropped && !removed_) return false;
    entries_.pop_back();
    wholeEnd_ = at;
    cutEntry_ = false;
    return dropped;
}

// Belongs before beginEntry, which writes at the same place: the tail of a longer cut entry would
// stay behind the new one and could read as damage. With no whole entry before the cut one, the
// whole file goes.
bool UndoFile::dropCut()
{
    if (!cutEntry_) return true;
    if (!truncateTo(wholeEnd_)) return false;
    cutEntry_ = false;
    return true;
}

// The header goes out first, marked as being written, so that after a kill the next open finds a
// cut entry here.
bool UndoFile::beginEntry(std::uint64_t sourceSize)
{
    pending_ = std::make_unique<Pending>();
    pending_->at = wholeEnd_;
    pending_->sourceSize = sourceSize;
    pending_->buffer.reserve(kWriteBuffer);
    std::uint8_t header[kEntryHeaderBytes] = {};
    std::copy(kEntryMagic.begin(), kEntryMagic.end(), header);
    header[kStateAt] = kBeingWritten;
    pending_->end = wholeEnd_ + kEntryHeaderBytes;
    return writeAllAt(files_, fd_, header, sizeof header, wholeEnd_);
}

// Needs beginEntry first. Both spans must be equally long, as one length is stored for the two,
// and the regions must come in rising order, not empty, not overlapping and within kLongestRegion,
// or readEntries will refuse the entry; none of this is checked here.
bool UndoFile::addRegion(std::uint64_t offset, std::span<const std::uint8_t> oldBytes,
                         std::span<const std::uint8_t> newBytes)
{
    Pending& entry = *pending_;
    std::uint8_t header[kRegionHeaderBytes] = {};
    putLe(header, offset, 8);
    putLe(header + 8, oldBytes.size(), 4);
    // Counts the bytes still waiting: in an entry at 16 the first region's old bytes lie at 64 + 0
    // + 16 = 80, and after 100 bytes of it the next one's at 64 + 216 + 16 = 296.
    const std::uint64_t bytesAt = entry.end + entry.buffer.size() + kRegionHeaderBytes;
    entry.regions.push_back({offset, std::uint32_t(oldBytes.size()), bytesAt});
    for (const auto part : {std::span<const std::uint8_t>(header, sizeof header), oldBytes, newBytes}) {
        entry.digest.add(part.data(), part.size());
        entry.buffer.insert(entry.buffer.end(), part.begin(), part.end());
    }
    if (entry.buffer.size() < kWriteBuffer) return true;
    const bool written = writeAllAt(files_, fd_, entry.buffer.data(), entry.buffer.size(), entry.end);
    // Moves on even when the write failed, so after false the entry can't be continued, only
    // abandoned.
    entry.end += entry.buffer.size();
    entry.buffer.clear();
    return written;
}

// On false pending_ is kept, so that abandonEntry still knows where to truncate.
bool UndoFile::finishEntry()
{
    Pending& entry = *pending_;
    if (!writeAllAt(files_, fd_, entry.buffer.data(), entry.buffer.size(), entry.end)) return false;
    entry.end += entry.buffer.size();
    const std::uint64_t body = entry.end - entry.at - kEntryHeaderBytes;
    std::uint8_t header[kEntryHeaderBytes] = {};
    std::copy(kEntryMagic.begin(), kEntryMagic.end(), header);
    header[kStateAt] = std::uint8_t(EntryState::Written);
    const std::int64_t now = std::time(nullptr);
    putLe(header + 16, entry.regions.size(), 8);
    putLe(header + 24, body, 8);
    putLe(header + 32, entry.sourceSize, 8);
    putLe(header + 40, std::uint64_t(now), 8);
    entry.digest.add(header + kCoveredFrom, kEntryHeaderBytes - kCoveredFrom);
    const std::string trailer = entry.digest.finish();
    // Body and trailer first, the header last: until the header is in place the entry reads as
    // one being written, which never took effect. One sync makes it all durable; where a power
    // cut left the header without all of the body, the trailer does not match and the entry
    // counts as cut short, which it is: no byte of the source is written before the sync ends.
    if (!writeAllAt(files_, fd_, trailer.data(), trailer.size(), entry.end) ||
        !writeAllAt(files_, fd_, header, sizeof header, entry.at) || files_.sync(fd_) != 0)
        return false;
    // The first entry may be in a file just created, whose name must be durable as well; later
    // entries find it so.
    if (entries_.empty() &&
        files_.syncDirectory(std::filesystem::path(path_).parent_path().c_str()) != 0)
        return false;
    entries_.push_back({entry.at, EntryState::Written, entry.sourceSize, now, std::move(entry.regions)});
    wholeEnd_ = entry.end + kTrailerBytes;
    pending_.reset();
    return true;
}

// wholeEnd_ needs no change, since only a finished entry moves it on. Giving up the first entry
// truncates to 16 and so removes the file.
bool UndoFile::abandonEntry()
{
    if (!pending_) return true;
    const std::uint64_t at = pending_->at;
    pending_.reset();
    return truncateTo(at);
}

} // namespace rastek::putback
