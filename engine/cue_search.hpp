#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "sources/cue_sheet.hpp"
#include "extract_flags.hpp"
#include "platform/file_layer.hpp"
#include "input_scanner.hpp"
#include "run_host.hpp"

namespace rastek {

// The files searched so far where a cue sheet may name them again: the files that cue sheets
// named and the files named alone. A file is searched once, whether a cue sheet or the user
// named it first. Files found by a wildcard are not kept.
class SearchedFiles {
public:
    // A file named alone (relative to the current directory): false when a cue sheet's search
    // took it already; otherwise it is kept and true.
    bool takeNamed(const std::string& path);
    // A file a cue sheet names: false when it was searched already; otherwise it is kept and true.
    bool takeForCueSheet(const std::string& path);

private:
    using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device and inode
    std::map<Identity, bool> files_;                            // true: through a cue sheet
};

// Searches the files a cue sheet names, in its order, as a search of each file named alone would:
// the parts its data tracks take, each read with its track's sector framing, and nothing of its
// audio tracks. A file that can't be found or read is named in a message; a text that is no cue
// sheet is said so and searched as the plain file it is.
class CueSheetSearch {
public:
    CueSheetSearch(RunHost& host, FileLayer& files, InputScanner& scanner, SearchedFiles& searched,
                   ExtractFlags flags, const std::string& signalFile);

    // `name` is the sheet in the current directory, `pathPrefix` leads to that directory from
    // where the engine call started.
    ScanOutcome search(const std::string& name, const std::string& pathPrefix);

private:
    struct SheetText {
        bool opened = false;
        std::string text;
        std::string refusal;
    };

    SheetText readSheet(const std::string& name);
    // `sheetPath` names the sheet in what the record keeps of each image.
    ScanOutcome searchFile(const CueFile& file, const std::string& pathPrefix, const std::string& sheetPath);
    std::optional<ScanOutcome> betweenFiles();
    void report(const EngineMessage& message);

    RunHost& host_;
    FileLayer& files_;
    InputScanner& scanner_;
    SearchedFiles& searched_;
    ExtractFlags flags_;
    const std::string& signalFile_;
    bool fileSearched_ = false;
};

} // namespace rastek
