#include "put_back.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>

#include "decode/image_replacement.hpp"
#include "decode/sha256_digest.hpp"
#include "decode/tim_png.hpp"
#include "record_file.hpp"
#include "sector_plan.hpp"
#include "source_data.hpp"
#include "undo_file.hpp"
#include "undo_overlay.hpp"
#include "undo_regions.hpp"

namespace rastek::putback {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::string inDirectory(const std::string& directory, const std::string& name)
{
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + '/' + name;
}

std::string systemError(int error)
{
    return std::strerror(error);
}

std::optional<std::string> resolvedPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string text = resolved;
    std::free(resolved);
    return text;
}

bool isRegularFile(const std::string& path, struct stat& info)
{
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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
    bool named = false;     // named as a file, not through its directory

    std::string tim() const { return inDirectory(directory, image.tim); }
    std::string png() const { return image.png ? inDirectory(directory, *image.png) : std::string(); }
};

// Finds the images that the files and directories of a request stand for, each once.
class Gatherer {
public:
    // `known`: the record of every directory asked for, read already; nothing: read each.
    Gatherer(std::vector<Problem>& problems, const Record* known) : problems_(problems), known_(known) {}

    void add(const std::string& file)
    {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            addDirectory(file);
            return;
        }
        const auto slash = file.rfind('/');
        const std::string directory = slash == std::string::npos ? "" : file.substr(0, slash + 1);
        const std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
        if (::stat(file.c_str(), &info) != 0) {
            problems_.push_back({file, systemError(errno), Problem::About::Image, {Why::System, {systemError(errno)}}});
            return;
        }
        const Record* record = recordOf(directory, file);
        if (!record) return;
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
            problems_.push_back({file, reason, Problem::About::Image, why});
            return;
        }
        addCandidate(directory, *record, *index, true);
    }

    std::vector<Candidate>& candidates() { return candidates_; }

private:
    static std::string recordName(const std::string& directory)
    {
        return inDirectory(directory, kRecordFileName);
    }

    // Every image of the record, its last line where several name the same TIM file.
    void addDirectory(const std::string& directory)
    {
        const Record* record = recordOf(directory, directory);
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
    }

    void addCandidate(const std::string& directory, const Record& record, std::size_t index, bool named)
    {
        auto resolved = resolvedDirectories_.find(directory);
        if (resolved == resolvedDirectories_.end())
            resolved = resolvedDirectories_
                           .emplace(directory, resolvedPath(directory.empty() ? "." : directory).value_or(directory))
                           .first;
        const std::string key = resolved->second + '\n' + std::to_string(index);
        if (!seen_.insert(key).second) return;
        candidates_.push_back({directory, record.images[index], named});
    }

    const Record* recordOf(const std::string& directory, const std::string& subject)
    {
        if (known_) return known_;
        auto found = records_.find(directory);
        if (found == records_.end()) {
            found = records_.emplace(directory, readRecord(recordName(directory))).first;
            if (!found->second) {
                const int error = errno;
                problems_.push_back({subject,
                                     error == ENOENT ? "no record beside it (" + recordName(directory) +
                                                           "): take the images out with the record switched on"
                                                     : recordName(directory) + ": " + systemError(error),
                                     Problem::About::Image,
                                     error == ENOENT ? Reason{Why::NoRecord, {recordName(directory)}}
                                                     : Reason{Why::RecordUnreadable, {recordName(directory), systemError(error)}}});
            }
        }
        return found->second ? &*found->second : nullptr;
    }

    std::vector<Problem>& problems_;
    const Record* known_;
    std::map<std::string, std::optional<Record>> records_;
    std::map<std::string, std::string> resolvedDirectories_;
    std::set<std::string> seen_;
    std::vector<Candidate> candidates_;
};

// An image checked against its source, with its new bytes while they are to be written.
struct CheckedImage {
    const Candidate* candidate = nullptr;
    Pieces pieces;  // where its bytes lie in the source
    std::vector<std::uint8_t> bytes;
    ImageResult result;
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
    SourcePutBack(const SourcePutBack&) = delete;
    SourcePutBack& operator=(const SourcePutBack&) = delete;

    const std::string& path() const { return path_; }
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
    std::uint64_t plannedBytes() const { return plannedSectors_ * sectorSize(layout_); }
    SourceResult result() const;

private:
    static bool isToWrite(const CheckedImage& image) { return image.result.kind == ImageResult::Kind::Written; }
    std::string undoName() const { return undo_.path().empty() ? undoPathOf(path_) : undo_.path(); }
    void inspectUndo(bool readOnly, std::vector<Problem>& problems, std::vector<Problem>& notes);
    void checkImage(const Candidate& candidate, const PutBackRequest& request, std::vector<Problem>& problems,
                    std::vector<Problem>& notes, std::uint64_t& withoutFiles);
    std::optional<std::vector<std::uint8_t>> readOriginal(const Candidate& candidate, Pieces& pieces,
                                                          std::vector<Problem>& problems);
    bool hashesAsRecorded(const Candidate& candidate, decode::Sha256Digest& digest, std::vector<Problem>& problems);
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
    std::string planDigest_;
    std::uint64_t plannedSectors_ = 0;
    bool journaled_ = false;
    bool touched_ = false;  // writing into the source began: its entry stays
    bool written_ = false;
};

bool SourcePutBack::open(bool readOnly, std::vector<Problem>& problems, std::vector<Problem>& notes)
{
    fd_ = readOnly ? files_.openForReading(path_.c_str()) : files_.openForUpdate(path_.c_str());
    if (fd_ < 0) {
        const int error = errno;
        problems.push_back({path_, (readOnly ? "can't be read: " : "can't be written: ") + systemError(error),
                            error == ENOENT ? Problem::About::SourceMissing : Problem::About::SourceUnreadable,
                            {readOnly ? Why::CantBeRead : Why::CantBeWritten, {systemError(error)}}});
        return false;
    }
    if (!readOnly && files_.lock(fd_, false) != 0) {
        const int error = errno;
        problems.push_back({path_,
                            error == EWOULDBLOCK ? "another put-back or undo is working on it"
                                                 : "can't be locked: " + systemError(error),
                            Problem::About::Image,
                            error == EWOULDBLOCK ? Reason{Why::Busy, {}} : Reason{Why::CantBeLocked, {systemError(error)}}});
        return false;
    }
    struct stat info {};
    const std::int64_t size = files_.sizeOf(fd_);
    if (size < 0 || ::fstat(fd_, &info) != 0) {
        problems.push_back({path_, systemError(errno), Problem::About::SourceUnreadable, {Why::System, {systemError(errno)}}});
        return false;
    }
    size_ = std::uint64_t(size);
    mode_ = unsigned(info.st_mode & 0666);
    const std::size_t before = problems.size();
    inspectUndo(readOnly, problems, notes);
    return problems.size() == before;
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
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const Candidate* a, const Candidate* b) { return a->image.offset < b->image.offset; });
    for (const Candidate* candidate : candidates_) {
        host.processEvents();
        if (host.cancelRequested()) return false;
        checkImage(*candidate, request, problems, notes, withoutFiles);
        done += candidate->image.length;
        host.showProgress(PutBackHost::Phase::Checking, done, total);
    }
    return true;
}

// The image's bytes as the source held them when they were taken out, and where they lie: their
// SHA-256 must be the record's. An image longer than any real one (a hand-edited length) is hashed
// as it streams in before anything is kept, so that such a length costs no memory.
std::optional<std::vector<std::uint8_t>> SourcePutBack::readOriginal(const Candidate& candidate, Pieces& pieces,
                                                                     std::vector<Problem>& problems)
{
    const RecordedImage& image = candidate.image;
    const auto notHeld = [&] {
        problems.push_back({candidate.tim(),
                            path_ + " holds no image of " + std::to_string(image.length) + " bytes at offset " +
                                std::to_string(image.offset) + " read " + layoutText(layout_) +
                                " (cut short, or not the file it was)",
                            Problem::About::SourceUnreadable,
                            {Why::NoImageThere, {path_, std::to_string(image.length), std::to_string(image.offset),
                                                 layoutValue(layout_)}}});
        return std::nullopt;
    };
    const auto cannotRead = [&] {
        problems.push_back({candidate.tim(), path_ + " can't be read: " + systemError(errno),
                            Problem::About::SourceUnreadable, {Why::SourceCantBeRead, {path_, systemError(errno)}}});
        return std::nullopt;
    };
    if (image.length > kLongestImageReadWhole) {
        decode::Sha256Digest digest;
        std::vector<std::uint8_t> chunk;
        bool read = true;
        const bool held = forEachPiece(original(), fd_, size_, layout_, image.offset, image.length,
                                       [&](const ImagePiece& piece) {
                                           chunk.resize(piece.count);
                                           read = readPieces(original(), fd_, {piece}, chunk.data());
                                           digest.add(chunk.data(), chunk.size());
                                           return read;
                                       });
        if (!read) return cannotRead();
        if (!held) return notHeld();
        if (!hashesAsRecorded(candidate, digest, problems)) return std::nullopt;
    }
    auto found = imagePieces(original(), fd_, size_, layout_, image.offset, image.length);
    if (!found) return notHeld();
    pieces = std::move(*found);
    std::vector<std::uint8_t> bytes(image.length);
    if (!readPieces(original(), fd_, pieces, bytes.data())) return cannotRead();
    decode::Sha256Digest digest;
    digest.add(bytes.data(), bytes.size());
    if (!hashesAsRecorded(candidate, digest, problems)) return std::nullopt;
    return bytes;
}

bool SourcePutBack::hashesAsRecorded(const Candidate& candidate, decode::Sha256Digest& digest,
                                     std::vector<Problem>& problems)
{
    const RecordedImage& image = candidate.image;
    if (digest.finish() == image.sha256) return true;
    std::string reason = path_ + " no longer holds the image at offset " + std::to_string(image.offset) +
                         ": its bytes there changed since the image was taken out";
    if (image.source.size != size_) reason += " (and its size)";
    problems.push_back({candidate.tim(), reason, Problem::About::SourceChanged,
                        {Why::SourceNoLongerHolds,
                         {path_, std::to_string(image.offset), image.source.size != size_ ? "size" : ""}}});
    return false;
}

// The edited file of an image: its TIM file or its PNG file, never both changed.
void SourcePutBack::checkImage(const Candidate& candidate, const PutBackRequest& request,
                               std::vector<Problem>& problems, std::vector<Problem>& notes,
                               std::uint64_t& withoutFiles)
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
        return;
    }
    Pieces pieces;
    const auto original = readOriginal(candidate, pieces, problems);
    if (!original) return;

    // Which of the two files differs from the image as it was taken out.
    std::optional<std::vector<std::uint8_t>> timBytes;
    std::string timError;
    if (hasTim) {
        if (std::uint64_t(timInfo.st_size) != image.length) {
            timError = "it is " + std::to_string(timInfo.st_size) + " bytes long, the image " +
                       std::to_string(image.length);
        } else {
            decode::FileBytes read = decode::readWholeFile(timPath);
            if (!read.bytes) {
                problems.push_back({timPath, systemError(read.error), Problem::About::Image,
                                    {Why::System, {systemError(read.error)}}});
                return;
            }
            timBytes = std::move(read.bytes);
        }
    }
    const bool timEdited = hasTim && (!timBytes || *timBytes != *original);
    decode::Replacement fromPng;
    if (hasPng) fromPng = decode::replacementFromPng(*original, pngPath, {image.pngClut, request.fitColours});
    const bool pngEdited = hasPng && (!fromPng.error.empty() || fromPng.bytes != *original);

    CheckedImage checked{&candidate, std::move(pieces), {}, {}};
    checked.result.source = path_;
    checked.result.offset = image.offset;
    decode::Replacement chosen;
    if (timEdited && pngEdited) {
        problems.push_back({timPath + " and " + pngPath,
                            "both differ from the image as it was taken out: change only one of them",
                            Problem::About::BothEdited, {Why::BothEdited, {timPath, pngPath}}});
        return;
    }
    if (timEdited) {
        chosen = timError.empty() ? decode::replacementFromTim(*original, *timBytes)
                                  : decode::Replacement{{}, {}, timError};
        checked.result.file = timPath;
    } else if (pngEdited) {
        chosen = std::move(fromPng);
        checked.result.file = pngPath;
    } else {
        checked.result.file = hasTim ? timPath : pngPath;
        images_.push_back(std::move(checked));
        return;
    }
    if (!chosen.error.empty()) {
        const Reason why = timError.empty() ? Reason{Why::Conversion, {chosen.error}}
                                            : Reason{Why::TimLength, {std::to_string(timInfo.st_size),
                                                                      std::to_string(image.length)}};
        problems.push_back({checked.result.file, chosen.error, Problem::About::Image, why});
        return;
    }
    if (chosen.bytes.size() != image.length) {
        problems.push_back({checked.result.file,
                            "was made into " + std::to_string(chosen.bytes.size()) + " bytes for an image of " +
                                std::to_string(image.length),
                            Problem::About::Image,
                            {Why::MadeWrongLength, {std::to_string(chosen.bytes.size()), std::to_string(image.length)}}});
        return;
    }
    for (const std::string& warning : chosen.warnings)
        notes.push_back({checked.result.file, warning, Problem::About::Image, {Why::ConversionWarning, {warning}}});

    // Against what the source holds now: the bytes may be in place already. Without an undo file
    // it holds the original bytes.
    std::vector<std::uint8_t> present;
    if (!originalView_) {
        present = *original;
    } else {
        present.resize(image.length);
        if (!readPieces(current(), fd_, checked.pieces, present.data())) {
            problems.push_back({checked.result.file, path_ + " can't be read: " + systemError(errno),
                                Problem::About::SourceUnreadable, {Why::SourceCantBeRead, {path_, systemError(errno)}}});
            return;
        }
    }
    for (std::size_t i = 0; i < present.size(); ++i) checked.result.changedBytes += present[i] != chosen.bytes[i];
    if (checked.result.changedBytes == 0) {
        checked.result.kind = ImageResult::Kind::InPlace;
    } else {
        checked.result.kind = ImageResult::Kind::Written;
        checked.bytes = std::move(chosen.bytes);
    }
    images_.push_back(std::move(checked));
}

std::vector<NewImage> SourcePutBack::newImages() const
{
    std::vector<NewImage> images;
    for (const CheckedImage& image : images_)
        if (isToWrite(image)) images.push_back({&image.pieces, image.bytes});
    return images;
}

// Which sectors change, whether each may; two images may not write the same bytes.
void SourcePutBack::plan(bool force, std::vector<Problem>& problems)
{
    // The images to write come first, in rising order of their place in the source: the order of
    // newImages().
    const auto writing = std::size_t(
        std::stable_partition(images_.begin(), images_.end(), isToWrite) - images_.begin());
    if (writing == 0) return;
    const auto firstByte = [](const CheckedImage& image) { return image.pieces.front().fileOffset; };
    std::sort(images_.begin(), images_.begin() + std::ptrdiff_t(writing),
              [&](const CheckedImage& a, const CheckedImage& b) { return firstByte(a) < firstByte(b); });
    const std::size_t before = problems.size();
    for (std::size_t i = 1; i < writing; ++i) {
        const CheckedImage& a = images_[i - 1];
        const CheckedImage& b = images_[i];
        const ImagePiece& last = a.pieces.back();
        if (firstByte(b) < last.fileOffset + last.count)
            problems.push_back({a.result.file + " and " + b.result.file,
                                "would both write the same bytes of " + path_ + ": put back only one of them",
                                Problem::About::Image, {Why::SameBytes, {path_, a.result.file, b.result.file}}});
    }
    if (problems.size() != before) return;

    decode::Sha256Digest digest;
    std::set<std::size_t> refused;
    const bool read = planSectors({layout_, current(), original(), fd_, PlanFor::Checking}, newImages(), [&](const SectorChange& change) {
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
    if (!read)
        problems.push_back({path_, "can't be read: " + systemError(errno), Problem::About::SourceUnreadable,
                            {Why::CantBeRead, {systemError(errno)}}});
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
    const bool read = written && planSectors({layout_, files_, original(), fd_, PlanFor::Writing}, newImages(), [&](const SectorChange& change) {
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
    if (!read || !written || digest.finish() != planDigest_) {
        undo_.abandonEntry();
        if (!written) {
            problems.push_back({undo_.path(), "can't be written: " + systemError(error), Problem::About::Image,
                                {Why::CantBeWritten, {systemError(error)}}});
            return Journal::Failed;
        }
        problems.push_back({path_, read ? "changed while it was being checked" : "can't be read: " + systemError(error),
                            Problem::About::Image,
                            read ? Reason{Why::ChangedWhileChecked, {}} : Reason{Why::CantBeRead, {systemError(error)}}});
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
    if (journaled_ && !touched_ && undo_.dropLast()) journaled_ = false;
}

// Each sector is read once more just before it is written: a source that changed since the
// undo entry was written is not written over.
bool SourcePutBack::write(PutBackHost& host, std::uint64_t& done, std::uint64_t total,
                          std::vector<Problem>& problems, std::vector<Problem>& notes)
{
    if (!journaled_) return true;
    touched_ = true;
    const UndoEntry& entry = undo_.entries().back();
    std::vector<std::uint8_t> present, old, fresh;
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
    if (restoreRegions(files_, fd_, undo_, entry, false, regionsWritten) && undo_.dropLast()) {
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
    for (const auto& source : sources) {
        for (const CheckedImage& image : source->images()) result.images.push_back(image.result);
        if (source->hasWrites()) result.sources.push_back(source->result());
    }
}

PutBackResult finish(PutBackResult result, PutBackStatus status,
                     const std::vector<std::unique_ptr<SourcePutBack>>& sources)
{
    result.status = status;
    collectResults(result, sources);
    return result;
}

} // namespace

PutBackResult putBack(const PutBackRequest& request, PutBackHost& host, FileLayer& files)
{
    PutBackResult result;
    Gatherer gatherer(result.problems, request.knownRecord);
    for (const std::string& file : request.files) gatherer.add(file);
    auto sources = sourcesOf(gatherer.candidates(), files, result.problems);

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

} // namespace rastek::putback
