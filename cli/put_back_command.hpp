#pragma once

#include <string>
#include <vector>

namespace rastek::cli {

struct PutBackOptions {
    std::vector<std::string> files;  // edited .TIM and .PNG files, output directories
    bool dryRun = false;
    bool force = false;
    bool fitColours = false;
    bool quiet = false;
};

// Exit statuses of --put-back and --undo, besides 0 (done), 2 (usage) and 252 (not enough memory:
// nothing written, or the message says what became of the source).
inline constexpr int kPutBackRefused = 1;        // nothing written: an image, record or source is wrong
inline constexpr int kUndoNotWritten = 253;      // the undo file can't be written: nothing written
inline constexpr int kSourceNotWritten = 254;    // a source can't be written: see the message
inline constexpr int kPutBackCancelled = 255;    // Ctrl+C: nothing written

// Puts the edited images back; names each source before it is written, prints what changed (or,
// with dryRun, what would), why anything was refused and which files of a directory were left
// out. Returns the exit status.
int runPutBack(const PutBackOptions& options);

// Takes the last put-back into each source back; a cue sheet stands for the files of its data
// tracks. Returns the exit status: 1 when a source has nothing to undo or does not hold what its
// put-back wrote, 254 when it can't be written.
int runUndo(const std::vector<std::string>& sources, bool quiet);

} // namespace rastek::cli
