// rastek: the command-line front end of the extraction engine, for batch use.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <unistd.h>

#include "cli_options.hpp"
#include "decode/sha256_digest.hpp"
#include "engine/engine_run.hpp"
#include "platform/work_pool.hpp"
#include "extraction_report.hpp"
#include "input_target.hpp"
#include "listing_sink.hpp"
#include "put_back_command.hpp"
#include "putback/record_file.hpp"
#include "terminal_host.hpp"
#include "to_png.hpp"
#include "vram/colour_tables.hpp"
#include "vram_command.hpp"

namespace {

using namespace rastek;

// 32 * 1024 * 1024 is 33,554,432 bytes, which fits the int that mallopt takes. As the trim
// threshold, it lets glibc hand back the free memory at the top of the heap only once there is
// more of it than this.
constexpr int kKeptFreeMemory = 32 * 1024 * 1024;
using namespace rastek::cli;

// Resolves every INPUT before any search starts, so one bad name stops the run with nothing
// searched or written. The reason is printed here; the caller only has to return its exit status.
std::optional<std::vector<InputTarget>> resolveInputs(const std::vector<std::string>& inputs)
{
    std::vector<InputTarget> targets;
    for (const auto& input : inputs) {
        std::string error;
        auto target = resolveInput(input, error);
        if (!target) {
            std::cerr << "rastek: " << error << '\n';
            return std::nullopt;
        }
        targets.push_back(std::move(*target));
    }
    return targets;
}

// The output directory as an absolute path ending in '/', or nothing (reported) when images
// can't be written there. One that does not exist is made, with the folders it needs, and said
// so, as an extracting tool's output folder usually is.
std::optional<std::string> prepareOutputDirectory(const std::string& directory, bool quiet)
{
    std::error_code error;
    const auto path = std::filesystem::absolute(directory, error);
    const auto status = std::filesystem::symlink_status(path, error);
    // symlink_status doesn't follow links, so a link whose target is gone does not count as not
    // found: nothing is made through it, and the is_directory check below, which does follow
    // links, turns it down.
    if (status.type() == std::filesystem::file_type::not_found) {
        // A path that isn't there can leave its own error code behind; it is cleared because from
        // here on only a failure to make the directory counts.
        error.clear();
        if (std::filesystem::create_directories(path, error) && !quiet)
            std::cerr << "rastek: " << directory << ": no such directory; made it\n";
    }
    // Any false answer becomes not_a_directory, whatever code is_directory itself left in `error`.
    if (!error && !std::filesystem::is_directory(path, error))
        error = std::make_error_code(std::errc::not_a_directory);
    // Making files in a directory takes both write and search permission. errno is read at once,
    // before another call can change it.
    if (!error && ::access(path.c_str(), W_OK | X_OK) != 0)
        error = std::error_code(errno, std::generic_category());
    if (error) {
        std::cerr << "rastek: " << directory << ": can't write images there: " << error.message()
                  << '\n';
        return std::nullopt;
    }
    // From /home/u, "." becomes "/home/u/." and then "/home/u/", while "out" becomes "/home/u/out"
    // and gets its slash here. Callers append file names directly, so the slash must be there
    // exactly once.
    std::string text = path.lexically_normal().string();
    return text.back() == '/' ? text : text + '/';
}

std::string images(std::int64_t count)
{
    return std::to_string(count) + (count == 1 ? " image" : " images");
}

// What the search could not read or left out, a line each; TIM files named on a line of their
// own (`timFilesNamed`) are not counted again.
void printLeftOut(const SearchTally& tally, const CliOptions& options, std::uint64_t timFilesNamed)
{
    if (tally.unreadableBytes > 0 || tally.imagesCut > 0) {
        std::cerr << "rastek: " << tally.unreadableBytes << (tally.unreadableBytes == 1 ? " byte" : " bytes")
                  << " could not be read";
        if (tally.imagesCut > 0) std::cerr << ", " << images(std::int64_t(tally.imagesCut)) << " left out for it";
        std::cerr << '\n';
    }
    if (tally.damagedContainerSectors > 0)
        std::cerr << "rastek: " << tally.damagedContainerSectors
                  << (tally.damagedContainerSectors == 1 ? " sector" : " sectors")
                  << " of compressed disc images damaged, read as zeros\n";
    if (tally.containersRefused > 0)
        std::cerr << "rastek: " << tally.containersRefused
                  << (tally.containersRefused == 1 ? " compressed disc image" : " compressed disc images")
                  << " could not be read\n";
    if (tally.irregularLeftOut > 0)
        std::cerr << "rastek: " << images(std::int64_t(tally.irregularLeftOut))
                  << " with irregular headers left out or cut short (--lenient takes them whole)\n";
    // The comparison also guards the unsigned subtraction: 5 passed over with 2 named leaves 3 to
    // report, while 2 and 2 print nothing. Without it, more named than passed over would wrap to a
    // huge count.
    if (tally.timFilesPassedOver > timFilesNamed) {
        const std::uint64_t count = tally.timFilesPassedOver - timFilesNamed;
        std::cerr << "rastek: " << count << (count == 1 ? " TIM file" : " TIM files") << " not searched: "
                  << ((options.flags & OPTS) ? "--skip-first searches a TIM file only when it is named alone"
                                             : "each is an image already (--to-png converts them); --skip-first "
                                               "searches one named alone past its own image")
                  << '\n';
    }
}

// What the run did, on standard error: how many images were found, how many written.
void printSummary(const CliOptions& options, RunResult result, std::int32_t total,
                  std::int64_t copies, const ExtractionReport& report, const SearchTally& tally,
                  std::uint64_t timFilesNamed, const std::string& outputDirectory)
{
    // Quiet drops the whole report, including the lines on unreadable input and the PNG counts;
    // the exit status still tells the result.
    if (options.quiet) return;
    std::cerr << "rastek: ";
    // `total` differs between the two modes: the listing counts copies in it, an extraction
    // doesn't. For 10 images of which 3 are copies, a listing has total 10 and prints "10 images
    // found (3 of them copies)"; an extraction has total 7, so the copies are added to get the 10
    // found.
    if (options.list) {
        std::cerr << images(total) << " found";
        if (options.unique) std::cerr << " (" << copies << " of them copies)";
    } else if (options.unique) {
        std::cerr << images(total + copies) << " found, " << total << " written to "
                  << outputDirectory << " (" << copies << (copies == 1 ? " copy" : " copies")
                  << " left out)";
    } else {
        std::cerr << images(total) << " written to " << outputDirectory;
    }
    // The InputUnread case with no file searched must come before the general one, which would
    // otherwise take it too.
    if (result == RunResult::Cancelled) std::cerr << " (cancelled)";
    else if (result == RunResult::InputUnread && tally.filesSearched == 0) std::cerr << " (no INPUT was a file to search)";
    else if (result == RunResult::InputUnread) std::cerr << " (some input could not be read)";
    else if (result != RunResult::Done) std::cerr << " (stopped by an error)";
    std::cerr << '\n';
    printLeftOut(tally, options, timFilesNamed);
    if (!options.png) return;
    std::cerr << "rastek: " << report.pngFiles() << (report.pngFiles() == 1 ? " PNG file" : " PNG files")
              << " written";
    if (report.imagesWithoutPng() > 0) std::cerr << ", " << images(report.imagesWithoutPng()) << " without one";
    std::cerr << '\n';
}

// The colours of --clut FILE.TIM[:ROW], or nothing (reported) when they can't be had. A table
// shorter than an 8-bit image needs is said to go on in grey.
std::optional<std::vector<decode::Rgba>> tableApart(const CliOptions& options)
{
    // An empty table is a success, meaning that none was asked for; only nullopt is a failure.
    // Callers therefore test whether there is a value, not whether it holds colours.
    if (!options.tableFile) return std::vector<decode::Rgba>();
    decode::DecodeReason error;
    std::optional<std::vector<decode::Rgba>> colours = vram::tableOfFile(*options.tableFile, options.tableFileRow, error);
    const std::string name = *options.tableFile + ':' + std::to_string(options.tableFileRow);
    if (!colours) {
        std::cerr << "rastek: --clut " << name << ": " << decode::englishText(error) << '\n';
        return std::nullopt;
    }
    // An 8-bit pixel can pick any of 256 entries, so a table of 16 colours leaves 240 of them
    // without one.
    if (colours->size() < 256 && !options.quiet)
        std::cerr << "rastek: --clut " << name << " holds " << colours->size()
                  << " colours: 8-bit images without a colour table show the rest of theirs in grey\n";
    return colours;
}

// The colour table is read before the output directory is prepared, so a bad --clut leaves no new
// directory behind. Without -o, `outputDirectory` stays empty and each PNG goes beside its source.
int convertFiles(const CliOptions& options)
{
    const std::optional<std::vector<decode::Rgba>> table = tableApart(options);
    if (!table) return kUsageError;
    ToPngOptions toPng{options.inputs, std::nullopt, options.table, options.allTables, options.quiet, *table};
    if (options.outputGiven) {
        toPng.outputDirectory = prepareOutputDirectory(options.outputDirectory, options.quiet);
        if (!toPng.outputDirectory) return int(RunResult::CannotCreate);
    }
    return convertToPng(toPng);
}

// Picks the one job the options ask for; the first mode set wins, and listing or extracting is
// what remains. For those, the inputs and the colour table are checked before the output directory
// may be made. Then one engine searches the targets in turn, with its images going to the lister
// or to files followed by the report, and the result becomes the exit status.
int run(const CliOptions& options)
{
    if (options.toPng) return convertFiles(options);
    if (options.putBack)
        return runPutBack({options.inputs, options.dryRun, options.force, options.fitColours, options.quiet});
    if (options.undo) return runUndo(options.inputs, options.quiet);
    if (options.vram) return drawVram(options);
    const auto targets = resolveInputs(options.inputs);
    if (!targets) return kUsageError;
    const std::optional<std::vector<decode::Rgba>> table = tableApart(options);
    if (!table) return kUsageError;
    std::string outputDirectory;
    // A listing writes no files, so it neither needs nor makes an output directory.
    if (!options.list) {
        const auto prepared = prepareOutputDirectory(options.outputDirectory, options.quiet);
        if (!prepared) return int(RunResult::CannotCreate);
        outputDirectory = *prepared;
    }
    // Keeps hold of the starting directory: the loop below changes directory for each target, and
    // target directories can be relative to this one.
    const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    installInterruptHandler();
    TerminalHost host(options.quiet, options.ask, options.skipExtensions);
    // One count for all targets: the lister holds a reference to it and the engine is given it on
    // each call, so it must outlive both and is not reset between targets.
    std::int32_t total = 0;
    ListingSink lister(stdout, host, total, {options.json, options.unique});
    // Declared outside the `if` and before the report, which keeps a pointer to it. Locals are
    // destroyed in reverse order, so the record and the pool both outlive the report.
    putback::RecordWriter record;
    if (options.record && !record.open(outputDirectory)) {
        std::cerr << "rastek: " << outputDirectory << putback::kRecordFileName
                  << ": can't add to it: " << std::strerror(errno) << '\n';
        return int(RunResult::CannotCreate);
    }
    // Only PNG files are written beside the search yet.
    const std::unique_ptr<WorkPool> pool = options.png ? makeWorkPool(options.threads) : nullptr;
    ExtractionReport report(stdout, host,
                            {options.png, options.json, options.unique, options.record ? &record : nullptr,
                             pool.get(), *table});
    decode::Sha256Digest digest;
    WrittenImages written(digest);
    Engine engine(host);
    applySearchOptions(options, engine);
    if (options.list) engine.useImageSink(lister);
    OutputOptions outputOptions;
    if (options.unique) outputOptions.unique = &written;
    // The report is attached only when it has something to do for each image; otherwise it stays
    // idle and its counts remain zero.
    if (options.png || options.json || options.record) outputOptions.observer = &report;
    if (options.png) outputOptions.companionExtensions = {".PNG"};
    engine.setOutputOptions(outputOptions);

    RunResult result = RunResult::Done;
    for (const auto& target : *targets) {
        // The engine lists its pattern in the current directory. A directory that can't be entered
        // ends the run, and later targets are not tried.
        if (::chdir(target.directory.c_str()) != 0) {
            host.noteDirectoryFailure(target.directory, errno);
            result = RunResult::DirectoryFailed;
            break;
        }
        // Paths from the engine are relative to the target's directory, so everything that prints
        // or records them needs this target's prefix before the search starts.
        lister.setPathPrefix(target.displayPrefix);
        host.setPathPrefix(target.displayPrefix);
        report.setPathPrefix(target.displayPrefix);
        written.setPathPrefix(target.displayPrefix);
        // "/home/u/out/" and "Save" give "/home/u/out/Save"; being absolute, it still names the
        // same place after the chdir above.
        result = engine.rastekpr(target.pattern, outputDirectory + options.baseName,
                                 options.dirPattern, total, options.flags, options.skipBytes, 1,
                                 {});
        // Goes back before the result is looked at, so the next relative target starts from the
        // right place.
        if (home >= 0 && ::fchdir(home) != 0) break;
        if (result != RunResult::Done) break;
    }
    host.clearProgress();
    // Unread input only lowers a run that otherwise succeeded; a cancellation or an error keeps
    // its own status.
    if (result == RunResult::Done && engine.tally().inputUnread()) result = RunResult::InputUnread;
    // Standard output is buffered, so a full disk may show only at this flush; ferror catches a
    // write that failed earlier. An error already in `result` is kept rather than replaced by
    // CannotWrite.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << "rastek: standard output: " << std::strerror(errno) << '\n';
        if (result == RunResult::Done || result == RunResult::InputUnread) result = RunResult::CannotWrite;
    }
    // Copies are counted by whichever object compared the images: the lister when listing,
    // `written` when extracting.
    const std::int64_t copies = options.list ? lister.copies() : written.copies();
    printSummary(options, result, total, copies, report, engine.tally(), host.timFilesNamed(), outputDirectory);
    return int(result);
}

} // namespace

int main(int argc, char** argv)
{
    // Each PNG file needs a few hundred KiB (the compressor's tables) for a moment; freed memory
    // is kept for the next one instead of going back to the system and being faulted in again,
    // which took more time than the compression itself.
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
    const auto parsed = parseCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitStatus;
    return run(*parsed.options);
}
