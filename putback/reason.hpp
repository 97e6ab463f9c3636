#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/decode_reason.hpp"

namespace rastek::putback {

// What a problem or note of a put-back or an undo says, for a program that words it in a
// language of its own: its kind and the values it names, in the order listed here. The English
// text beside it says the same for the command line.
enum class Why : std::uint8_t {
    Other,                  // the English text alone
    System,                 // {the system's reason}
    NotInRecord,            // {record}
    NotInRecordDamaged,     // {record, damaged lines, the first of them}
    DamagedLine,            // {record, line, what is wrong with it}
    NoRecord,               // {record}
    RecordUnreadable,       // {record, the system's reason}
    CantBeRead,             // {the system's reason}: the subject can't be read
    CantBeWritten,          // {the system's reason}
    CantBeCreated,          // {the system's reason}
    CantBeLocked,           // {the system's reason}
    Busy,                   // another put-back or undo works on the subject
    UndoNotOurs,            // the subject is no undo file of rastek
    UndoDamaged,            // {byte}
    SizeChanged,            // {size, the put-back's time, the size it left, undo file}
    UndoCutShort,           // {the put-back's time}: an undo of it was cut short
    NotAsPutBack,           // {the put-back's time, offset, undo file}
    CutAndChanged,          // {the put-back's time, offset}
    CutBeforeChange,        // note: a put-back cut short before it changed anything
    CutEarlierUntouched,    // note {the put-back's time}: cut short before it changed anything
    CutEarlierWhole,        // note {the put-back's time}: cut short after writing everything
    CutEarlierInPart,       // note {the put-back's time}: cut short while writing
    MixedLayouts,           // {sector size or 0 for plain bytes, the other}
    NoImageThere,           // {source, length, offset, sector size or 0}
    SourceCantBeRead,       // {source, the system's reason}
    SourceNoLongerHolds,    // {source, offset, "size" when its size changed too}
    NoFiles,                // neither the TIM file nor its PNG file is there
    BothEdited,             // {TIM file, PNG file}
    TimLength,              // {the edited TIM file's length, the image's}
    Conversion,             // the conversion's reason in `detail`
    ConversionWarning,      // note: the conversion's warning in `detail`
    MadeWrongLength,        // {bytes made, image length}
    SameBytes,              // {source, one file, the other}: both would write the same bytes
    DoubtfulSector,         // {sector, source, "header" or "edc"}
    EarlierNotSettled,      // {the system's reason}
    ChangedWhileChecked,
    ChangedWhileWriting,    // {offset}
    NotMarkedComplete,      // note {the system's reason}
    SourceGone,             // {the record's source path, the system's reason}
    PathSystem,             // {path, the system's reason}
    UndoNoFile,             // {undo file}
    UndoOtherFile,          // {undo file}: no undo file of rastek
    UndoFileDamaged,        // {undo file, byte}
    NothingLeftToUndo,
    UndoSizeChanged,        // {size, the put-back's time, the size it left}
    UndoNotAsPutBack,       // {the put-back's time, offset, undo file}
    UndoPartlyChanged,      // {the put-back's time}
    UndoWriteFailed,        // {the system's reason}: running the undo again finishes it
    UndoNotShortened,       // {undo file, the system's reason}: the old bytes are back
    UndoRemovalNotDurable,  // {undo file, the system's reason}: the old bytes are back, the
                            // undo file removed, its removal perhaps not on the disk yet
    UndoCutBegun,           // note: what a put-back cut short began of its entry is removed
    UndoCutPutBack,         // note {the put-back's time}: cut short, its old bytes put back
    UndoCutUndo,            // note {the put-back's time}: an undo cut short is finished
    SourceNotRegular,       // {"directory", "device", "FIFO", "socket" or "other"}
    SourceReplaced,         // another file took the source's place while it was opened
    PlainIntoRaw,           // {sector size, then why the images were taken out as plain bytes:
                            //  "cue " and the sheet's line, "unknown", "off", "auto", "2352"...}
    SearchFindsNone,        // {source, offset, sector size or 0, "lenient" or ""}
    SearchFindsOtherLength, // {source, offset, sector size or 0, "lenient" or "", length found,
                            //  the record's}
    SearchFindsOtherMode,   // {source, offset, sector size or 0, "lenient" or "", mode found,
                            //  the record's}
    PixelsElsewhere,        // {the pixels' rectangle, the record's}
    TablesElsewhere,        // {the colour tables' rectangle or "", the record's}
    NoPictureThere,         // {source, offset, sector size or 0, "lenient" or ""}
    TimRefused,             // the refusal of the edited TIM file in `detail`
    FileChangedSize,        // {its size now}: the edited file changed while it was put back
    FileEndsEarly,          // the same, and it ends early
    ChangedWhilePutBack,    // the edited file's bytes changed between the passes
    LeftOutLaterLine,       // {record}: a later line names the TIM file without this PNG file
    LeftOutUnnamed,         // {record, its damaged lines or ""}
    OutOfMemory,            // nothing written
    OutOfMemoryWhileWriting,
    EarlierPutBackKept,     // note {source, the put-back's time}: the files are the image as it
                            // was taken out and older than that put-back, which stays
    SourceIsContainer,      // {"chd", "pbp" or "ecm"}: a compressed disc image, extracted to put back
    Count
};

struct Reason {
    Reason() = default;
    Reason(Why why, std::vector<std::string> whyValues = {}, decode::DecodeReason conversion = {})
        : kind(why), values(std::move(whyValues)), detail(std::move(conversion))
    {
    }

    Why kind = Why::Other;
    std::vector<std::string> values;
    decode::DecodeReason detail;  // the conversion's own reason, where the kind says so
};

} // namespace rastek::putback
