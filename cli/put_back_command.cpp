/*
 * Runs the put-back and undo commands: it hands the work to the putback functions, turns their
 * results into text and maps their status to an exit status. A put-back installs the interrupt
 * handler before it starts, because the host it passes along answers cancel requests from the flag
 * that handler sets. The lines about images go to standard output, the other text to standard
 * error. An undo first expands cue sheets to the files they stand for, then takes the files one
 * after another and keeps the highest status met. Both entry points turn std::bad_alloc into the
 * out-of-memory status.
 */
#include "put_back_command.hpp"

#include <algorithm>
#include <iostream>
#include <new>
#include <set>
#include <sys/stat.h>

#include "decode/tim_png.hpp"
#include "sources/cue_files.hpp"
#include "sources/cue_sheet.hpp"
#include "engine/extract_flags.hpp"
#include "putback/put_back.hpp"
#include "putback/undo_put_back.hpp"
#include "terminal_host.hpp"

namespace rastek::cli {
namespace {

using putback::ImageResult;
using putback::PutBackStatus;

// Taken from the engine's RunResult, so that this exit status can't drift from the engine's own;
// the header gives it as 252.
constexpr int kNoMemory = int(RunResult::NoMemory);

// Ctrl+C cancels until the first byte of a source is written. Before that, each source to be
// written is named: first those that only a record names (a record from elsewhere can name any
// file), then those that the command line names too.
class TerminalPutBackHost final : public putback::PutBackHost {
public:
    bool cancelRequested() override { return interruptRequested(); }

    void willWrite(const std::vector<putback::SourceToWrite>& sources) override
    {
        // Two passes over the same list, so that within each group the sources keep the order they
        // came in.
        for (const bool named : {false, true})
            for (const putback::SourceToWrite& source : sources) {
                if (source.namedByInput != named) continue;
                std::cerr << "rastek: will write " << source.path;
                if (!named) {
                    std::cerr << " (named only by ";
                    // Records "a" and "b" give "(named only by a, b)"; the separator is left out
                    // before the first.
                    for (std::size_t i = 0; i < source.records.size(); ++i)
                        std::cerr << (i ? ", " : "") << source.records[i];
                    std::cerr << ')';
                }
                std::cerr << '\n';
            }
    }
};

void report(const putback::Problem& problem)
{
    std::cerr << "rastek: " << problem.subject << ": " << problem.reason << '\n';
}

// Only a count of exactly 1 takes the singular: 0 and 2 give "0 bytes" and "2 bytes".
std::string plural(std::uint64_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// One line a changed image on standard output: FILE: N bytes in S sectors of SOURCE at OFFSET.
void printImages(const putback::PutBackResult& result)
{
    for (const ImageResult& image : result.images) {
        if (image.kind == ImageResult::Kind::Unchanged) continue;
        std::cout << image.file << ": ";
        // Nothing had to change for such an image, so its line gives the place it was found in and
        // skips the byte and sector counts.
        if (image.kind == ImageResult::Kind::InPlace) {
            std::cout << "already in " << image.source << " at offset " << image.offset << '\n';
            continue;
        }
        std::cout << plural(image.changedBytes, "byte", "bytes") << " in " << plural(image.sectors, "sector", "sectors")
                  << " of " << image.source << " at offset " << image.offset;
        if (image.restores) std::cout << ", back as it was taken out";
        std::cout << '\n';
    }
}

void printSummary(const putback::PutBackResult& result, bool dryRun)
{
    std::uint64_t written = 0, unchanged = 0, sectors = 0;
    for (const ImageResult& image : result.images) {
        // An image already in place counts as unchanged here, although printImages gives it a line
        // of its own.
        if (image.kind == ImageResult::Kind::Written) ++written;
        else ++unchanged;
    }
    // The total adds up the counts kept for each source, not the ones for each image that
    // printImages shows.
    for (const putback::SourceResult& source : result.sources) sectors += source.sectors;
    std::cerr << "rastek: " << plural(written, "image", "images") << (dryRun ? " would be" : "")
              << " put back (" << plural(sectors, "sector", "sectors") << " of "
              << plural(result.sources.size(), "file", "files") << "), " << unchanged << " unchanged";
    if (result.withoutFiles > 0) std::cerr << ", " << result.withoutFiles << " without their files";
    std::cerr << '\n';
    // A dry run leaves nothing to take back, so it ends before the undo hints; after a real run
    // only sources marked as written get one.
    if (dryRun) return;
    for (const putback::SourceResult& source : result.sources)
        if (source.written) std::cerr << "rastek: to take it back: rastek --undo '" << source.source << "'\n";
}

// The files a source INPUT of --undo stands for: a cue sheet for the files of its data tracks,
// which its search read (found as the search finds them), any other file for itself.
std::vector<std::string> undoSources(const std::string& input)
{
    // Name, kind and size are checked before any content is read. An input that is missing, no
    // regular file or larger than a cue sheet may be stands for itself, and the undo then reports
    // on it under the name the user gave.
    struct stat info {};
    if (!isCueSheetName(input) || ::stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        std::uint64_t(info.st_size) > kMaxCueSheetBytes)
        return {input};
    const decode::FileBytes text = decode::readWholeFile(input);
    // A file that can't be read becomes an empty parse and so takes the same way out as one that
    // is no valid sheet: the input stands for itself.
    const CueParse parsed = text.bytes ? parseCueSheet(std::string_view(reinterpret_cast<const char*>(text.bytes->data()),
                                                                         text.bytes->size()))
                                       : CueParse{};
    if (!parsed.sheet) return {input};
    const auto slash = input.rfind('/');
    // File names in a sheet are looked up beside the sheet: "disc/game.cue" gives the folder
    // "disc", a bare "game.cue" gives ".".
    const std::string folder = slash == std::string::npos ? "." : input.substr(0, slash);
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const CueFile& file : parsed.sheet->files) {
        if (dataRegions(file).empty()) continue;  // audio alone: never searched, never put back into
        const CueFileName found = findCueFile(folder, file.name);
        // A file that isn't found keeps the name that was sought, so that the undo can name it in
        // its message instead of passing over it silently.
        const std::string path = folder + '/' + (found.found.empty() ? found.sought : found.found);
        // The set drops repeats while the vector keeps the sheet's order. Without it, a file that
        // the sheet names twice would be undone twice, which would take back an earlier put-back
        // as well.
        if (seen.insert(path).second) files.push_back(path);
    }
    return files;
}

// Prints notes, files left out and problems before it looks at the status, so that the reasons
// stand above a closing "nothing written". Cases other than Done return from the switch; what
// follows it runs for a finished put-back or dry run only.
int putBackFiles(const PutBackOptions& options)
{
    installInterruptHandler();
    TerminalPutBackHost host;
    const putback::PutBackResult result =
        putback::putBack({options.files, options.dryRun, options.force, options.fitColours}, host);
    for (const putback::Problem& note : result.notes) report(note);
    for (const putback::Problem& left : result.leftOut)
        std::cerr << "rastek: " << left.subject << ": left out: " << left.reason << '\n';
    for (const putback::Problem& problem : result.problems) {
        // A problem without a subject has no file to name, so its reason follows the program name
        // directly.
        if (problem.subject.empty()) std::cerr << "rastek: " << problem.reason << '\n';
        else report(problem);
    }
    switch (result.status) {
    case PutBackStatus::Done: break;
    case PutBackStatus::Refused:
        std::cerr << "rastek: nothing written\n";
        return result.outOfMemory ? kNoMemory : kPutBackRefused;
    case PutBackStatus::UndoFailed: std::cerr << "rastek: nothing written\n"; return kUndoNotWritten;
    // Writing may have begun here, so the image lines are printed even when quiet is set.
    case PutBackStatus::WriteFailed: printImages(result); return result.outOfMemory ? kNoMemory : kSourceNotWritten;
    case PutBackStatus::Cancelled: std::cerr << "rastek: cancelled, nothing written\n"; return kPutBackCancelled;
    }
    // The image lines are what a dry run is for, so quiet doesn't hide them then; it still hides
    // the summary.
    if (!options.quiet || options.dryRun) printImages(result);
    if (!options.quiet) printSummary(result, options.dryRun);
    return 0;
}

// Expands all inputs before the first undo, so every cue sheet is read before a source is changed.
// A source that fails doesn't stop those after it.
int undoEach(const std::vector<std::string>& inputs, bool quiet)
{
    int status = 0;
    std::vector<std::string> sources;
    for (const std::string& input : inputs)
        for (std::string& source : undoSources(input)) sources.push_back(std::move(source));
    for (const std::string& source : sources) {
        const putback::UndoResult result = putback::undoLastPutBack(source);
        for (const std::string& note : result.notes) std::cerr << "rastek: " << source << ": " << note << '\n';
        using Status = putback::UndoResult::Status;
        switch (result.status) {
        case Status::Done:
            // Quiet hides the success line only; notes and failures are still printed.
            if (quiet) break;
            std::cerr << "rastek: " << source << ": the put-back of " << result.when << " is taken back ("
                      << plural(result.regions, "stretch", "stretches") << ")";
            if (result.putBacksLeft > 0)
                std::cerr << "; " << plural(result.putBacksLeft, "earlier one", "earlier ones")
                          << " left to undo";
            std::cerr << '\n';
            break;
        case Status::NothingToUndo:
        case Status::Refused:
            std::cerr << "rastek: " << source << ": " << result.reason << '\n';
            // The higher status wins whatever the order: a refusal (1) and a failed write (254)
            // give 254, and a later success doesn't lower it.
            status = std::max(status, kPutBackRefused);
            break;
        case Status::WriteFailed:
            std::cerr << "rastek: " << source << ": " << result.reason << '\n';
            status = std::max(status, kSourceNotWritten);
            break;
        }
    }
    return status;
}

} // namespace

int runPutBack(const PutBackOptions& options)
{
    try {
        return putBackFiles(options);
    } catch (const std::bad_alloc&) {
        std::cerr << "rastek: not enough memory\n";
        return kNoMemory;
    }
}

int runUndo(const std::vector<std::string>& sources, bool quiet)
{
    try {
        return undoEach(sources, quiet);
    } catch (const std::bad_alloc&) {
        std::cerr << "rastek: not enough memory\n";
        return kNoMemory;
    }
}

} // namespace rastek::cli
