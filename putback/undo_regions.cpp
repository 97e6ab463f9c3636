/*
 * Compares a source with the old and new bytes kept in an undo entry, and writes either set back.
 * Both operations load one region at a time through RegionBytes, so memory use follows the longest
 * region, not the whole entry. Checking changes nothing; restoring doesn't judge what it
 * overwrites, so a caller has to check first.
 */
#include "undo_regions.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "sources/data_source.hpp"

namespace rastek::putback {
namespace {

// The old, new and present bytes of one region at a time.
struct RegionBytes {
    std::vector<std::uint8_t> old, fresh, present;

    bool read(FileLayer& files, int fd, UndoFile& undo, const UndoRegion& region)
    {
        old.resize(region.length);
        fresh.resize(region.length);
        present.resize(region.length);
        if (!undo.readOld(region, old.data()) || !undo.readNew(region, fresh.data())) return false;
        const ssize_t got = readFully(files, fd, present.data(), region.length, region.offset);
        if (got < 0) return false;
        // A source cut shorter than the region holds neither the old nor the new bytes there.
        present.resize(std::size_t(got));
        return true;
    }
};

} // namespace

// An empty optional is a read error with errno, unlike Other, which is a finding about the source.
std::optional<RegionsCheck> checkRegions(FileLayer& files, int fd, UndoFile& undo, const UndoEntry& entry)
{
    bool allOld = true, allNew = true;
    RegionBytes bytes;
    for (const UndoRegion& region : entry.regions) {
        if (!bytes.read(files, fd, undo, region)) return std::nullopt;
        if (bytes.present.size() != region.length) return RegionsCheck{RegionsHold::Other, region.offset};
        // Judged byte by byte, since a write may stop inside a region: old 11 22, new 33 44 and
        // present 33 22 give Mixed, while 33 55 gives Other.
        for (std::size_t i = 0; i < region.length; ++i) {
            const bool isOld = bytes.present[i] == bytes.old[i], isNew = bytes.present[i] == bytes.fresh[i];
            if (!isOld && !isNew) return RegionsCheck{RegionsHold::Other, region.offset};
            allOld = allOld && isOld;
            allNew = allNew && isNew;
        }
    }
    // New is tested first: where old and new bytes are equal throughout, or there are no regions,
    // both flags are true and a Complete entry must still pass.
    if (allNew) return RegionsCheck{RegionsHold::New, 0};
    return RegionsCheck{allOld ? RegionsHold::Old : RegionsHold::Mixed, 0};
}

bool restoreRegions(FileLayer& files, int fd, UndoFile& undo, const UndoEntry& entry, bool newBytes,
                    std::size_t count)
{
    RegionBytes bytes;
    for (std::size_t i = 0; i < entry.regions.size() && i < count; ++i) {
        const UndoRegion& region = entry.regions[i];
        if (!bytes.read(files, fd, undo, region)) return false;
        const std::vector<std::uint8_t>& wanted = newBytes ? bytes.fresh : bytes.old;
        // Regions already restored are skipped, which makes a repeated run cheap.
        if (bytes.present == wanted) continue;
        if (!writeAllAt(files, fd, wanted.data(), wanted.size(), region.offset)) return false;
    }
    // One sync covers all the writes, so true means the bytes are durable.
    return files.sync(fd) == 0;
}

std::string entryTime(const UndoEntry& entry)
{
    // Shown in the machine's local time zone.
    const std::time_t time = std::time_t(entry.time);
    std::tm parts{};
    localtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace rastek::putback
