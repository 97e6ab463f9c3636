/*
 * Runs --put-back and --undo for the terminal: hands the work to the putback library, prints what
 * came of it and maps the outcome to an exit status. Lines about changed images go to standard
 * output, while problems, notes and summaries go to standard error, so the former can be piped on
 * their own. The put-back polls the interrupt flag through its host object; undo takes its sources
 * one by one.
 */
#include "put_back_command.hpp"

#include <algorithm>
#include <iostream>

#include "putback/put_back.hpp"
#include "putback/undo_put_back.hpp"
#include "terminal_host.hpp"

namespace rastek::cli {
namespace {

using putback::ImageResult;
using putback::PutBackStatus;

// Ctrl+C cancels until the first byte of a source is written.
class TerminalPutBackHost final : public putback::PutBackHost {
public:
    bool cancelRequested() override { return interruptRequested(); }
};

void report(const putback::Problem& problem)
{
    std::cerr << "rastek: " << problem.subject << ": " << problem.reason << '\n';
}

std::string plural(std::uint64_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// One line a changed image on standard output: FILE: N bytes in S sectors of SOURCE at OFFSET.
void printImages(const putback::PutBackResult& result)
{
    for (const ImageResult& image : result.images) {
        // Unchanged images get no line here; they appear only in the summary's count.
        if (image.kind == ImageResult::Kind::Unchanged) continue;
        std::cout << image.file << ": ";
        if (image.kind == ImageResult::Kind::InPlace)
            std::cout << "already in " << image.source << " at offset " << image.offset << '\n';
        else
            std::cout << plural(image.changedBytes, "byte", "bytes") << " in "
                      << plural(image.sectors, "sector", "sectors") << " of " << image.source << " at offset "
                      << image.offset << '\n';
    }
}

void printSummary(const putback::PutBackResult& result, bool dryRun)
{
    std::uint64_t written = 0, unchanged = 0, sectors = 0;
    for (const ImageResult& image : result.images) {
        // An image already in place counts as unchanged as well: one Written, one InPlace and one
        // Unchanged give 1 put back, 2 unchanged.
        if (image.kind == ImageResult::Kind::Written) ++written;
        else ++unchanged;
    }
    for (const putback::SourceResult& source : result.sources) sectors += source.sectors;
    std::cerr << "rastek: " << plural(written, "image", "images") << (dryRun ? " would be" : "")
              << " put back (" << plural(sectors, "sector", "sectors") << " of "
              << plural(result.sources.size(), "file", "files") << "), " << unchanged << " unchanged";
    if (result.withoutFiles > 0) std::cerr << ", " << result.withoutFiles << " without their files";
    std::cerr << '\n';
    // A dry run has nothing to take back, so it ends before the undo hints.
    if (dryRun) return;
    for (const putback::SourceResult& source : result.sources)
        if (source.written) std::cerr << "rastek: to take it back: rastek --undo '" << source.source << "'\n";
}

} // namespace

int runPutBack(const PutBackOptions& options)
{
    // Must come before putBack, or Ctrl+C would end the process by the default action instead of
    // setting the flag the host polls.
    installInterruptHandler();
    TerminalPutBackHost host;
    const putback::PutBackResult result =
        putback::putBack({options.files, options.dryRun, options.force, options.fitColours}, host);
    // Notes and problems are printed whatever the status and even when quiet, so a refusal comes
    // with its reasons.
    for (const putback::Problem& note : result.notes) report(note);
    for (const putback::Problem& problem : result.problems) report(problem);
    switch (result.status) {
    case PutBackStatus::Done: break;
    case PutBackStatus::Refused:
        std::cerr << "rastek: nothing written\n";
        return kPutBackRefused;
    case PutBackStatus::UndoFailed: std::cerr << "rastek: nothing written\n"; return kUndoNotWritten;
    // The images are listed here even when quiet, and no line claims that nothing was written.
    case PutBackStatus::WriteFailed: printImages(result); return kSourceNotWritten;
    case PutBackStatus::Cancelled: std::cerr << "rastek: cancelled, nothing written\n"; return kPutBackCancelled;
    }
    // The list is the whole point of a dry run, so quiet does not hide it; the summary still goes.
    if (!options.quiet || options.dryRun) printImages(result);
    if (!options.quiet) printSummary(result, options.dryRun);
    return 0;
}

// One source's failure does not stop the others: each is tried in turn and the worst status is
// returned.
int runUndo(const std::vector<std::string>& sources, bool quiet)
{
    int status = 0;
    for (const std::string& source : sources) {
        const putback::UndoResult result = putback::undoLastPutBack(source);
        for (const std::string& note : result.notes) std::cerr << "rastek: " << source << ": " << note << '\n';
        using Status = putback::UndoResult::Status;
        switch (result.status) {
        case Status::Done:
            // Quiet drops only the message of success; the notes above and the failures below are
            // still printed.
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
            // The larger status wins: a refusal (1) and a failed write (254) return 254 in either
            // order.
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

} // namespace rastek::cli
