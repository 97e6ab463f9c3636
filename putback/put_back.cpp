#include "put_back.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <new>
#include <set>
#include <filesystem>
#include <sys/stat.h>

#include "decode/image_replacement.hpp"
#include "decode/sha256_digest.hpp"
#include "new_bytes.hpp"
#include "sources/open_container.hpp"
#include "record_file.hpp"
#include "sector_plan.hpp"
#include "source_image.hpp"
#include "undo_file.hpp"
#include "undo_overlay.hpp"
#include "undo_regions.hpp"

namespace rastek::putback {
namespace {

// The bytes of an image read and compared at a time: the checks of a large image ask for Cancel
// between them.
constexpr std::size_t kSurveyChunk = 256 * 1024;
// The changes of a source's images to write are kept in memory from the checks to the writing
// up to this much; the images beyond it are made anew from their files for each pass.
constexpr std::uint64_t kMostKeptChanges = 4 * 1024 * 1024;
// And the stretches that an image lies in, for one of at most this many.
constexpr std::uint64_t kMostKeptPieces = 64;

std::string inDirectory(const std::string& directory, const std::string& name)
{
    // An empty directory is the current one, so the name stays relative. "out" and "out/" both
    // give "out/a.tim".
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + '/' + name;
}

std::string systemError(int error)
{
    return std::strerror(error);
}

std::optional<std::string> resolvedPath(const std::string& path)
{
    // With a null buffer realpath allocates the result, which is freed below. On failure errno is
    // left for the caller, and sourcesOf reports it.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string text = resolved;
    std::free(resolved);
    return text;
}

bool isRegularFile(const std::string& path, struct stat& info)
{
    // stat follows links, so a link to a regular file counts as one. `info` also serves
    // checkImage, which compares the file's size.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a file is that is no regular file, as a value of Why::SourceNotRegular.
std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISSOCK(mode)) return "socket";
    return "other";
}

// How to put images back into a compressed disc image: through the raw disc it holds.
std::string containerRefusal(sources::ContainerKind kind)
{
    switch (kind) {
    case sources::ContainerKind::Chd:
        return "is a CHD, a compressed disc image: nothing is put back into it. Extract it to a .bin and a .cue "
               "(chdman extractcd), take the images out of the .bin with --record, put them back there, and "
               "compress it again (chdman createcd)";
    case sources::ContainerKind::Pbp:
        return "is a PBP, a compressed disc image: nothing is put back into it. Unpack its disc to a .bin and a "
               ".cue (a PBP unpacker), take the images out of the .bin with --record, put them back there, and "
               "pack it again";
    case sources::ContainerKind::Ecm:
        return "is an ECM, a compressed disc image: nothing is put back into it. Decode it to the .bin it holds "
               "(unecm), take the images out of the .bin with --record, put them back there, and encode it "
               "again (ecm)";
    }
    return {};
}

std::string kindText(const std::string& kind)
{
    return kind == "other" ? "no regular file" : "a " + kind;
}

bool hasExtension(const std::string& name, const char* extension)
{
    const std::size_t size = std::strlen(extension);
    if (name.size() <= size) return false;
    for (std::size_t i = 0; i < size; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - size + i])) != extension[i]) return false;
    return true;
}

// The sector size a layout reads, "0" for plain bytes.
std::string layoutValue(SectorLayout layout)
{
    return layout == SectorLayout::Plain ? "0" : std::to_string(sectorSize(layout));
}

std::string layoutText(SectorLayout layout)
{
    if (layout == SectorLayout::Plain) return "as a plain file";
    return "as raw sectors of " + std::to_string(sectorSize(layout)) + " bytes";
}

// One image to put back, as the record of its output directory describes it.
struct Candidate {
    std::string directory;  // the output directory as the user named it ("" for the current one)
    RecordedImage image;
    // When both files of an image are gone, a named image is a problem, while one reached through
    // its directory is merely counted.
    bool named = false;     // named as a file, not through its directory

    std::string tim() const { return inDirectory(directory, image.tim); }
    // Empty when the record names no PNG file, which checkImage takes as having none.
    std::string png() const { return image.png ? inDirectory(directory, *image.png) : std::string(); }
};

// Finds the images that the files and directories of a request stand for, each once.
class Gatherer {
public:
    // A file of the request that no record names as an image: it may be the source of images
    // named otherwise; if it is none, `problem` says why it can't be put back.
    struct Unnamed {
        std::string file;
        struct stat info;
        Problem problem;
    };

    // `known`: the record of every directory asked for, read already; nothing: read each.
    Gatherer(std::vector<Problem>& problems, std::vector<Problem>& leftOut, const Record* known)
        : problems_(problems), leftOut_(leftOut), known_(known)
    {
    }

    void add(const std::string& file)
    {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            problems_.push_back({file, systemError(errno), Problem::About::Image, {Why::System, {systemError(errno)}}});
            return;
        }
        if (S_ISDIR(info.st_mode)) {
            addDirectory(file);
            return;
        }
        const auto slash = file.rfind('/');
        const std::string directory = slash == std::string::npos ? "" : file.substr(0, slash + 1);
        const std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
        std::vector<Problem> noRecord;
        const Record* record = recordOf(directory, file, noRecord);
        if (!record) {
            unnamed_.push_back({file, info, noRecord.front()});
            return;
        }
        const auto index = findImage(*record, name);
        if (!index) {
            std::string reason = "no line of " + recordName(directory) + " names it";
            Reason why{Why::NotInRecord, {recordName(directory)}};
            if (!record->damaged.empty()) {
                const std::string count = std::to_string(record->damaged.size());
                const std::string first = std::to_string(record->damaged.front().line);
                reason += " (" + count + " of its lines are damaged, the first line " + first + ")";
                why = {Why::NotInRecordDamaged, {recordName(directory), count, first}};
            }
            unnamed_.push_back({file, info, {file, reason, Problem::About::Image, why}});
            return;
        }
        addCandidate(directory, *record, *index, true);
    }

    std::vector<Candidate>& candidates() { return candidates_; }
    const std::vector<Unnamed>& unnamed() const { return unnamed_; }

    static std::string recordName(const std::string& directory)
    {
        return inDirectory(directory, kRecordFileName);
    }

private:
    // Every image of the record, its last line where several name the same TIM file.
    void addDirectory(const std::string& directory)
    {
        const Record* record = recordOf(directory, directory, problems_);
        if (!record) return;
        for (const DamagedLine& damaged : record->damaged)
            problems_.push_back({recordName(directory) + ": line " + std::to_string(damaged.line),
                                 damaged.reason + "; mend or delete the line, or name the images to put back",
                                 Problem::About::Image,
                                 {Why::DamagedLine, {recordName(directory), std::to_string(damaged.line), damaged.reason}}});
        std::map<std::string, std::size_t> lastOf;
        for (std::size_t i = 0; i < record->images.size(); ++i) lastOf[record->images[i].tim] = i;
        for (std::size_t i = 0; i < record->images.size(); ++i)
            if (lastOf[record->images[i].tim] == i) addCandidate(directory, *record, i, false);
        listLeftOut(directory, *record, lastOf);
    }

    // The TIM and PNG files of the directory that the lines put back do not name.
    void listLeftOut(const std::string& directory, const Record& record, const std::map<std::string, std::size_t>& lastOf)
    {
        std::set<std::string> named, namedBefore;
        for (const auto& [tim, index] : lastOf) {
            named.insert(tim);
            if (record.images[index].png) named.insert(*record.images[index].png);
        }
        for (const RecordedImage& image : record.images)
            if (image.png && !named.count(*image.png)) namedBefore.insert(*image.png);
        std::error_code error;
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory.empty() ? "." : directory, error)) {
            const std::string name = entry.path().filename().string();
            std::error_code kind;
            if ((hasExtension(name, ".tim") || hasExtension(name, ".png")) && entry.is_regular_file(kind) &&
                !named.count(name))
                names.insert(name);
        }
        const std::string damagedLines = record.damaged.empty() ? std::string() : std::to_string(record.damaged.size());
        const std::string damaged = damagedLines.empty() ? std::string() : " (" + damagedLines + " of its lines are damaged)";
        for (const std::string& name : names) {
            if (namedBefore.count(name))
                leftOut_.push_back({inDirectory(directory, name),
                                    "a later line of " + recordName(directory) + " names its TIM file without it",
                                    Problem::About::Image, {Why::LeftOutLaterLine, {recordName(directory)}}});
            else
                leftOut_.push_back({inDirectory(directory, name),
                                    "no line of " + recordName(directory) + " names it" + damaged +
                                        ": only the files an extraction wrote can be put back",
                                    Problem::About::Image, {Why::LeftOutUnnamed, {recordName(directory), damagedLines}}});
        }
    }

    void addCandidate(const std::string& directory, const Record& record, std::size_t index, bool named)
    {
        auto resolved = resolvedDirectories_.find(directory);
        if (resolved == resolvedDirectories_.end())
            resolved = resolvedDirectories_
                           .emplace(directory, resolvedPath(directory.empty() ? "." : directory).value_or(directory))
                           .first;
        // The key joins the resolved directory and the line's index, so an image reached through
        // "out" and again through "./out/" is taken once. A directory that can't be resolved goes
        // by the name it was given.
        const std::string key = resolved->second + '\n' + std::to_string(index);
        // The first mention wins together with its `named` flag: an image reached through its
        // directory and named afterwards stays unnamed.
        if (!seen_.insert(key).second) return;
        candidates_.push_back({directory, record.images[index], named});
    }

    // The record of the directory, or nothing, with the reason in `problems`.
    const Record* recordOf(const std::string& directory, const std::string& subject, std::vector<Problem>& problems)
    {
        if (known_) return known_;
        auto found = records_.find(directory);
        if (found == records_.end()) {
            found = records_.emplace(directory, readRecord(recordName(directory))).first;
            errors_[directory] = errno;
        }
        if (found->second) return &*found->second;
        const int error = errors_[directory];
        problems.push_back({subject,
                            error == ENOENT ? "no record beside it (" + recordName(directory) +
                                                  "): take the images out with the record switched on"
                                            : recordName(directory) + ": " + systemError(error),
                            Problem::About::Image,
                            error == ENOENT ? Reason{Why::NoRecord, {recordName(directory)}}
                                            : Reason{Why::RecordUnreadable, {recordName(directory), systemError(error)}}});
        return nullptr;
    }

    std::vector<Problem>& problems_;
    std::vector<Problem>& leftOut_;
    const Record* known_;
    std::map<std::string, int> errors_;
    std::vector<Unnamed> unnamed_;
    std::map<std::string, std::optional<Record>> records_;
    std::map<std::string, std::string> resolvedDirectories_;
    std::set<std::string> seen_;
    std::vector<Candidate> candidates_;
};

// An image checked against its source, with how its new bytes are made while they are to be
// written.
struct CheckedImage {
    const Candidate* candidate = nullptr;
    std::uint64_t firstByte = 0;  // where its bytes lie in the file: its first one, and after its last
    std::uint64_t endByte = 0;
    std::optional<Changes> changes;   // against what the source holds, where they are few
    std::vector<ImagePiece> pieces;   // where its bytes lie, where they are few too
    std::unique_ptr<NewBytes> bytes;  // otherwise
    std::string digest;  // of the new bytes, as they were checked
    ImageResult result;
};

// What one pass over an image's bytes found: the image as the source held it (the original),
// what the source holds there now, and each of its files against both.
struct Survey {
    // One of the image's files (TIM, PNG), as new bytes.
    struct Edit {
        NewBytes* bytes = nullptr;  // none: not there, or its pass failed (`error`)
        std::string error;
        bool differs = false;             // from the original
        std::uint64_t changedBytes = 0;   // against what the source holds now
        Changes changes;                  // against what the source holds now
        decode::TimHeaderGatherer* headers = nullptr;  // gathers its headers

        bool active() const { return bytes && error.empty(); }
    };
    decode::Sha256Digest original;
    decode::TimHeaderGatherer* originalHeaders = nullptr;  // gathers the original's headers
    std::uint64_t changedSincePutBack = 0;  // bytes the source holds otherwise than the original
    Changes restoring;                      // the original's where the source holds other bytes
    Edit tim, png;
    bool cancelled = false;
    int readError = 0;  // the source's
};

// What an earlier put-back that was cut short needs before this one can go on.
enum class Earlier { Nothing, DropCut, Drop, MarkComplete, Finish };

// One source: opened, locked and checked against its undo file; its images checked and planned;
// then its undo entry written, its bytes written and the entry completed.
class SourcePutBack {
public:
    SourcePutBack(FileLayer& files, std::string path, std::vector<const Candidate*> candidates)
        : files_(files), path_(std::move(path)), candidates_(std::move(candidates)), undo_(files)
    {
    }
    ~SourcePutBack()
    {
        if (fd_ >= 0) files_.close(fd_);
    }
    // A copy would close the same descriptor a second time.
    SourcePutBack(const SourcePutBack&) = delete;
    SourcePutBack& operator=(const SourcePutBack&) = delete;

    const std::string& path() const { return path_; }
    const std::vector<const Candidate*>& candidates() const { return candidates_; }
    std::uint64_t imageBytes() const
    {
        std::uint64_t total = 0;
        for (const Candidate* c : candidates_) total += c->image.length;
        return total;
    }

    // `readOnly`: for reading only, without the lock (to tell how its images stand).
    bool open(bool readOnly, std::vector<Problem>& problems, std::vector<Problem>& notes);
    // False when cancelled.
    bool check(const PutBackRequest& request, PutBackHost& host, std::uint64_t& done, std::uint64_t total,
               std::vector<Problem>& problems, std::vector<Problem>& notes, std::uint64_t& withoutFiles);
    void plan(bool force, std::vector<Problem>& problems);
    bool settleEarlier(std::vector<Problem>& problems);
    enum class Journal { Written, Nothing, Changed, Failed, Cancelled };
    Journal journal(PutBackHost& host, std::vector<Problem>& problems);
    bool write(PutBackHost& host, std::uint64_t& done, std::uint64_t total, std::vector<Problem>& problems,
               std::vector<Problem>& notes);
    // Takes back the entry this run wrote, unless writing into the source began.
    void abandonJournal();

    const std::vector<CheckedImage>& images() const { return images_; }
    bool hasWrites() const { return std::any_of(images_.begin(), images_.end(), isToWrite); }
    // Whether the run writes into the source: its images, or the finish of a put-back cut short.
    bool writesSource() const { return hasWrites() || earlier_ == Earlier::Finish; }
    bool touched() const { return touched_; }
    std::uint64_t plannedBytes() const { return plannedSectors_ * sectorSize(layout_); }
    SourceResult result() const;

private:
    static bool isToWrite(const CheckedImage& image) { return image.result.kind == ImageResult::Kind::Written; }
    std::string undoName() const { return undo_.path().empty() ? undoPathOf(path_) : undo_.path(); }
    void inspectUndo(bool readOnly, std::vector<Problem>& problems, std::vector<Problem>& notes);
    bool isContainer(std::vector<Problem>& problems);
    bool isPlainInRaw(const PutBackRequest& request, std::vector<Problem>& problems);
    bool checkImage(const Candidate& candidate, const PutBackRequest& request, PutBackHost& host,
                    std::uint64_t done, std::uint64_t total, std::vector<Problem>& problems,
                    std::vector<Problem>& notes, std::uint64_t& withoutFiles);
    void surveyPass(SourceImage& image, Survey& survey, std::initializer_list<Survey::Edit*> edits, bool first,
                    PutBackHost& host, std::uint64_t done, std::uint64_t total);
    bool searchFindsIt(const Candidate& candidate, SourceImage& image, std::vector<Problem>& problems);
    const UndoEntry* lastPutBackOver(std::uint64_t from, std::uint64_t to) const;
    // False when cancelled.
    bool choose(CheckedImage& checked, std::uint64_t changedBytes, Changes changes, std::unique_ptr<NewBytes> bytes,
                SourceImage& image, PutBackHost& host, std::vector<Problem>& problems, std::string digest = {});
    std::vector<NewImage> newImages() const;
    FileLayer& original() { return originalView_ ? static_cast<FileLayer&>(*originalView_) : files_; }
    FileLayer& current() { return currentView_ ? static_cast<FileLayer&>(*currentView_) : files_; }
    void rollBack(std::size_t regionsWritten, std::vector<Problem>& problems, const std::string& why, Reason reason);

    FileLayer& files_;
    std::string path_;
    std::vector<const Candidate*> candidates_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    unsigned mode_ = 0666;
    UndoFile undo_;
    Earlier earlier_ = Earlier::Nothing;
    SectorLayout layout_ = SectorLayout::Plain;
    std::optional<UndoOverlay> originalView_;  // the source before the put-backs of its undo file
    std::optional<UndoOverlay> currentView_;   // the source once a put-back cut short is finished
    std::vector<CheckedImage> images_;
    std::uint64_t keptChanges_ = 0;
    // Covers the offset and present bytes of the planned sectors. plan makes it, and journal
    // compares it with what it reads itself.
    std::string planDigest_;
    std::uint64_t plannedSectors_ = 0;
    // While set, the last entry of `undo_` belongs to this run.
    bool journaled_ = false;
    bool touched_ = false;  // writing into the source began: its entry stays
    bool written_ = false;
};

// The source is opened only once it is known to be a regular file, and the file opened must be
// the one looked at: a device, a FIFO, a socket or a directory is never opened, not even for
// reading, nor a file swapped into its place meanwhile.
bool SourcePutBack::open(bool readOnly, std::vector<Problem>& problems, std::vector<Problem>& notes)
{
    struct stat before {};
    if (::stat(path_.c_str(), &before) != 0) {
        const int error = errno;
        problems.push_back({path_, systemError(error),
                            error == ENOENT ? Problem::About::SourceMissing : Problem::About::SourceUnreadable,
                            {Why::System, {systemError(error)}}});
        return false;
    }
    if (!S_ISREG(before.st_mode)) {
        const std::string kind = kindOf(before.st_mode);
        problems.push_back({path_, "is " + kindText(kind) + ", no file an image was taken out of: nothing is "
                                   "put back into it (a record naming it is not one to trust)",
                            Problem::About::Untrusted, {Why::SourceNotRegular, {kind}}});
        return false;
    }
    fd_ = readOnly ? files_.openForReading(path_.c_str()) : files_.openForUpdate(path_.c_str());
    if (fd_ < 0) {
        const int error = errno;
        problems.push_back({path_, (readOnly ? "can't be read: " : "can't be written: ") + systemError(error),
                            error == ENOENT ? Problem::About::SourceMissing : Problem::About::SourceUnreadable,
                            {readOnly ? Why::CantBeRead : Why::CantBeWritten, {systemError(error)}}});
        return false;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || !sameFile(info, before)) {
        problems.push_back({path_, "was replaced by another file while it was opened: nothing is put back into it",
                            Problem::About::SourceChanged, {Why::SourceReplaced, {}}});
        return false;
    }
    if (isContainer(problems)) return false;
    if (!readOnly && files_.lock(fd_, false) != 0) {
        const int error = errno;
        problems.push_back({path_,
                            error == EWOULDBLOCK ? "another put-back or undo is working on it"
                                                 : "can't be locked: " + systemError(error),
                            Problem::About::Image,
                            error == EWOULDBLOCK ? Reason{Why::Busy, {}} : Reason{Why::CantBeLocked, {systemError(error)}}});
        return false;
    }
    const std::int64_t size = files_.sizeOf(fd_);
    if (size < 0) {
        problems.push_back({path_, systemError(errno), Problem::About::SourceUnreadable, {Why::System, {systemError(errno)}}});
        return false;
    }
    size_ = std::uint64_t(size);
    mode_ = unsigned(info.st_mode & 0666);
    const std::size_t problemsBefore = problems.size();
    inspectUndo(readOnly, problems, notes);
    return problems.size() == problemsBefore;
}

// A compressed disc image's images were taken out of the raw disc it holds, which is nowhere in
// its file: they go back into the raw disc once it is extracted, which is then compressed again.
bool SourcePutBack::isContainer(std::vector<Problem>& problems)
{
    std::uint8_t head[sources::kContainerMagicBytes];
    const ssize_t got = readFully(files_, fd_, head, sizeof head, 0);
    const auto kind = sources::recognizeContainer(std::span(head, std::size_t(std::max<ssize_t>(got, 0))));
    if (!kind) return false;
    problems.push_back({path_, containerRefusal(*kind), Problem::About::Image,
                        {Why::SourceIsContainer, {sources::containerName(*kind)}}});
    return true;
}

// An undo file beside the source tells what earlier put-backs did to it, and whether the source
// still holds what the last one wrote.
void SourcePutBack::inspectUndo(bool readOnly, std::vector<Problem>& problems, std::vector<Problem>& notes)
{
    const std::string undoPath = undoPathOf(path_);
    switch (undo_.open(undoPath, readOnly)) {
    case UndoFile::Opened::Missing: return;
    case UndoFile::Opened::Open: break;
    case UndoFile::Opened::NotOurs:
        problems.push_back({undoPath, "is not an undo file of rastek: move it away", Problem::About::Image, {Why::UndoNotOurs, {}}});
        return;
    case UndoFile::Opened::Damaged:
        problems.push_back({undoPath,
                            "is damaged at byte " + std::to_string(undo_.damagedAt()) +
                                ": it can't undo anything, and nothing is written while it is there",
                            Problem::About::Image, {Why::UndoDamaged, {std::to_string(undo_.damagedAt())}}});
        return;
    case UndoFile::Opened::Failed:
        problems.push_back({undoPath, systemError(errno), Problem::About::Image, {Why::System, {systemError(errno)}}});
        return;
    }
    if (undo_.hasCutEntry()) {
        earlier_ = Earlier::DropCut;
        notes.push_back({path_, "a put-back was cut short before it changed anything: it is as it was",
                         Problem::About::Image, {Why::CutBeforeChange, {}}});
    }
    if (undo_.entries().empty()) return;
    const UndoEntry& last = undo_.entries().back();
    const std::string when = "the put-back of " + entryTime(last);
    if (last.sourceSize != size_) {
        problems.push_back({path_,
                            "is " + std::to_string(size_) + " bytes long, " + when + " left it " +
                                std::to_string(last.sourceSize) + " (" + undoPath + ")",
                            Problem::About::SourceChanged,
                            {Why::SizeChanged, {std::to_string(size_), entryTime(last), std::to_string(last.sourceSize), undoPath}}});
        return;
    }
    if (last.state == EntryState::Undoing) {
        problems.push_back({path_, "an undo of " + when + " was cut short: run the undo again to finish it",
                            Problem::About::Image, {Why::UndoCutShort, {entryTime(last)}}});
        return;
    }
    const auto check = checkRegions(files_, fd_, undo_, last);
    if (!check) {
        problems.push_back({path_, systemError(errno), Problem::About::SourceUnreadable, {Why::System, {systemError(errno)}}});
        return;
    }
    const std::string where = " at offset " + std::to_string(check->firstOther);
    if (last.state == EntryState::Complete) {
        if (check->holds != RegionsHold::New)
            problems.push_back({path_,
                                "does not hold what " + when + " wrote" + where + ": " + undoPath +
                                    " belongs to another file, or something else changed it since; move "
                                    "the undo file away to keep it as it is",
                                Problem::About::SourceChanged,
                                {Why::NotAsPutBack, {entryTime(last), std::to_string(check->firstOther), undoPath}}});
        return;
    }
    switch (check->holds) {
    case RegionsHold::Other:
        problems.push_back({path_, when + " was cut short, and something else changed it since" + where,
                            Problem::About::SourceChanged,
                            {Why::CutAndChanged, {entryTime(last), std::to_string(check->firstOther)}}});
        return;
    case RegionsHold::Old:
        earlier_ = Earlier::Drop;
        notes.push_back({path_, when + " was cut short before it changed anything: it is as it was",
                         Problem::About::Image, {Why::CutEarlierUntouched, {entryTime(last)}}});
        return;
    case RegionsHold::New:
        earlier_ = Earlier::MarkComplete;
        notes.push_back({path_,
                         when + " was cut short after it had written everything: it holds that put-back "
                                "whole (an undo takes it back)",
                         Problem::About::Image, {Why::CutEarlierWhole, {entryTime(last)}}});
        return;
    case RegionsHold::Mixed:
        earlier_ = Earlier::Finish;
        notes.push_back({path_,
                         when + " was cut short while writing: it is written in part. A put-back "
                                "finishes it first, as running it again would; an undo puts its old "
                                "bytes back",
                         Problem::About::Image, {Why::CutEarlierInPart, {entryTime(last)}}});
        return;
    }
}

bool SourcePutBack::check(const PutBackRequest& request, PutBackHost& host, std::uint64_t& done,
                          std::uint64_t total, std::vector<Problem>& problems, std::vector<Problem>& notes,
                          std::uint64_t& withoutFiles)
{
    layout_ = candidates_.front()->image.layout;
    for (const Candidate* candidate : candidates_) {
        if (candidate->image.layout == layout_) continue;
        problems.push_back({path_,
                            "its images were taken out both " + layoutText(layout_) + " and " +
                                layoutText(candidate->image.layout) + ": put them back in separate runs",
                            Problem::About::Image,
                            {Why::MixedLayouts, {layoutValue(layout_), layoutValue(candidate->image.layout)}}});
        return true;
    }
    if (undo_.isOpen()) {
        originalView_.emplace(files_, undo_, fd_, UndoOverlay::Shows::Old);
        if (earlier_ == Earlier::Finish) currentView_.emplace(files_, undo_, fd_, UndoOverlay::Shows::NewOfLast);
    }
    if (layout_ == SectorLayout::Plain && isPlainInRaw(request, problems)) return true;
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const Candidate* a, const Candidate* b) { return a->image.offset < b->image.offset; });
    for (const Candidate* candidate : candidates_) {
        host.processEvents();
        if (host.cancelRequested()) return false;
        if (!checkImage(*candidate, request, host, done, total, problems, notes, withoutFiles)) return false;
        done += candidate->image.length;
        host.showProgress(PutBackHost::Phase::Checking, done, total);
    }
    return true;
}

// Why the images of a source were taken out as plain bytes, as the record says: a value of
// Why::PlainIntoRaw ("cue " and the sheet's line, "unknown", or the switch's value).
std::string whyPlain(const RecordedSearch& search)
{
    if (!search.readingBy.empty()) return "cue " + search.readingBy;
    return search.reading ? readingName(*search.reading) : "unknown";
}

std::string whyPlainText(const std::string& why)
{
    if (why.starts_with("cue ")) return "by the cue sheet line " + why.substr(4);
    if (why == "unknown") return "the record's line does not say why: an older rastek wrote it";
    if (why == "off") return "with the sectors not read: --sectors off, in the window \"CD イメージはセクタを読み解く\" unchecked";
    if (why == "auto") return "its sectors were not recognised then";
    return "with --sectors " + why + ", which its sectors were not";
}

// Images taken out of a disc image's bytes as they are would be put back over its sectors'
// framing, breaking the sync, headers and codes of every sector they cross: refused unless forced.
bool SourcePutBack::isPlainInRaw(const PutBackRequest& request, std::vector<Problem>& problems)
{
    const auto probe = [&](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
        const ssize_t got = readFully(original(), fd_, buffer, count, offset);
        return got > 0 ? std::size_t(got) : 0;
    };
    const SectorLayout found = detectSectorLayout(SectorReading::Auto, size_, probe);
    if (found == SectorLayout::Plain || request.force) return false;
    std::map<std::string, std::string> reasons;  // each value by its text, in the order of the texts
    for (const Candidate* candidate : candidates_) {
        const std::string value = whyPlain(candidate->image.search);
        reasons.emplace(whyPlainText(value), value);
    }
    std::string why;
    Reason reason{Why::PlainIntoRaw, {std::to_string(sectorSize(found))}};
    for (const auto& [text, value] : reasons) {
        why += (why.empty() ? "" : "; ") + text;
        reason.values.push_back(value);
    }
    problems.push_back({path_,
                        "holds raw sectors of " + std::to_string(sectorSize(found)) +
                            " bytes, but its images were taken out of it as plain bytes (" + why +
                            "): put back so, they would break the framing and codes of the sectors they "
                            "cross. Take them out again with the sectors read, or force it to write the "
                            "plain bytes anyway",
                        Problem::About::Image, std::move(reason)});
    return true;
}

bool equalBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t count)
{
    return std::memcmp(a, b, count) == 0;
}

// One pass over the image: the original's bytes (its digest, its headers and how the source
// differs from it now, in the first pass) against each of `edits`, a chunk at a time, Cancel asked
// between.
void SourcePutBack::surveyPass(SourceImage& image, Survey& survey, std::initializer_list<Survey::Edit*> edits,
                               bool first, PutBackHost& host, std::uint64_t done, std::uint64_t total)
{
    const std::uint64_t length = image.length();
    const std::uint64_t room = kMostKeptChanges - keptChanges_;
    for (Survey::Edit* edit : edits)
        if (edit->active() && !edit->bytes->start(image)) edit->error = edit->bytes->error();
    std::vector<std::uint8_t> original(std::size_t(std::min<std::uint64_t>(length, kSurveyChunk)));
    std::vector<std::uint8_t> present(originalView_ ? original.size() : 0), made(original.size());
    for (std::uint64_t at = 0; at < length && !survey.cancelled;) {
        const auto n = std::size_t(std::min<std::uint64_t>(kSurveyChunk, length - at));
        if (!image.read(at, original.data(), n) || (originalView_ && !image.readThrough(current(), at, present.data(), n))) {
            survey.readError = errno;
            break;
        }
        const std::uint8_t* now = originalView_ ? present.data() : original.data();
        if (first) {
            survey.original.add(original.data(), n);
            if (survey.originalHeaders) survey.originalHeaders->add(original.data(), n);
            if (originalView_) survey.changedSincePutBack += survey.restoring.add(at, original.data(), now, n, room);
        }
        for (Survey::Edit* edit : edits) {
            if (!edit->active()) continue;
            if (!edit->bytes->take(made.data(), n)) {
                edit->error = edit->bytes->error();
                continue;
            }
            edit->differs = edit->differs || !equalBytes(made.data(), original.data(), n);
            edit->changedBytes += edit->changes.add(at, made.data(), now, n, room);
            if (edit->headers) edit->headers->add(made.data(), n);
        }
        at += n;
        host.showProgress(PutBackHost::Phase::Checking, done + at, total);
        host.processEvents();
        survey.cancelled = host.cancelRequested();
    }
    for (Survey::Edit* edit : edits)
        if (edit->bytes) edit->bytes->finish();
}

// The record's image must be one that the search itself finds where the record says, with the
// switches it was taken out with: a record made by hand (or for harm) that names bytes of any
// other file is refused, whatever digest it gives. Only its headers are read for it (and, for a
// lenient image, its bytes are looked over for a regular one in them, as the search does).
bool SourcePutBack::searchFindsIt(const Candidate& candidate, SourceImage& source, std::vector<Problem>& problems)
{
    const RecordedImage& image = candidate.image;
    const std::optional<TimImage> found = imageTheSearchFinds(source, image.search);
    const bool lenient = image.search.recognition == Recognition::Lenient;
    const std::string where = path_ + " at offset " + std::to_string(image.offset) + " (read " + layoutText(layout_) +
                              (lenient ? ", leniently" : "") + ")";
    const std::vector<std::string> place{path_, std::to_string(image.offset), layoutValue(layout_), lenient ? "lenient" : ""};
    const auto with = [&](std::vector<std::string> values) {
        values.insert(values.begin(), place.begin(), place.end());
        return values;
    };
    std::string wrong;
    Reason why;
    if (!found) {
        wrong = "the search finds no image in " + where;
        why = {Why::SearchFindsNone, place};
    } else if (found->length != image.length) {
        wrong = "the search finds an image of " + std::to_string(found->length) + " bytes in " + where +
                ", not one of " + std::to_string(image.length) + " as the record says";
        why = {Why::SearchFindsOtherLength, with({std::to_string(found->length), std::to_string(image.length)})};
    } else if (image.mode && found->mode != *image.mode) {
        wrong = "the search finds an image of mode " + std::to_string(found->mode) + " in " + where + ", not mode " +
                std::to_string(*image.mode) + " as the record says";
        why = {Why::SearchFindsOtherMode, with({std::to_string(found->mode), std::to_string(*image.mode)})};
    }
    if (wrong.empty() && (image.vram || image.clutVram)) {
        const auto read = [&](std::uint64_t at, std::uint8_t* bytes, std::size_t count) { return source.read(at, bytes, count); };
        const auto headers = decode::readTimHeaders(read, image.length);
        const auto layout = headers ? decode::describeTim(headers->headers()).layout : std::nullopt;
        if (layout && image.vram && layout->pixels != *image.vram) {
            wrong = "its pixels lie at " + decode::rectText(layout->pixels) + " in video memory, the record says " +
                    decode::rectText(*image.vram);
            why = {Why::PixelsElsewhere, {decode::rectText(layout->pixels), decode::rectText(*image.vram)}};
        } else if (layout && image.clutVram && layout->tables != image.clutVram) {
            const std::string tables = decode::rectText(layout->tables);
            wrong = "its colour tables lie " + (layout->tables ? "at " + tables : std::string("nowhere")) +
                    " in video memory, the record says " + decode::rectText(*image.clutVram);
            why = {Why::TablesElsewhere, {tables, decode::rectText(*image.clutVram)}};
        } else if (!layout && image.vram) {
            wrong = "the image in " + where + " is no picture, the record says it has one";
            why = {Why::NoPictureThere, place};
        }
    }
    if (wrong.empty()) return true;
    problems.push_back({candidate.tim(),
                        wrong + ": the file changed since, or the record does not describe what it holds; nothing is "
                                "written into it",
                        Problem::About::Untrusted, std::move(why)});
    return false;
}

// The SHA-256 of the bytes of one pass; empty when they can't be made (bytes.error() says why);
// nothing when cancelled.
std::optional<std::string> digestOf(NewBytes& bytes, SourceImage& image, PutBackHost& host)
{
    if (!bytes.start(image)) return std::string();
    decode::Sha256Digest digest;
    std::vector<std::uint8_t> chunk(std::size_t(std::min<std::uint64_t>(image.length(), kSurveyChunk)));
    bool made = true, cancelled = false;
    for (std::uint64_t at = 0; at < image.length() && made && !cancelled; at += chunk.size()) {
        const auto n = std::size_t(std::min<std::uint64_t>(chunk.size(), image.length() - at));
        made = bytes.take(chunk.data(), n);
        digest.add(chunk.data(), n);
        host.processEvents();
        cancelled = host.cancelRequested();
    }
    bytes.finish();
    if (cancelled) return std::nullopt;
    return made ? digest.finish() : std::string();
}

// The image is written with its changes where they are few enough to be kept, otherwise with
// `bytes`, made again for each pass: their digest (`digest`, or one more pass) tells the later
// passes whether they are the bytes checked. Unless the source holds them already.
bool SourcePutBack::choose(CheckedImage& checked, std::uint64_t changedBytes, Changes changes,
                           std::unique_ptr<NewBytes> bytes, SourceImage& image, PutBackHost& host,
                           std::vector<Problem>& problems, std::string digest)
{
    checked.result.changedBytes = changedBytes;
    checked.result.kind = changedBytes == 0 ? ImageResult::Kind::InPlace : ImageResult::Kind::Written;
    if (changedBytes != 0 && !changes.tooMany() && keptChanges_ + changes.memory() <= kMostKeptChanges) {
        keptChanges_ += changes.memory();
        checked.changes = std::move(changes);
        if (image.length() <= kMostKeptPieces * kSectorUserData / 2) {
            for (std::uint64_t at = 0; at < image.length(); at += checked.pieces.back().count)
                checked.pieces.push_back(image.pieceAt(at));
            keptChanges_ += checked.pieces.size() * sizeof(ImagePiece);
        }
    } else if (changedBytes != 0) {
        if (digest.empty()) {
            std::optional<std::string> made = digestOf(*bytes, image, host);
            if (!made) return false;
            if (made->empty()) {
                problems.push_back({checked.result.file, bytes->error(), Problem::About::Image, bytes->why()});
                return true;
            }
            digest = std::move(*made);
        }
        checked.digest = std::move(digest);
        checked.bytes = std::move(bytes);
    }
    images_.push_back(std::move(checked));
    return true;
}

// The edited file of an image: its TIM file or its PNG file, never both changed; or, where both
// are the image as it was taken out and the source holds an earlier put-back of it, the image
// itself, which goes back.
bool SourcePutBack::checkImage(const Candidate& candidate, const PutBackRequest& request, PutBackHost& host,
                               std::uint64_t done, std::uint64_t total, std::vector<Problem>& problems,
                               std::vector<Problem>& notes, std::uint64_t& withoutFiles)
{
    const RecordedImage& image = candidate.image;
    const std::string timPath = candidate.tim(), pngPath = candidate.png();
    struct stat timInfo {}, pngInfo {};
    const bool hasTim = isRegularFile(timPath, timInfo);
    const bool hasPng = !pngPath.empty() && isRegularFile(pngPath, pngInfo);
    if (!hasTim && !hasPng) {
        if (candidate.named)
            problems.push_back({timPath, "neither it nor its PNG file is there", Problem::About::Image, {Why::NoFiles, {}}});
        else ++withoutFiles;
        return true;
    }
    SourceImage source(original(), fd_, size_, layout_, image.offset, image.length);
    if (!source.isHeld()) {
        problems.push_back({candidate.tim(),
                            path_ + " holds no image of " + std::to_string(image.length) + " bytes at offset " +
                                std::to_string(image.offset) + " read " + layoutText(layout_) +
                                " (cut short, or not the file it was)",
                            Problem::About::SourceUnreadable,
                            {Why::NoImageThere, {path_, std::to_string(image.length), std::to_string(image.offset),
                                                 layoutValue(layout_)}}});
        return true;
    }

    // Before anything else is read: a record made by hand (or for harm) is refused at once.
    if (!searchFindsIt(candidate, source, problems)) return true;

    Survey survey;
    std::unique_ptr<NewBytes> timBytes, pngBytes;
    std::string timError;
    Reason timWhy;
    decode::TimHeaderGatherer timHeaders(image.length), originalHeaders(image.length);
    survey.originalHeaders = &originalHeaders;
    if (hasTim && std::uint64_t(timInfo.st_size) != image.length) {
        timError = "it is " + std::to_string(timInfo.st_size) + " bytes long, the image " + std::to_string(image.length);
        timWhy = {Why::TimLength, {std::to_string(timInfo.st_size), std::to_string(image.length)}};
    } else if (hasTim) {
        survey.tim.bytes = (timBytes = std::make_unique<TimFileBytes>(timPath, image.length)).get();
        survey.tim.headers = &timHeaders;
    }
    if (hasPng)
        survey.png.bytes =
            (pngBytes = std::make_unique<PngBytes>(pngPath, decode::PngReplacementOptions{image.pngClut, request.fitColours}))
                .get();
    surveyPass(source, survey, {&survey.tim, &survey.png}, true, host, done, total);
    if (survey.cancelled) return false;
    if (survey.readError == 0 && survey.png.active() && !static_cast<PngBytes&>(*pngBytes).isFinal()) {
        // Its colour table was fitted at the end of the pass: the PNG's bytes come with the next.
        survey.png = Survey::Edit{};
        survey.png.bytes = pngBytes.get();
        surveyPass(source, survey, {&survey.png}, false, host, done, total);
        if (survey.cancelled) return false;
    }
    if (survey.readError != 0) {
        problems.push_back({candidate.tim(), path_ + " can't be read: " + systemError(survey.readError),
                            Problem::About::SourceUnreadable, {Why::SourceCantBeRead, {path_, systemError(survey.readError)}}});
        return true;
    }
    if (survey.original.finish() != image.sha256) {
        std::string reason = path_ + " no longer holds the image at offset " + std::to_string(image.offset) +
                             ": its bytes there changed since the image was taken out";
        if (image.source.size != size_) reason += " (and its size)";
        problems.push_back({candidate.tim(), reason, Problem::About::SourceChanged,
                            {Why::SourceNoLongerHolds,
                             {path_, std::to_string(image.offset), image.source.size != size_ ? "size" : ""}}});
        return true;
    }

    // Which of the two files differs from the image as it was taken out.
    if (hasTim && !survey.tim.error.empty()) {
        problems.push_back({timPath, survey.tim.error, Problem::About::Image, timBytes->why()});
        return true;
    }
    const bool timEdited = hasTim && (!timError.empty() || survey.tim.differs);
    const bool pngEdited = hasPng && (!survey.png.error.empty() || survey.png.differs);
    CheckedImage checked{&candidate, source.pieceAt(0).fileOffset, 0, {}, {}, nullptr, {}, {}};
    const ImagePiece last = source.pieceAt(image.length - 1);
    checked.endByte = last.fileOffset + last.count;
    checked.result.source = path_;
    checked.result.offset = image.offset;
    if (timEdited && pngEdited) {
        problems.push_back({timPath + " and " + pngPath,
                            "both differ from the image as it was taken out: change only one of them",
                            Problem::About::BothEdited, {Why::BothEdited, {timPath, pngPath}}});
        return true;
    }
    if (timEdited) {
        checked.result.file = timPath;
        std::vector<decode::DecodeReason> warnings;
        if (timError.empty()) {
            if (auto refusal = decode::refusalOfTim(originalHeaders.bytes(), timHeaders.bytes(), warnings)) {
                timError = decode::englishText(*refusal);
                timWhy = {Why::TimRefused, {}, std::move(*refusal)};
            }
        }
        if (!timError.empty()) {
            problems.push_back({timPath, timError, Problem::About::Image, timWhy});
            return true;
        }
        for (const decode::DecodeReason& warning : warnings)
            notes.push_back({timPath, decode::englishText(warning), Problem::About::Image, {Why::ConversionWarning, {}, warning}});
        return choose(checked, survey.tim.changedBytes, std::move(survey.tim.changes), std::move(timBytes), source, host,
                      problems);
    } else if (pngEdited) {
        checked.result.file = pngPath;
        if (!survey.png.error.empty()) {
            problems.push_back({pngPath, survey.png.error, Problem::About::Image, pngBytes->why()});
            return true;
        }
        for (const decode::DecodeReason& warning : static_cast<PngBytes&>(*pngBytes).warnings())
            notes.push_back({pngPath, decode::englishText(warning), Problem::About::Image, {Why::ConversionWarning, {}, warning}});
        return choose(checked, survey.png.changedBytes, std::move(survey.png.changes), std::move(pngBytes), source, host,
                      problems);
    } else {
        checked.result.file = hasTim ? timPath : pngPath;
        if (survey.changedSincePutBack == 0) {
            images_.push_back(std::move(checked));
            return true;
        }
        // The files are the image as it was taken out, the source holds an earlier put-back of
        // it: restored after that put-back, the image goes back; otherwise they may be those of
        // another output directory, and the put-back stays.
        const std::time_t changed = std::max(hasTim ? timInfo.st_mtim.tv_sec : 0, hasPng ? pngInfo.st_mtim.tv_sec : 0);
        const UndoEntry* earlier = lastPutBackOver(checked.firstByte, checked.endByte);
        if (!earlier || changed <= earlier->time) {
            const std::string when = earlier ? entryTime(*earlier) : std::string();
            notes.push_back({checked.result.file,
                             "is the image as it was taken out, but " + path_ + " holds the put-back of " + when +
                                 " there, which the file is not newer than: it is left as it is (rastek --undo '" +
                                 path_ + "' takes that put-back back)",
                             Problem::About::Image, {Why::EarlierPutBackKept, {path_, when}}});
            checked.result.keepsPutBack = true;
            images_.push_back(std::move(checked));
            return true;
        }
        checked.result.restores = true;
        return choose(checked, survey.changedSincePutBack, std::move(survey.restoring), std::make_unique<OriginalBytes>(),
                      source, host, problems, image.sha256);
    }
    return true;
}

// The last put-back of the undo file that rewrote bytes of the source between `from` and `to`.
const UndoEntry* SourcePutBack::lastPutBackOver(std::uint64_t from, std::uint64_t to) const
{
    const std::vector<UndoEntry>& entries = undo_.entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        for (const UndoRegion& region : entry->regions)
            if (region.offset < to && from < region.offset + region.length) return &*entry;
    return nullptr;
}

std::vector<NewImage> SourcePutBack::newImages() const
{
    std::vector<NewImage> images;
    for (const CheckedImage& image : images_)
        if (isToWrite(image))
            images.push_back({image.candidate->image.offset, image.candidate->image.length,
                              image.pieces.empty() ? nullptr : &image.pieces, image.changes ? &*image.changes : nullptr,
                              image.bytes.get(), image.digest});
    return images;
}

// Why a plan came short, as a problem of the put-back.
Problem planProblem(const PlanOutcome& outcome, const std::vector<CheckedImage>& images, const std::string& source)
{
    if (outcome.end == PlanOutcome::End::BytesFailed && images[outcome.image].bytes->readsTheSource())
        return {source, "changed while it was being checked", Problem::About::Image, {Why::ChangedWhileChecked, {}}};
    if (outcome.end == PlanOutcome::End::BytesFailed)
        return {images[outcome.image].result.file, outcome.reason, Problem::About::Image, outcome.why};
    return {source, "can't be read: " + systemError(errno), Problem::About::SourceUnreadable,
            {Why::CantBeRead, {systemError(errno)}}};
}

// Which sectors change, whether each may; two images may not write the same bytes.
void SourcePutBack::plan(bool force, std::vector<Problem>& problems)
{
    // The images to write come first, in rising order of their place in the source: the order of
    // newImages().
    const auto writing = std::size_t(
        std::stable_partition(images_.begin(), images_.end(), isToWrite) - images_.begin());
    if (writing == 0) return;
    std::sort(images_.begin(), images_.begin() + std::ptrdiff_t(writing),
              [&](const CheckedImage& a, const CheckedImage& b) { return a.firstByte < b.firstByte; });
    const std::size_t before = problems.size();
    for (std::size_t i = 1; i < writing; ++i) {
        const CheckedImage& a = images_[i - 1];
        const CheckedImage& b = images_[i];
        if (b.firstByte < a.endByte)
            problems.push_back({a.result.file + " and " + b.result.file,
                                "would both write the same bytes of " + path_ + ": put back only one of them",
                                Problem::About::Image, {Why::SameBytes, {path_, a.result.file, b.result.file}}});
    }
    if (problems.size() != before) return;

    decode::Sha256Digest digest;
    std::set<std::size_t> refused;
    const PlanOutcome planned = planSectors({layout_, current(), original(), fd_, size_, PlanFor::Checking}, newImages(), [&](const SectorChange& change) {
        ++plannedSectors_;
        ++images_[change.image].result.sectors;
        digest.add(reinterpret_cast<const std::uint8_t*>(&change.offset), sizeof change.offset);
        digest.add(change.current.data(), change.current.size());
        if (change.doubt != SectorChange::Doubt::None && !force && refused.insert(change.image).second)
            problems.push_back({images_[change.image].result.file,
                                "sector " + std::to_string(change.sector) + " of " + path_ + ", which it lies in, has " +
                                    (change.doubt == SectorChange::Doubt::DamagedHeader
                                         ? "a damaged header"
                                         : "an EDC that does not check") +
                                    ": it may be a deliberate protection, so nothing is written (force it to "
                                    "rewrite the sector anyway)",
                                Problem::About::Image,
                                {Why::DoubtfulSector,
                                 {std::to_string(change.sector), path_,
                                  change.doubt == SectorChange::Doubt::DamagedHeader ? "header" : "edc"}}});
        return true;
    });
    if (planned.end != PlanOutcome::End::Done) problems.push_back(planProblem(planned, images_, path_));
    planDigest_ = digest.finish();
}

bool SourcePutBack::settleEarlier(std::vector<Problem>& problems)
{
    bool settled = true;
    switch (earlier_) {
    case Earlier::Nothing: break;
    case Earlier::DropCut: settled = undo_.dropCut(); break;
    case Earlier::Drop: settled = undo_.dropCut() && undo_.dropLast(); break;
    case Earlier::MarkComplete:
        settled = undo_.dropCut() && undo_.setState(undo_.entries().size() - 1, EntryState::Complete);
        break;
    case Earlier::Finish:
        settled = undo_.dropCut() && restoreRegions(files_, fd_, undo_, undo_.entries().back(), true) &&
                  undo_.setState(undo_.entries().size() - 1, EntryState::Complete);
        break;
    }
    if (!settled)
        problems.push_back({path_, "the put-back cut short earlier could not be settled: " + systemError(errno),
                            Problem::About::Image, {Why::EarlierNotSettled, {systemError(errno)}}});
    earlier_ = Earlier::Nothing;
    currentView_.reset();
    return settled;
}

// The old and new bytes of every sector to rewrite go into the undo file, durably. The sectors
// are read anew: when they differ from what was checked, the source changed meanwhile.
SourcePutBack::Journal SourcePutBack::journal(PutBackHost& host, std::vector<Problem>& problems)
{
    if (!hasWrites()) return Journal::Nothing;
    if (!undo_.isOpen() && !undo_.create(undoPathOf(path_), mode_)) {
        problems.push_back({undoPathOf(path_), "can't be created: " + systemError(errno), Problem::About::Image,
                            {Why::CantBeCreated, {systemError(errno)}}});
        return Journal::Failed;
    }
    decode::Sha256Digest digest;
    bool written = undo_.beginEntry(size_);
    bool cancelled = false;
    PlanOutcome planned;
    if (written) planned = planSectors({layout_, files_, original(), fd_, size_, PlanFor::Writing}, newImages(), [&](const SectorChange& change) {
        digest.add(reinterpret_cast<const std::uint8_t*>(&change.offset), sizeof change.offset);
        digest.add(change.current.data(), change.current.size());
        written = undo_.addRegion(change.offset, change.current, change.target);
        host.processEvents();
        cancelled = host.cancelRequested();
        return written && !cancelled;
    });
    const int error = errno;
    if (cancelled) {
        undo_.abandonEntry();
        return Journal::Cancelled;
    }
    const bool read = planned.end == PlanOutcome::End::Done;
    if (!read || !written || digest.finish() != planDigest_) {
        undo_.abandonEntry();
        if (!written) {
            problems.push_back({undo_.path(), "can't be written: " + systemError(error), Problem::About::Image,
                                {Why::CantBeWritten, {systemError(error)}}});
            return Journal::Failed;
        }
        errno = error;
        problems.push_back(read ? Problem{path_, "changed while it was being checked", Problem::About::Image,
                                          {Why::ChangedWhileChecked, {}}}
                                : planProblem(planned, images_, path_));
        return Journal::Changed;
    }
    if (!undo_.finishEntry()) {
        problems.push_back({undo_.path(), "can't be written: " + systemError(errno), Problem::About::Image,
                            {Why::CantBeWritten, {systemError(errno)}}});
        undo_.abandonEntry();
        return Journal::Failed;
    }
    journaled_ = true;
    return Journal::Written;
}

void SourcePutBack::abandonJournal()
{
    if (journaled_ && !touched_ && (undo_.dropLast() || undo_.removed())) journaled_ = false;
}

// Each sector is read once more just before it is written: a source that changed since the
// undo entry was written is not written over.
bool SourcePutBack::write(PutBackHost& host, std::uint64_t& done, std::uint64_t total,
                          std::vector<Problem>& problems, std::vector<Problem>& notes)
{
    if (!journaled_) return true;
    // No memory is asked for once the source is being written.
    std::vector<std::uint8_t> present, old, fresh;
    for (auto* bytes : {&present, &old, &fresh}) bytes->reserve(kMaxSectorSize);
    touched_ = true;
    const UndoEntry& entry = undo_.entries().back();
    for (std::size_t i = 0; i < entry.regions.size(); ++i) {
        const UndoRegion& region = entry.regions[i];
        present.resize(region.length);
        old.resize(region.length);
        fresh.resize(region.length);
        if (readFully(files_, fd_, present.data(), region.length, region.offset) != ssize_t(region.length) ||
            !undo_.readOld(region, old.data()) || !undo_.readNew(region, fresh.data())) {
            rollBack(i, problems, "can't be read: " + systemError(errno), {Why::CantBeRead, {systemError(errno)}});
            return false;
        }
        if (present != old) {
            rollBack(i, problems, "changed while it was being written (at offset " + std::to_string(region.offset) + ")",
                     {Why::ChangedWhileWriting, {std::to_string(region.offset)}});
            return false;
        }
        if (!writeAllAt(files_, fd_, fresh.data(), fresh.size(), region.offset)) {
            rollBack(i + 1, problems, "can't be written: " + systemError(errno), {Why::CantBeWritten, {systemError(errno)}});
            return false;
        }
        done += region.length;
        host.showProgress(PutBackHost::Phase::Writing, done, total);
    }
    if (files_.sync(fd_) != 0) {
        rollBack(entry.regions.size(), problems, "can't be written: " + systemError(errno),
                 {Why::CantBeWritten, {systemError(errno)}});
        return false;
    }
    written_ = true;
    if (!undo_.setState(undo_.entries().size() - 1, EntryState::Complete))
        notes.push_back({undo_.path(),
                         "could not be marked complete (" + systemError(errno) + "); the next put-back or undo does it",
                         Problem::About::Image, {Why::NotMarkedComplete, {systemError(errno)}}});
    return true;
}

// A write failed: the regions written so far get their old bytes back, and the entry goes.
void SourcePutBack::rollBack(std::size_t regionsWritten, std::vector<Problem>& problems, const std::string& why,
                             Reason reason)
{
    const UndoEntry& entry = undo_.entries().back();
    if (restoreRegions(files_, fd_, undo_, entry, false, regionsWritten) && (undo_.dropLast() || undo_.removed())) {
        journaled_ = false;
        problems.push_back({path_, why + "; nothing of it changed", Problem::About::Image, std::move(reason),
                            Problem::Written::TakenBack});
        return;
    }
    reason.values.push_back(undo_.path());
    problems.push_back({path_,
                        why + "; it is written in part: run the same put-back again to finish it, or "
                              "undo it to put its old bytes back (" + undo_.path() + ")",
                        Problem::About::Image, std::move(reason), Problem::Written::InPart});
}

SourceResult SourcePutBack::result() const
{
    // Only images to write are counted. After a dry run the numbers tell what would be written,
    // with `written_` still false.
    SourceResult result{path_, undoName(), 0, 0, plannedSectors_, written_};
    for (const CheckedImage& image : images_) {
        if (!isToWrite(image)) continue;
        ++result.images;
        result.changedBytes += image.result.changedBytes;
    }
    return result;
}

// Groups the images by the file they came from, its links resolved.
std::vector<std::unique_ptr<SourcePutBack>> sourcesOf(const std::vector<Candidate>& candidates, FileLayer& files,
                                                      std::vector<Problem>& problems)
{
    std::map<std::string, std::vector<const Candidate*>> bySource;
    std::map<std::string, std::pair<std::optional<std::string>, int>> resolved;  // by the record's path
    for (const Candidate& candidate : candidates) {
        const std::string& named = candidate.image.source.path;
        auto found = resolved.find(named);
        if (found == resolved.end()) {
            auto path = resolvedPath(named);
            found = resolved.emplace(named, std::pair{std::move(path), errno}).first;
        }
        const auto& [path, error] = found->second;
        if (!path) {
            problems.push_back({candidate.tim(),
                                "its source " + named + ": " + systemError(error) + " (moved or renamed since?)",
                                error == ENOENT ? Problem::About::SourceMissing : Problem::About::SourceUnreadable,
                                {Why::SourceGone, {named, systemError(error)}}});
            continue;
        }
        bySource[*path].push_back(&candidate);
    }
    std::vector<std::unique_ptr<SourcePutBack>> sources;
    for (auto& [path, list] : bySource) sources.push_back(std::make_unique<SourcePutBack>(files, path, list));
    return sources;
}

void collectResults(PutBackResult& result, const std::vector<std::unique_ptr<SourcePutBack>>& sources)
{
    // Images that need no writing are listed as well, but a source appears only when it has
    // something to write.
    for (const auto& source : sources) {
        for (const CheckedImage& image : source->images()) result.images.push_back(image.result);
        if (source->hasWrites()) result.sources.push_back(source->result());
    }
}

// Sets the status and collects the results. Calls that pass no sources leave the images and
// sources of the result empty.
PutBackResult finish(PutBackResult result, PutBackStatus status,
                     const std::vector<std::unique_ptr<SourcePutBack>>& sources)
{
    result.status = status;
    collectResults(result, sources);
    return result;
}

// The files of the request that are no image of a record but the source of images named
// otherwise name that source; any other is refused as before.
void settleUnnamed(const Gatherer& gatherer, const std::vector<std::unique_ptr<SourcePutBack>>& sources,
                   std::set<std::string>& namedSources, std::vector<Problem>& problems)
{
    if (gatherer.unnamed().empty()) return;
    std::vector<std::optional<struct stat>> identities;  // of each source, looked at once
    for (const auto& source : sources) {
        struct stat info {};
        identities.push_back(::stat(source->path().c_str(), &info) == 0 ? std::optional(info) : std::nullopt);
    }
    for (const Gatherer::Unnamed& file : gatherer.unnamed()) {
        const auto source = std::find_if(identities.begin(), identities.end(), [&](const auto& info) {
            return info && sameFile(*info, file.info);
        });
        if (source == identities.end()) problems.push_back(file.problem);
        else namedSources.insert(sources[std::size_t(source - identities.begin())]->path());
    }
}

std::vector<SourceToWrite> sourcesToWrite(const std::vector<std::unique_ptr<SourcePutBack>>& sources,
                                          const std::set<std::string>& namedSources)
{
    std::vector<SourceToWrite> list;
    for (const auto& source : sources) {
        if (!source->writesSource()) continue;
        std::set<std::string> records;
        for (const Candidate* candidate : source->candidates()) records.insert(Gatherer::recordName(candidate->directory));
        list.push_back({source->path(), {records.begin(), records.end()}, namedSources.count(source->path()) > 0});
    }
    return list;
}

PutBackResult runPutBack(const PutBackRequest& request, PutBackHost& host, FileLayer& files,
                         std::vector<std::unique_ptr<SourcePutBack>>& sources)
{
    PutBackResult result;
    Gatherer gatherer(result.problems, result.leftOut, request.knownRecord);
    for (const std::string& file : request.files) gatherer.add(file);
    sources = sourcesOf(gatherer.candidates(), files, result.problems);
    std::set<std::string> namedSources;
    settleUnnamed(gatherer, sources, namedSources, result.problems);

    std::uint64_t total = 0, done = 0;
    for (const auto& source : sources) total += source->imageBytes();
    for (const auto& source : sources) {
        if (!source->open(request.dryRun && request.readOnly, result.problems, result.notes)) continue;
        if (!source->check(request, host, done, total, result.problems, result.notes, result.withoutFiles))
            return finish(std::move(result), PutBackStatus::Cancelled, {});
        source->plan(request.force, result.problems);
    }
    if (!result.problems.empty()) return finish(std::move(result), PutBackStatus::Refused, {});
    if (request.dryRun) return finish(std::move(result), PutBackStatus::Done, sources);

    host.willWrite(sourcesToWrite(sources, namedSources));
    for (const auto& source : sources)
        if (!source->settleEarlier(result.problems)) return finish(std::move(result), PutBackStatus::WriteFailed, sources);

    // Every undo entry first, then the sources: a failure before the first byte of a source
    // changed takes back the entries and leaves every source as it was.
    const auto abandonAll = [&] {
        for (const auto& source : sources) source->abandonJournal();
    };
    for (const auto& source : sources) {
        switch (source->journal(host, result.problems)) {
        case SourcePutBack::Journal::Written:
        case SourcePutBack::Journal::Nothing: continue;
        case SourcePutBack::Journal::Cancelled: abandonAll(); return finish(std::move(result), PutBackStatus::Cancelled, {});
        case SourcePutBack::Journal::Changed: abandonAll(); return finish(std::move(result), PutBackStatus::Refused, {});
        case SourcePutBack::Journal::Failed: abandonAll(); return finish(std::move(result), PutBackStatus::UndoFailed, {});
        }
    }
    std::uint64_t toWrite = 0, written = 0;
    for (const auto& source : sources) toWrite += source->plannedBytes();
    for (const auto& source : sources) {
        if (source->write(host, written, toWrite, result.problems, result.notes)) continue;
        abandonAll();
        return finish(std::move(result), PutBackStatus::WriteFailed, sources);
    }
    return finish(std::move(result), PutBackStatus::Done, sources);
}

} // namespace

PutBackResult putBack(const PutBackRequest& request, PutBackHost& host, FileLayer& files)
{
    std::vector<std::unique_ptr<SourcePutBack>> sources;
    try {
        return runPutBack(request, host, files, sources);
    } catch (const std::bad_alloc&) {
        // What the run held is gone but the sources; the undo entries written go too, unless
        // writing into a source began (no memory is asked for from there on, but the result's).
        const bool touched = std::any_of(sources.begin(), sources.end(), [](const auto& s) { return s->touched(); });
        for (const auto& source : sources) source->abandonJournal();
        std::vector<std::string> paths;
        for (const auto& source : sources)
            if (source->touched()) paths.push_back(source->path());
        sources.clear();
        PutBackResult result;
        result.outOfMemory = true;
        result.status = touched ? PutBackStatus::WriteFailed : PutBackStatus::Refused;
        if (!touched) result.problems.push_back({"", "not enough memory", Problem::About::Image, {Why::OutOfMemory, {}}});
        for (const std::string& path : paths)
            result.problems.push_back({path,
                                       "not enough memory while it was written: run the same put-back again to "
                                       "finish it, or undo it to put its old bytes back",
                                       Problem::About::Image, {Why::OutOfMemoryWhileWriting, {}}});
        return result;
    }
}

} // namespace rastek::putback
