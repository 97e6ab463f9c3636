#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "putback/record_file.hpp"

// How an image of an output directory stands against the file it was taken from, as the preview
// shows it. The image is its TIM file, or its PNG file where only that was edited, as a put-back
// would take it.
struct SourceState {
    enum class Kind {
        Unrecorded,        // no record beside the image: nothing to say
        NotInRecord,       // the record names no such image
        Same,              // the source holds the image as its files are
        PutBack,           // the same, and that differs from how it was taken out: put back
        Differs,           // the source holds the image as it was taken out; its files differ
        SourceChanged,     // the source holds something else there
        SourceMissing,
        SourceUnreadable,  // `error` says why, or 0: no data at the place
    };
    Kind kind = Kind::Unrecorded;
    std::string source;
    std::uint64_t changedBytes = 0;  // for Differs
    std::string pngProblem;          // for Differs: the edited PNG file can't be put back, why
    int error = 0;
};

// Tells the preview each image's state. The record of the shown directory is kept while it stays
// as it is on the disk, and only the sectors that hold the image are read from its source: a step
// from one image to the next reads one line's worth of record and one image's worth of source.
class SourceStates {
public:
    // The TIM file at `timPath`. It is read only when the record names it, and then whole, as
    // the bytes its source holds are: a recorded image is never larger than the video memory.
    SourceState of(const std::string& timPath);

private:
    const rastek::putback::Record* recordOf(const std::string& directory);

    std::string directory_;
    struct stat recordInfo_ {};
    std::optional<rastek::putback::Record> record_;
};
