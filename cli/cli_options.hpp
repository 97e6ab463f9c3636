#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/extract_flags.hpp"
#include "engine/lenient_header.hpp"
#include "sources/sector_layout.hpp"

namespace rastek {
class Engine;
}

namespace rastek::cli {

struct CliOptions {
    std::vector<std::string> inputs;
    std::string outputDirectory = ".";
    std::string baseName = "Save";
    std::string dirPattern;  // empty: no walk
    ExtractFlags flags = OPTU;
    std::vector<std::string> skipExtensions;
    std::uint64_t skipBytes = 0;
    bool ask = false;
    bool list = false;
    bool quiet = false;
    SectorReading sectors = SectorReading::Auto;
    Recognition recognition = Recognition::Regular;
    bool clutless = false;  // images without a colour table (flag word 0 or 1) too
    bool png = false;     // NAME.PNG beside each image written
    bool json = false;    // JSON Lines on standard output
    bool unique = false;  // an image equal to one written before is not written again
    // Converting TIM files (the INPUTs) into PNG files instead of searching.
    bool toPng = false;
    bool outputGiven = false;  // -o given; --to-png writes beside each file otherwise
    std::uint32_t table = 0;
    bool allTables = false;
    // --clut FILE.TIM[:ROW]: the colour table shown for images without one of their own, with
    // --to-png and --png.
    std::optional<std::string> tableFile;
    std::uint32_t tableFileRow = 0;
    // Drawing the images of one INPUT (a directory's TIM files, or a file searched) where they go
    // in video memory, into the PNG file that -o names.
    bool vram = false;
    // Where each image written came from, in OUT/rastek-record.jsonl, for putting it back.
    bool record = false;
    // Putting edited images (the INPUTs) back into their sources, or taking a put-back back.
    bool putBack = false;
    bool undo = false;
    bool dryRun = false;
    bool force = false;
    bool fitColours = false;
    // Threads in all for the search and the work beside it (writing PNG files); 1: the search's
    // own alone.
    unsigned threads = 0;  // 0: one for each core
};

// The parsed options, or the exit status when the program is to stop at once (help, or a usage
// error already reported on standard error).
struct ParseResult {
    std::optional<CliOptions> options;
    int exitStatus = 0;
};

ParseResult parseCommandLine(int argc, const char* const* argv);

// Gives `engine` the options that decide what its searches find and how they read: how disc
// images are read, which images are recognised, and the threads that decode compressed disc
// images. Every command that searches calls this alone, so that each takes every such option.
void applySearchOptions(const CliOptions& options, Engine& engine);

inline constexpr int kUsageError = 2;

} // namespace rastek::cli
