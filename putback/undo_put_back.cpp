/*
 * Takes the latest put-back into a source back, or reports what such an undo would take back. Both
 * entry points resolve the source, open its undo file and look at the last entry; the undo first
 * opens and locks the source. It then compares the source with that entry, marks the entry as
 * Undoing, writes the old bytes durably and drops the entry last. Until the entry is gone its old
 * bytes stay on disk, so a run that stops midway can be repeated. Failures come back as an
 * UndoResult with a status and a reason, not as exceptions.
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

// Works on its own copy of the result, so the paths, time and notes the caller has gathered so far
// go out with the failure.
UndoResult stop(UndoResult result, Status status, std::string reason, Reason why)
{
    result.status = status;
    result.reason = std::move(reason);
    result.why = std::move(why);
    return result;
}

// Both lists grow together: the note at index i and the Reason at index i say the same thing, so
// add notes through here.
void addNote(UndoResult& result, std::string note, Reason why)
{
    result.notes.push_back(std::move(note));
    result.noteWhys.push_back(std::move(why));
}

// The reason of a refusal, in English and as a kind with its values.
struct Refusal {
    // Empty when the undo may go ahead; the caller tests this, so a refusal must have a text.
    std::string text;
    Reason why;
};

// Whether the source's regions allow the last entry to be taken back; its reason when not.
Refusal refusalFor(const UndoEntry& entry, const RegionsCheck& check, const std::string& undoPath)
{
    // This is the start of the region that differs, not the exact byte: a foreign byte at 4100 in
    // a region that begins at 4096 is reported as 4096.
    const std::string where = " at offset " + std::to_string(check.firstOther);
    if (check.holds == RegionsHold::Other)
        return {"does not hold what the put-back of " + entryTime(entry) + " wrote" + where + ": " + undoPath +
                    " belongs to another file, or something else changed it since; nothing written",
                {Why::UndoNotAsPutBack, {entryTime(entry), std::to_string(check.firstOther), undoPath}}};
    // A complete put-back left all its new bytes in the source, so old or mixed bytes mean a later
    // change. In the states Written and Undoing a run may have stopped between two writes, so Old,
    // Mixed and New are all accepted there.
    if (entry.state == EntryState::Complete && check.holds != RegionsHold::New)
        return {"does not hold all that the put-back of " + entryTime(entry) + " wrote: something else changed it "
                "since; nothing written",
                {Why::UndoPartlyChanged, {entryTime(entry)}}};
    // An empty refusal: the undo may go ahead.
    return {};
}

// Opens the source's undo file; the result to stop with when there is none to use.
std::optional<UndoResult> openUndo(const UndoResult& result, UndoFile& undo)
{
    // An empty optional means the undo file is open and its entries are read. Failed leaves the
    // switch so that errno is reported below.
    switch (undo.open(result.undoFile)) {
    case UndoFile::Opened::Open: return std::nullopt;
    case UndoFile::Opened::Missing:
        return stop(result, Status::NothingToUndo, "has no undo file (" + result.undoFile + ")",
                    {Why::UndoNoFile, {result.undoFile}});
    case UndoFile::Opened::NotOurs:
        return stop(result, Status::Refused, result.undoFile + " is not an undo file of rastek",
                    {Why::UndoOtherFile, {result.undoFile}});
    case UndoFile::Opened::Damaged:
        return stop(result, Status::Refused, result.undoFile + " is damaged at byte " + std::to_string(undo.damagedAt()),
                    {Why::UndoFileDamaged, {result.undoFile, std::to_string(undo.damagedAt())}});
    case UndoFile::Opened::Failed: break;
    }
    return stop(result, Status::Refused, result.undoFile + ": " + std::strerror(errno),
                {Why::PathSystem, {result.undoFile, std::strerror(errno)}});
}

// The source's path with its links resolved, and its undo file's; the reason when it has none.
std::optional<UndoResult> resolveSource(const std::string& source, UndoResult& result)
{
    // The undo file lies beside the real file, not beside a link to it: for a link that leads to
    // /data/b, it is looked for as /data/b.rastek-undo. realpath allocates the path here, so it
    // has to be freed once copied.
    char* resolved = ::realpath(source.c_str(), nullptr);
    if (!resolved) return stop(result, Status::Refused, std::strerror(errno), {Why::System, {std::strerror(errno)}});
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
    if (fd < 0)
        return stop(result, Status::Refused, std::string("can't be written: ") + std::strerror(errno),
                    {Why::CantBeWritten, {std::strerror(errno)}});
    // Closes the source on each return below. It is declared before the UndoFile, so the undo file
    // is destroyed first and the source closed after it.
    struct Closer {
        FileLayer& files;
        int fd;
        ~Closer() { files.close(fd); }
    } closer{files, fd};
    // Locked before the undo file is read: another run that takes this lock can't change the
    // entries or the source between the checks and the writes.
    if (files.lock(fd, false) != 0)
        return errno == EWOULDBLOCK
                   ? stop(result, Status::Refused, "another put-back or undo is working on it", {Why::Busy, {}})
                   : stop(result, Status::Refused, std::strerror(errno), {Why::System, {std::strerror(errno)}});

    UndoFile undo(files);
    if (std::optional<UndoResult> unopened = openUndo(result, undo)) return *unopened;
    // An entry is durable before its source changes, so a cut one has nothing to restore and is
    // dropped without touching the source. If it was the sole entry, the list is empty and the
    // next check ends the run with this note still in the result.
    if (undo.hasCutEntry()) {
        if (!undo.dropCut())
            return stop(result, Status::WriteFailed, result.undoFile + ": " + std::strerror(errno),
                        {Why::PathSystem, {result.undoFile, std::strerror(errno)}});
        addNote(result,
                "a put-back was cut short before it changed anything; what it began of its undo entry is removed",
                {Why::UndoCutBegun, {}});
    }
    if (undo.entries().empty()) return stop(result, Status::NothingToUndo, "has no put-back left to undo", {Why::NothingLeftToUndo, {}});

    const UndoEntry& entry = undo.entries().back();
    // Copied into the result now, because the entry is gone after dropLast() while later messages
    // still need its time.
    result.when = entryTime(entry);
    result.regions = entry.regions.size();
    const std::int64_t size = files.sizeOf(fd);
    // A put-back rewrites stretches in place, so the size recorded in the entry must still be the
    // source's size. Another size means the offsets may no longer fit.
    if (size < 0 || std::uint64_t(size) != entry.sourceSize)
        return stop(result, Status::Refused,
                    "is " + std::to_string(size) + " bytes long, the put-back of " + result.when + " left it " +
                        std::to_string(entry.sourceSize) + "; nothing written",
                    {Why::UndoSizeChanged, {std::to_string(size), result.when, std::to_string(entry.sourceSize)}});
    // The checks that can refuse are done before setState(), so a refusal leaves the source as it
    // was.
    const auto check = checkRegions(files, fd, undo, entry);
    if (!check) return stop(result, Status::Refused, std::strerror(errno), {Why::System, {std::strerror(errno)}});
    if (Refusal refusal = refusalFor(entry, *check, result.undoFile); !refusal.text.empty())
        return stop(result, Status::Refused, std::move(refusal.text), std::move(refusal.why));
    // The source may hold even all the new bytes here, when the run stopped just before marking
    // the entry Complete; it is taken back all the same.
    if (entry.state == EntryState::Written)
        addNote(result, "the put-back of " + result.when + " was cut short; its old bytes are put back",
                {Why::UndoCutPutBack, {result.when}});
    if (entry.state == EntryState::Undoing)
        addNote(result, "an undo of the put-back of " + result.when + " was cut short; it is finished now",
                {Why::UndoCutUndo, {result.when}});

    // Marked first: an undo cut short leaves the old and new bytes mixed, which only a second
    // undo may finish.
    if (!undo.setState(undo.entries().size() - 1, EntryState::Undoing) ||
        !restoreRegions(files, fd, undo, undo.entries().back(), false))
        return stop(result, Status::WriteFailed,
                    std::string("can't be written: ") + std::strerror(errno) + "; run the undo again to finish it",
                    {Why::UndoWriteFailed, {std::strerror(errno)}});
    // Reached after restoreRegions() has synced the source. Dropping the entry earlier could lose
    // the sole copy of the old bytes.
    if (!undo.dropLast()) {
        // Should the file come back after a crash, its entry is still marked Undoing. The next
        // undo then finds the old bytes, accepts them, has no region to write and drops the entry.
        if (undo.removed())
            return stop(result, Status::WriteFailed,
                        "holds its old bytes again and " + result.undoFile + " is removed, but its removal could "
                        "not be made durable (" + std::strerror(errno) + "): should the machine stop before the "
                        "disk has it, the undo file is back, and an undo then finishes the undo",
                        {Why::UndoRemovalNotDurable, {result.undoFile, std::strerror(errno)}});
        return stop(result, Status::WriteFailed,
                    "holds its old bytes again, but " + result.undoFile + " could not be shortened (" +
                        std::strerror(errno) + "); run the undo again to finish it",
                    {Why::UndoNotShortened, {result.undoFile, std::strerror(errno)}});
    }
    result.putBacksLeft = undo.entries().size();
    return result;
}

// Takes no lock and doesn't compare the source, so an undo that follows may still refuse. A cut
// entry is left in place and isn't counted.
UndoResult lastPutBackOf(const std::string& source, FileLayer& files)
{
    UndoResult result;
    if (std::optional<UndoResult> unresolved = resolveSource(source, result)) return *unresolved;
    UndoFile undo(files);
    if (std::optional<UndoResult> unopened = openUndo(result, undo)) return *unopened;
    if (undo.entries().empty()) return stop(result, Status::NothingToUndo, "has no put-back left to undo", {Why::NothingLeftToUndo, {}});
    const UndoEntry& entry = undo.entries().back();
    result.when = entryTime(entry);
    result.regions = entry.regions.size();
    // The entry is still in the list here, unlike after an undo: with 3 entries, 2 are left.
    result.putBacksLeft = undo.entries().size() - 1;
    return result;
}

} // namespace rastek::putback
