#pragma once

#include <string>

namespace rastek {

// Where a cue sheet's FILE name leads, sought in the sheet's folder and below it only. Windows
// separators count ("cdimage\game.iso"); a name (or a folder on the way) missing as written is
// sought without regard to the case of its letters; a name in Shift-JIS or another Windows code
// page is sought as UTF-8 too, as a copy to this system names it. An absolute path
// ("C:\Rips\game.bin", "/etc/shadow") and a path that climbs out of the folder ("..") are
// sought by their last part alone, beside the sheet: a sheet reads the files of its own rip.
struct CueFileName {
    std::string found;   // relative to the sheet's folder, as named on disk; empty: none
    std::string sought;  // what was looked for (relative), for a message when nothing was found
    bool lastPartOnly = false;  // the name was absolute or left the folder
};

CueFileName findCueFile(const std::string& sheetFolder, const std::string& name);

} // namespace rastek
