#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "putback/record_file.hpp"
#include "putback/recorded_bytes.hpp"

// How an image of an output directory stands against the file it was taken from, as the preview
// shows it: as a put-back would judge it (its own checks, run for this one image without writing
// or locking anything), so that what the preview says is what a put-back would do.
struct SourceState {
    enum class Kind {
        Unrecorded,        // no record beside the image: nothing to say
        NotInRecord,       // the record names no such image
        Same,              // the source holds the image as its files are
        PutBack,           // the same, and that differs from how it was taken out: put back
        Differs,           // a put-back would write `changedBytes` bytes of its edited file
        CannotPutBack,     // a put-back would refuse its edited file (or files): `reason`
        SourceChanged,     // the source holds something else there
        SourceMissing,
        SourceUnreadable,  // `error` says why, or 0: no data at the place
        Untrusted,         // the record names no file an image was taken out of, or bytes the
                           // search finds no such image in: `reason`
        EarlierPutBack,    // the files are as taken out and older than the put-back the source
                           // holds there, which a put-back leaves: `reason`
        InContainer,       // the source is a compressed disc image (`container`: "chd", "pbp",
                           // "ecm"), which nothing is put back into: `reason` says how to proceed
    };
    // Which of the image's files a put-back would refuse.
    enum class Refused { Tim, Png, Both };
    // The picture that the state is about: the TIM file, its edited PNG file, or what the source
    // holds (put back from the PNG file, the TIM file stays as it was taken out).
    enum class Picture { Tim, Png, Source };
    Kind kind = Kind::Unrecorded;
    std::string source;
    std::uint64_t changedBytes = 0;  // for Differs
    Refused refused = Refused::Tim;  // for CannotPutBack
    std::string reason;              // where a put-back would refuse it: why, in the window's words (UTF-8)
    int error = 0;
    Picture picture = Picture::Tim;
    std::string png;                 // the PNG file's path, for Picture::Png
    std::uint32_t pngClut = 0;       // the colour table it was drawn with
    std::string container;           // for InContainer
};

// Tells the preview each image's state. The record of the shown directory is kept while it stays
// as it is on the disk and handed to the put-back's check, which reads only the sectors that hold
// the image from its source (and the stretches that the last put-back into it wrote): a step from
// one image to the next reads no record and about one image's worth of source.
class SourceStates {
public:
    // The TIM file at `timPath`, when the record names it.
    SourceState of(const std::string& timPath);
    // What the source of the TIM file at `timPath` holds where the record says the image lies.
    rastek::putback::SourceBytes heldBytes(const std::string& timPath);

private:
    const rastek::putback::Record* recordOf(const std::string& directory);

    std::string directory_;
    struct stat recordInfo_ {};
    std::optional<rastek::putback::Record> record_;
};
