#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"
#include "put_back_host.hpp"
#include "reason.hpp"
#include "record_file.hpp"

namespace rastek::putback {

// What to put back: edited TIM and PNG files from output directories that hold a record, or
// such directories (every image of the record). A file that is the source of images named so
// names that source (it is listed as such in willWrite), and nothing else.
struct PutBackRequest {
    std::vector<std::string> files;
    bool dryRun = false;      // say what would change, write nothing
    bool force = false;       // rewrite sectors whose EDC did not check too
    bool fitColours = false;  // a PNG's colours not in its table get a table fitted to them
    // With dryRun: the sources are opened for reading only and not locked, to tell how the
    // images stand (a source that can't be written is not refused for that).
    bool readOnly = false;
    // The record beside every file named, read already by the caller (the preview keeps its
    // directory's), so that it is not read again; nothing: each directory's record is read.
    const Record* knownRecord = nullptr;
};

// Something that stops the put-back, or that the user is told: `subject` is the file or source
// it is about, `reason` says why in English, `why` the same for a program that says it in its
// own words.
struct Problem {
    // What stands in the way: the image's files, its record or the sectors it would write
    // (Image; BothEdited: its TIM and PNG files were both edited), or its source: gone,
    // unreadable, or holding other bytes than the record and the undo file say; or the record
    // itself (Untrusted): it names no file an image was taken out of, or bytes that the search
    // finds no such image in. Nothing a record names is written while one of its lines is so.
    enum class About { Image, BothEdited, SourceMissing, SourceUnreadable, SourceChanged, Untrusted };

    // What became of a source that could not be written: its bytes put back as they were, or
    // written in part (`why` ends with its undo file).
    enum class Written { No, TakenBack, InPart };

    std::string subject;
    std::string reason;
    About about = About::Image;
    Reason why;
    Written written = Written::No;
};

struct ImageResult {
    enum class Kind {
        Written,    // (with dryRun: would be written)
        Unchanged,  // its files equal the image as it was taken out
        InPlace,    // the source holds the new bytes already
    };
    Kind kind = Kind::Unchanged;
    std::string file;     // the edited file, or the TIM file of an image not edited
    std::string source;
    std::uint64_t offset = 0;
    std::uint64_t changedBytes = 0;  // of the image, against what the source holds now
    std::uint64_t sectors = 0;       // rewritten for it
    // Written: its files are the image as it was taken out again, changed after the earlier
    // put-back that the source holds of it: it gets the image's first bytes back.
    bool restores = false;
    // Unchanged: its files are the image as it was taken out, but the source holds an earlier
    // put-back of it that they are older than (a note says which): it is left as it is, since
    // they may be another output directory's, untouched since before that put-back.
    bool keepsPutBack = false;
};

struct SourceResult {
    std::string source;    // the file written, its links resolved
    std::string undoFile;  // its undo file
    std::uint64_t images = 0;
    std::uint64_t changedBytes = 0;
    std::uint64_t sectors = 0;  // sectors of a raw disc, 2,048-byte blocks of any other file
    bool written = false;       // its new bytes are in place and durable
};

enum class PutBackStatus {
    Done,         // every image put back or left alone (with dryRun: would be)
    Refused,      // an image, its record or its source is wrong: nothing written
    UndoFailed,   // the undo file could not be written: nothing written
    WriteFailed,  // a source could not be written: `problems` say what became of it
    Cancelled,    // nothing written
};

struct PutBackResult {
    PutBackStatus status = PutBackStatus::Done;
    std::vector<Problem> problems;  // why it was refused or failed
    std::vector<Problem> notes;     // earlier put-backs cut short, warnings of the conversion
    std::vector<ImageResult> images;
    std::vector<SourceResult> sources;
    std::uint64_t withoutFiles = 0;  // images of a record whose TIM and PNG files are both gone
    // The TIM and PNG files of a directory put back that no usable line of its record names, and
    // why: they are left out (they stop nothing).
    std::vector<Problem> leftOut;
    // There was not enough memory: nothing was written (the status is Refused), or, where
    // writing had begun, `problems` say what became of the source.
    bool outOfMemory = false;
};

// Puts the edited images back into the files they came from. Every image is checked before the
// first byte is written; one that can't be put back means nothing is written. Each source gets
// its old bytes into its undo file first, durably; then its new bytes, durably; then the undo
// entry is marked complete.
PutBackResult putBack(const PutBackRequest& request, PutBackHost& host,
                      FileLayer& files = posixFileLayer());

} // namespace rastek::putback
