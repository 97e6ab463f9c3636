#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"

namespace rastek::putback {

// Beside every source that a put-back changed lies NAME.rastek-undo: for each put-back an entry
// with the old and the new bytes of every stretch of the source it rewrote. An entry is written
// whole and made durable before the first byte of the source changes, and marked complete once
// the source's new bytes are durable; --undo takes the last entry back and drops it.
//
// The file: 16 bytes "RASTEK UNDO 1\n\0\0", then the entries. An entry: a 48-byte header
// ("ENTRY\0\0\0", its state and 7 zero bytes, then as 64-bit little-endian numbers the count of
// regions, the bytes of the body, the source's size and the time of the put-back in seconds since
// 1970), the body (each region: its offset in the source as 64 bits, its length as 32, 32 zero
// bits, the old bytes, the new bytes) and the SHA-256 of the body followed by the header's last
// 32 bytes. The header is written last: an entry cut short by a kill is recognisable as such.
inline constexpr const char* kUndoSuffix = ".rastek-undo";

enum class EntryState : std::uint8_t {
    Written = 0,   // whole and durable; the source may be changed in part or whole
    Complete = 1,  // the source holds its new bytes, durably
    Undoing = 2,   // its old bytes are being put back
};

// One stretch of the source that a put-back rewrites.
struct UndoRegion {
    std::uint64_t offset = 0;  // in the source
    std::uint32_t length = 0;
    std::uint64_t oldAt = 0;   // where its old bytes lie in the undo file; the new ones follow
};

struct UndoEntry {
    std::uint64_t at = 0;  // where it begins in the undo file
    EntryState state = EntryState::Written;
    std::uint64_t sourceSize = 0;
    std::int64_t time = 0;
    std::vector<UndoRegion> regions;  // in rising order of offset, none overlapping
};

// An undo file open for reading and writing, with what its entries hold.
class UndoFile {
public:
    enum class Opened { Missing, Open, NotOurs, Damaged, Failed };

    explicit UndoFile(FileLayer& files);
    ~UndoFile();
    UndoFile(const UndoFile&) = delete;
    UndoFile& operator=(const UndoFile&) = delete;

    // Opens and reads the undo file at `path`. Missing: there is none (or only the start of one
    // whose creation a kill cut short). NotOurs: something else has the name. Damaged: an entry
    // before the last is not whole. Failed: errno. `readOnly`: for reading only.
    Opened open(const std::string& path, bool readOnly = false);
    // Creates the undo file with the permission bits `mode`; false with errno.
    bool create(const std::string& path, unsigned mode);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Where reading stopped for Damaged, for the message.
    std::uint64_t damagedAt() const { return damagedAt_; }

    const std::vector<UndoEntry>& entries() const { return entries_; }
    // An entry after the last whole one was cut short by a kill before it took effect.
    bool hasCutEntry() const { return cutEntry_; }
    // The end of the whole entries: where a new entry goes.
    std::uint64_t wholeEnd() const { return wholeEnd_; }

    // Reads a region's old or new bytes; false with errno.
    bool readOld(const UndoRegion& region, std::uint8_t* bytes);
    bool readNew(const UndoRegion& region, std::uint8_t* bytes);
    // Reads `count` bytes from `from` on of the region's old bytes followed by its new ones.
    bool readPart(const UndoRegion& region, std::uint32_t from, std::uint32_t count, std::uint8_t* bytes);

    // Sets the state of the entry `index` and makes it durable.
    bool setState(std::size_t index, EntryState state);
    // Drops the last entry, or a cut one after the whole entries, and makes that durable. When no
    // entry is left, the file itself goes (removed() then true; false when its removal could not
    // be made durable).
    bool dropLast();
    bool dropCut();
    bool removed() const { return fd_ < 0 && removed_; }
    void close();

    // Adds an entry: begin, add each region (in rising order), finish. The entry counts once
    // finish() made it durable; abandon() takes back what was begun.
    bool beginEntry(std::uint64_t sourceSize);
    bool addRegion(std::uint64_t offset, std::span<const std::uint8_t> oldBytes,
                   std::span<const std::uint8_t> newBytes);
    bool finishEntry();
    bool abandonEntry();

private:
    bool readEntries(std::uint64_t size);
    bool truncateTo(std::uint64_t size);

    FileLayer& files_;
    int fd_ = -1;
    std::string path_;
    std::vector<UndoEntry> entries_;
    bool cutEntry_ = false;
    bool removed_ = false;
    std::uint64_t wholeEnd_ = 0;
    std::uint64_t damagedAt_ = 0;
    // The entry being written.
    struct Pending;
    std::unique_ptr<Pending> pending_;
};

// The path of the undo file of the source at `sourcePath` (a resolved path).
std::string undoPathOf(const std::string& sourcePath);

} // namespace rastek::putback
