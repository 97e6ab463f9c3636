#include "engine_run.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "output_naming.hpp"
#include "platform/dir_listing.hpp"
#include "platform/wildcard.hpp"

namespace rastek {
namespace {

std::string withSlash(const std::string& path)
{
    return (!path.empty() && path.back() == '/') ? path : path + '/';
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isNoWalk(const std::string& dirPattern)
{
    return dirPattern.empty() || dirPattern == " ";
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where the files an input pattern names lie. A pattern with a directory part (an absolute
// path typed by the user, say) names files of that directory; a pattern that names a
// directory names all of its files.
struct PatternPlace {
    std::string directory;  // empty: the directory being processed
    std::string names;
};

PatternPlace placeOf(const std::string& pattern)
{
    if (isDirectory(pattern)) return {pattern, "*.*"};
    const auto slash = pattern.rfind('/');
    if (slash == std::string::npos) return {{}, pattern};
    return {slash == 0 ? "/" : pattern.substr(0, slash), pattern.substr(slash + 1)};
}

// What a name that is no regular file names, following links: nothing for a regular file, a
// directory or a name that names nothing. Nothing is opened.
const char* nonRegularKind(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return nullptr;
    if (S_ISBLK(info.st_mode)) return "a block device";
    if (S_ISCHR(info.st_mode)) return "a character device";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return nullptr;
}

std::string currentDirectory()
{
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

} // namespace

// The state of one call.
struct Engine::Run {
    RunHost& host;
    FileLayer& files;
    InputScanner& scanner;
    CueSheetSearch& cueSheets;
    SearchedFiles& searched;
    const std::string& inputPattern;
    ExtractFlags flags;
    const std::string& signalFile;
    std::string startDir;
    bool wildcardRun = false;
    std::string relativeDir;  // the directory being processed, as reached from startDir

    RunResult start(const std::string& dirPattern, std::int32_t startLevel)
    {
        // Files named by an absolute path lie in one place, whichever directories a walk visits.
        const bool absoluteInput = !inputPattern.empty() && inputPattern.front() == '/';
        if (isNoWalk(dirPattern) || absoluteInput)
            return processDirectory(startDir.empty() ? "." : startDir);
        if (startDir.empty()) return directoryFailed(".", errno);
        return walk(dirPattern, startLevel);
    }

    RunResult cancelled()
    {
        host.playEngineSignal(flags, signalFile);
        return RunResult::Cancelled;
    }

    RunResult directoryFailed(const std::string& path, int error)
    {
        if (::chdir(startDir.c_str()) != 0) { /* nothing better remains to be done */ }
        host.playEngineSignal(flags, signalFile);
        host.noteDirectoryFailure(path, error);
        return RunResult::DirectoryFailed;
    }

    // Processes the files that the input pattern names in the current directory, which
    // `walkPath` names. The directory of a pattern with a directory part is entered for its
    // files and left again.
    RunResult processDirectory(const std::string& walkPath)
    {
        const PatternPlace place = placeOf(inputPattern);
        if (place.directory.empty()) return processFiles(walkPath, relativeDir, place.names);
        const bool absolute = place.directory.front() == '/';
        const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::chdir(place.directory.c_str()) != 0) {
            const int error = errno;
            if (back >= 0) ::close(back);
            // A directory that isn't there holds nothing the pattern could name.
            if (error == ENOENT || error == ENOTDIR) return RunResult::Done;
            return directoryFailed(place.directory, error);
        }
        const RunResult result =
            processFiles(absolute ? place.directory : withSlash(walkPath) + place.directory,
                         withSlash(absolute ? place.directory : relativeDir + place.directory),
                         place.names);
        if (back >= 0) {
            if (::fchdir(back) != 0) { /* the walk enters its directories by path */ }
            ::close(back);
        }
        return result;
    }

    // Processes the files of the current directory, which `shownPath` names, whose names match
    // `pattern`; `pathPrefix` leads to them from the directory the call started in.
    RunResult processFiles(const std::string& shownPath, const std::string& pathPrefix,
                           const std::string& pattern)
    {
        host.showDirectory(withSlash(shownPath));
        const int probe = files.openForReading(pattern.c_str());
        if (probe < 0) wildcardRun = true;
        else files.close(probe);

        const std::vector<std::string> names = listFiles(".", pattern);
        if (names.empty() && !hasWildcard(pattern)) reportIfNotRegular(pattern, pathPrefix);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) {
                host.processEvents();
                if (host.cancelRequested() && scanner.AbandonFile() == ScanOutcome::Cancelled)
                    return cancelled();
            }
            switch (searchListed(names[i], pathPrefix, !hasWildcard(pattern))) {
            case ScanOutcome::Done:
            case ScanOutcome::Skipped: break;
            case ScanOutcome::Cancelled: return cancelled();
            case ScanOutcome::CannotCreate: return RunResult::CannotCreate;
            case ScanOutcome::CannotWrite: return RunResult::CannotWrite;
            }
        }
        return RunResult::Done;
    }

    // A name that the listing leaves out because it is no regular file (a device such as a CD
    // drive, a FIFO, a socket) is said so, and never opened: reading a FIFO or a tape would wait
    // or take its data away.
    void reportIfNotRegular(const std::string& name, const std::string& pathPrefix)
    {
        const char* kind = nonRegularKind(name);
        if (!kind) return;
        ++scanner.tally().notRegularFiles;
        host.playEngineSignal(flags, signalFile);
        std::string reason = std::string("not a regular file (") + kind + ")";
        if (std::string_view(kind) == "a block device")
            reason += "; for a disc in its drive, search the folder it is mounted at";
        host.showMessage({kMessageCannotOpen + name, pathPrefix + name, 0, reason});
    }

    // One listed file. A file that the pattern names by its name (`named`: no wildcard), in
    // whichever directory, is named alone: a cue sheet stands for the files it names, and a
    // file that a cue sheet's search took already is not searched again.
    ScanOutcome searchListed(const std::string& name, const std::string& pathPrefix, bool named)
    {
        const std::string path = pathPrefix + name;
        if (named && passesOverTimFile(name, wildcardRun, flags)) host.noteTimFilePassedOver(path, flags);
        if (!named) return scanner.ScanInputFile(name, path, wildcardRun);
        if (isCueSheetName(name) && scanner.isSelected(name, wildcardRun))
            return cueSheets.search(name, pathPrefix);
        if (!searched.takeNamed(name)) return ScanOutcome::Done;
        return scanner.ScanInputFile(name, path, wildcardRun);
    }

    // A directory that vanished (or became something else) since the walk listed it is passed
    // over with a notice; one that is there and can't be entered ends the walk.
    RunResult enterAndProcess(const std::string& walkPath)
    {
        if (::chdir(walkPath.c_str()) == 0) return processDirectory(walkPath);
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) return directoryFailed(walkPath, error);
        host.noteDirectoryVanished(walkPath);
        return RunResult::Done;
    }

    // Depth first below startDir through the subdirectories that match `dirPattern`; the files
    // of each directory after all of its subdirectories, those of startDir last. The level
    // counter starts at `startLevel` and the walk ends when a step up brings it to 0: level 1
    // covers the whole tree, level 0 only the first matching subdirectory and its tree.
    // A step up goes on with the parent's subdirectory that lists next after the finished one,
    // in the parent as it is then (listed again where it changed): directories made meanwhile
    // are visited where they list, removed ones leave their place.
    RunResult walk(const std::string& dirPattern, std::int32_t level)
    {
        std::string walkPath = startDir;
        std::vector<SubdirectoryListing> levels;
        levels.emplace_back(walkPath, dirPattern);
        std::optional<std::string> next = levels.back().nextAfter(nullptr);
        for (;;) {
            // Descent to the first matching subdirectory, as deep as it goes.
            for (; next; next = levels.back().nextAfter(nullptr)) {
                walkPath = withSlash(walkPath) + *next;
                relativeDir += *next + '/';
                ++level;
                levels.emplace_back(walkPath, dirPattern);
                host.processEvents();
                if (host.cancelRequested()) return cancelled();
            }
            if (const RunResult result = enterAndProcess(walkPath); result != RunResult::Done)
                return result;
            // Step up until a next sibling is found, processing each parent left behind.
            for (;;) {
                levels.pop_back();
                if (--level <= 0 || levels.empty()) {
                    if (::chdir(startDir.c_str()) != 0) return directoryFailed(startDir, errno);
                    return RunResult::Done;
                }
                const std::string finished = walkPath.substr(walkPath.find_last_of('/') + 1);
                walkPath = parentOf(walkPath);
                relativeDir.resize(relativeDir.size() - finished.size() - 1);
                next = levels.back().nextAfter(&finished);
                if (next) break;
                if (const RunResult result = enterAndProcess(walkPath); result != RunResult::Done)
                    return result;
            }
        }
    }
};

Engine::Engine(RunHost& host, FileLayer& files) : host_(host), files_(files) {}

RunResult Engine::rastekpr(const std::string& inputPattern, const std::string& outputBase,
                           const std::string& dirPattern, std::int32_t& totalCount,
                           ExtractFlags flags, std::uint64_t skipBytes, std::int32_t startLevel,
                           const std::string& signalFile)
{
    const std::string startDir = currentDirectory();
    // A relative output directory is taken from where the call starts, so that the walk's
    // changes of the current directory don't scatter the images.
    const bool relativeOutput = !outputBase.empty() && outputBase.front() != '/';
    const std::string base = relativeOutput && !startDir.empty() ? withSlash(startDir) + outputBase
                                                                 : outputBase;
    std::unique_ptr<OutputWriter> writer;
    if (!customSink_)
        writer = std::make_unique<OutputWriter>(host_, files_, base, totalCount, flags, signalFile,
                                                outputOptions_);
    ImageSink& sink = customSink_ ? *customSink_ : *writer;

    const ScanMemory memory(std::max(blockSize_, kTimHeaderSize));
    if (!memory.allocated()) {
        host_.playEngineSignal(flags, signalFile);
        host_.showMessage({kMessageNoMemory, {}, ENOMEM});
        return RunResult::NoMemory;
    }

    const ScanSettings settings{flags, skipBytes, signalFile, sectorReading_, recognition_, clutless_,
                                containerOptions_};
    InputScanner scanner(host_, files_, sink, memory.buffers(), settings);
    CueSheetSearch cueSheets(host_, files_, scanner, *searched_, flags, signalFile);
    Run run{host_, files_, scanner, cueSheets, *searched_, inputPattern, flags, signalFile,
            startDir, false, {}};
    RunResult result = run.start(dirPattern, startLevel);
    tally_ += scanner.tally();
    // Files still being written beside the images are finished whatever the result; their
    // failure is the call's only when nothing else went wrong.
    if (writer && writer->finishRun() == SinkStatus::CannotWrite && result == RunResult::Done) {
        const int error = errno;
        host_.playEngineSignal(flags, signalFile);
        host_.showMessage({kMessageCannotWrite, {}, error});
        result = RunResult::CannotWrite;
    }
    return result;
}

} // namespace rastek
