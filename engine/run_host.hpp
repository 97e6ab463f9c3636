#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extract_flags.hpp"
#include "image_sink.hpp"
#include "sources/unreadable_stretch.hpp"

namespace rastek {

// A message the engine shows. `text` is the fixed text the window displays; `path` and
// `systemError` (an errno value, 0 when none) are details a terminal front end can add.
// `reason` says why in words where no system error does.
struct EngineMessage {
    std::string text;
    std::string path;
    int systemError = 0;
    std::string reason = {};
};

// Everything the engine asks of the window that hosts it: the status labels, the progress bar,
// letting pending events through, the Cancel and Skip requests, a new base name when a name is
// taken or too long, messages and the signal sound. The engine runs on the caller's thread and
// calls these at its check points only.
class RunHost {
public:
    virtual ~RunHost() = default;

    virtual void showTotalCount(std::int64_t count) = 0;           // Abcount
    virtual void showNameCount(std::int64_t count) = 0;            // Tbcount
    virtual void showOutputName(const std::string& name) = 0;      // Outputfile
    // The images of the run left out as copies of one written before (only when copies are
    // left out).
    virtual void showCopyCount(std::int64_t /*count*/) {}
    virtual void showDirectory(const std::string& directory) = 0;  // Label2, ends in '/'
    virtual void showSearchFile(const std::string& fileName) = 0;  // Search
    virtual void showProgress(int step) = 0;                       // ProgressBar1, 0 to 15
    // The same moments as showProgress, at byte precision, for front ends that want it.
    virtual void showFileProgress(std::uint64_t /*done*/, std::uint64_t /*size*/) {}

    virtual void processEvents() = 0;
    virtual bool cancelRequested() = 0;  // the status window was hidden
    virtual bool skipRequested() = 0;
    virtual void clearSkipRequest() = 0;

    // Asks for a new base name. `oldName` is the refused name with ".TIM"; `reason` is
    // kReasonTooLong or kReasonTaken. No answer (std::nullopt) ends the run: as cancelled when
    // a cancel is pending, otherwise with "Can't make the file".
    virtual std::optional<std::string> askNewBaseName(const std::string& oldName,
                                                      const std::string& reason) = 0;
    virtual void showMessage(const EngineMessage& message) = 0;
    // An image passes through damaged sectors of its file (`image.damage`); it is taken whole all
    // the same.
    virtual void noteDamagedImage(const FoundImage& /*image*/) {}
    // Bytes of the file at `path` could not be read; the search passed over them and went on
    // after them. `stretch` says where, how many and why.
    virtual void noteUnreadable(const std::string& /*path*/, const UnreadableStretch& /*stretch*/) {}
    // An image's bytes could not all be read (the read at `errorOffset` of its file failed with
    // `systemError`): it was left out, nothing of it written.
    virtual void noteUnreadImage(const FoundImage& /*image*/, std::uint64_t /*errorOffset*/,
                                 int /*systemError*/) {}
    // Sectors of a compressed disc image (the disc shown as `path`) whose blocks failed their
    // checks or could not be decoded: they read as zeros, and the search went on.
    virtual void noteDamagedContainer(const std::string& /*path*/, const SectorDamage& /*damage*/) {}
    // A directory of the walk could not be entered; the call then returns DirectoryFailed.
    virtual void noteDirectoryFailure(const std::string& /*path*/, int /*systemError*/) {}
    // A directory of the walk vanished (or became something else) before it was entered; the
    // walk passes over it and goes on.
    virtual void noteDirectoryVanished(const std::string& /*path*/) {}
    // A file that the input pattern names by its name alone was passed over because it is a
    // TIM file: those are searched only under OPTS, and then only while the pattern names one
    // file in every directory (see passesOverTimFile).
    virtual void noteTimFilePassedOver(const std::string& /*path*/, ExtractFlags /*flags*/) {}
    // Called wherever the engine sounds its signal; the host plays it only when OPTESS is set
    // in `flags` and `signalFile` exists.
    virtual void playEngineSignal(ExtractFlags flags, const std::string& signalFile) = 0;

    // The extensions to pass over under OPTN, without dots; read anew for every file.
    virtual std::vector<std::string> skipExtensions() = 0;
};

inline constexpr const char* kReasonTooLong = "This filename over 7 letters";
inline constexpr const char* kReasonTaken = "There is a same filename";

inline constexpr const char* kMessageNoMemory = "not enough memory";
inline constexpr const char* kMessageCannotOpen = "--- It can't open --- : ";
inline constexpr const char* kMessageNotCueSheet = "--- It isn't a cue sheet --- : ";
inline constexpr const char* kMessageCannotCreate = "Can't make the file";
inline constexpr const char* kMessageCannotWrite =
    "Can't Write to the file . Please check the disk space";

} // namespace rastek
