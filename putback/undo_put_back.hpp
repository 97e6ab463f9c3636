#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"
#include "reason.hpp"

namespace rastek::putback {

struct UndoResult {
    enum class Status {
        Done,           // the last put-back is taken back
        NothingToUndo,  // no undo file, or nothing left in it
        Refused,        // the source does not hold what the put-back wrote: nothing written
        WriteFailed,    // the source could not be written: running the undo again finishes it
    };
    Status status = Status::Done;
    std::string source;    // the file, its links resolved
    std::string undoFile;
    std::string reason;    // why, for every status but Done
    Reason why;            // the same, for a program that says it in its own words
    std::vector<std::string> notes;  // earlier runs cut short
    std::vector<Reason> noteWhys;    // the same notes, for a program that says them in its own words
    std::string when;      // the time of the put-back taken back
    std::uint64_t regions = 0;       // stretches put back
    std::size_t putBacksLeft = 0;    // earlier put-backs that a further undo takes back
};

// Takes the last put-back into `source` back: checks that the source holds the bytes that put-back
// wrote (or, for one cut short, its old or new bytes), marks the entry as being undone, writes the
// old bytes, makes them durable and drops the entry (and the undo file with the last one).
UndoResult undoLastPutBack(const std::string& source, FileLayer& files = posixFileLayer());

// What undoLastPutBack would take back from `source`, writing nothing and reading only the undo
// file: Done with the time of that put-back, its stretches and the put-backs left after it;
// NothingToUndo or Refused with the reason. Whether the source still holds what that put-back
// wrote is checked by the undo itself.
UndoResult lastPutBackOf(const std::string& source, FileLayer& files = posixFileLayer());

} // namespace rastek::putback
