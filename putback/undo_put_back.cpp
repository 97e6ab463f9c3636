/*
 * Takes the newest put-back of a source back by writing its old bytes over the new ones, or
 * reports which put-back that would be. The undo runs in a fixed order: lock the source, read the
 * undo file, drop a cut entry, check size and regions, mark the entry as Undoing, restore, then
 * drop the entry. The checks come before the first write to the source, and the entry is dropped
 * last, so an interrupted undo can be run again from it. Both functions fill one UndoResult, which
 * stop() turns into a refusal or failure.
 */
#include "undo_put_back.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "undo_file.hpp"
#include "undo_regions.hpp"

namespace rastek::putback {
namespace {

using Status = UndoResult::Status;

// Works on a copy, so what the caller has gathered so far, such as the paths and notes, goes out
// with the failure.
UndoResult stop(UndoResult result, Status status, std::string reason)
{
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

// Whether the source's regions allow the last entry to be taken back; its reason when not.
std::string refusalFor(const UndoEntry& entry, const RegionsCheck& check, const std::string& undoPath)
{
    const std::string where = " at offset " + std::to_string(check.firstOther);
    if (check.holds == RegionsHold::Other)
        return "does not hold what the put-back of " + entryTime(entry) + " wrote" + where + ": " + undoPath +
               " belongs to another file, or something else changed it since; nothing written";
    // A Complete entry promises all the new bytes, so a mix means a later change. In the other two
    // states the put-back or its undo may have stopped halfway, and old and new side by side are
    // expected.
    if (entry.state == EntryState::Complete && check.holds != RegionsHold::New)
        return "does not hold all that the put-back of " + entryTime(entry) + " wrote: something else changed it "
               "since; nothing written";
    return {};
}

// Opens the source's undo file; the result to stop with when there is none to use.
std::optional<UndoResult> openUndo(const UndoResult& result, UndoFile& undo)
{
    switch (undo.open(result.undoFile)) {
    case UndoFile::Opened::Open: return std::nullopt;
    case UndoFile::Opened::Missing: return stop(result, Status::NothingToUndo, "has no undo file (" + result.undoFile + ")");
    case UndoFile::Opened::NotOurs: return stop(result, Status::Refused, result.undoFile + " is not an undo file of rastek");
    case UndoFile::Opened::Damaged:
        return stop(result, Status::Refused,
                    result.undoFile + " is damaged at byte " + std::to_string(undo.damagedAt()));
    case UndoFile::Opened::Failed: break;
    }
    return stop(result, Status::Refused, result.undoFile + ": " + std::strerror(errno));
}

// The source's path with its links resolved, and its undo file's; the reason when it has none.
std::optional<UndoResult> resolveSource(const std::string& source, UndoResult& result)
{
    // Resolving links puts the undo file beside the real file, whichever link was named. With a
    // null buffer realpath allocates the string, which is freed once copied.
    char* resolved = ::realpath(source.c_str(), nullptr);
    if (!resolved) return stop(result, Status::Refused, std::strerror(errno));
    result.source = resolved;
    std::free(resolved);
    result.undoFile = undoPathOf(result.source);
    return std::nullopt;
}

} // namespace

UndoResult undoLastPutBack(const std::string& source, FileLayer& files)
{
    UndoResult result;
    if (std::optional<UndoResult> unresolved = resolveSource(source, result)) return *unresolved;

    const int fd = files.openForUpdate(result.source.c_str());
    if (fd < 0) return stop(result, Status::Refused, std::string("can't be written: ") + std::strerror(errno));
    // Declared before `undo`, so it is destroyed after it: the source stays open until the undo
    // file is closed, on the early returns too.
    struct Closer {
        FileLayer& files;
        int fd;
        ~Closer() { files.close(fd); }
    } closer{files, fd};
    // Taken before the undo file is read, so that two undos don't both act on the same last entry.
    if (files.lock(fd, false) != 0)
        return stop(result, Status::Refused,
                    errno == EWOULDBLOCK ? "another put-back or undo is working on it" : std::strerror(errno));

    UndoFile undo(files);
    if (std::optional<UndoResult> unopened = openUndo(result, undo)) return *unopened;
    // A cut entry took effect nowhere in the source, so removing it needs no restoring. If it was
    // the sole entry, the undo file goes with it, and the result is NothingToUndo with this note.
    if (undo.hasCutEntry()) {
        if (!undo.dropCut()) return stop(result, Status::WriteFailed, result.undoFile + ": " + std::strerror(errno));
        result.notes.push_back("a put-back was cut short before it changed anything; what it began of its undo "
                               "entry is removed");
    }
    if (undo.entries().empty()) return stop(result, Status::NothingToUndo, "has no put-back left to undo");

    const UndoEntry& entry = undo.entries().back();
    result.when = entryTime(entry);
    result.regions = entry.regions.size();
    const std::int64_t size = files.sizeOf(fd);
    if (size < 0 || std::uint64_t(size) != entry.sourceSize)
        return stop(result, Status::Refused,
                    "is " + std::to_string(size) + " bytes long, the put-back of " + result.when + " left it " +
                        std::to_string(entry.sourceSize) + "; nothing written");
    const auto check = checkRegions(files, fd, undo, entry);
    if (!check) return stop(result, Status::Refused, std::strerror(errno));
    if (const std::string refusal = refusalFor(entry, *check, result.undoFile); !refusal.empty())
        return stop(result, Status::Refused, refusal);
    // The source may hold old bytes, new bytes or both here; writing all the old ones back is
    // right in each case.
    if (entry.state == EntryState::Written)
        result.notes.push_back("the put-back of " + result.when + " was cut short; its old bytes are put back");
    if (entry.state == EntryState::Undoing)
        result.notes.push_back("an undo of the put-back of " + result.when + " was cut short; it is finished now");

    // Marked first: an undo cut short leaves the old and new bytes mixed, which only a second
    // undo may finish.
    if (!undo.setState(undo.entries().size() - 1, EntryState::Undoing) ||
        !restoreRegions(files, fd, undo, undo.entries().back(), false))
        return stop(result, Status::WriteFailed,
                    std::string("can't be written: ") + std::strerror(errno) + "; run the undo again to finish it");
    // Comes after all old bytes are back, as the entry is their record. If it fails, the entry
    // stays marked Undoing and another run writes the same bytes again. `entry` must not be used
    // past this call.
    if (!undo.dropLast())
        return stop(result, Status::WriteFailed,
                    "holds its old bytes again, but " + result.undoFile + " could not be shortened (" +
                        std::strerror(errno) + "); run the undo again to finish it");
    result.putBacksLeft = undo.entries().size();
    return result;
}

// Changes nothing: it takes no lock, doesn't open the source and leaves a cut entry where it is.
// The count is what an undo would leave, so three entries give 2.
UndoResult lastPutBackOf(const std::string& source, FileLayer& files)
{
    UndoResult result;
    if (std::optional<UndoResult> unresolved = resolveSource(source, result)) return *unresolved;
    UndoFile undo(files);
    if (std::optional<UndoResult> unopened = openUndo(result, undo)) return *unopened;
    if (undo.entries().empty()) return stop(result, Status::NothingToUndo, "has no put-back left to undo");
    const UndoEntry& entry = undo.entries().back();
    result.when = entryTime(entry);
    result.regions = entry.regions.size();
    result.putBacksLeft = undo.entries().size() - 1;
    return result;
}

} // namespace rastek::putback
