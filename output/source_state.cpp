/*
 * Judges how a TIM file stands against the source it was taken from by running the put-back's own
 * check on it, read-only, and turning the outcome into a SourceState. `of` splits the path,
 * fetches the directory's record through `recordOf` and runs the check; a problem goes to
 * `refusal`, and files without edits go to `unedited`, which compares what the source holds with
 * the recorded digest. `heldBytes` skips the check and just reads the recorded place. Both share
 * the one record kept here, so a pointer from `recordOf` holds only until its next call.
 */
#include "source_state.hpp"

#include <span>

#include "decode/sha256_digest.hpp"
#include "output/put_back_texts.hpp"
#include "putback/put_back.hpp"
#include "putback/recorded_bytes.hpp"

namespace {

using Kind = SourceState::Kind;
using rastek::putback::Problem;

// Device and inode tell a record file replaced by another, size and the time to the nanosecond one
// rewritten in place.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string digestOf(std::span<const std::uint8_t> bytes)
{
    rastek::decode::Sha256Digest digest;
    digest.add(bytes.data(), bytes.size());
    return digest.finish();
}

// What stops a put-back of the image, as the preview says it.
SourceState refusal(SourceState state, const Problem& problem, const std::string& pngPath)
{
    // Set before the kind is chosen, so that each return below carries the reason.
    state.reason = reasonText(problem).toStdString();
    // Tested before `about`, whose switch would give the same problem another kind. Without a
    // value there is no container to name, and the switch decides.
    if (problem.why.kind == rastek::putback::Why::SourceIsContainer && !problem.why.values.empty()) {
        state.kind = Kind::InContainer;
        state.container = problem.why.values.front();
        return state;
    }
    switch (problem.about) {
    case Problem::About::SourceMissing: state.kind = Kind::SourceMissing; return state;
    case Problem::About::SourceUnreadable: state.kind = Kind::SourceUnreadable; return state;
    case Problem::About::SourceChanged: state.kind = Kind::SourceChanged; return state;
    case Problem::About::Untrusted: state.kind = Kind::Untrusted; return state;
    // This case and the next leave the switch for CannotPutBack at the end; those above return
    // with a kind of their own.
    case Problem::About::BothEdited: state.refused = SourceState::Refused::Both; break;
    case Problem::About::Image:
        // An image without a PNG file has an empty path here, which must not match a problem with
        // an empty subject. Without a match `refused` keeps its default, Tim.
        if (!pngPath.empty() && problem.subject == pngPath) {
            state.refused = SourceState::Refused::Png;
            state.picture = SourceState::Picture::Png;
        }
        break;
    }
    state.kind = Kind::CannotPutBack;
    return state;
}

// Files as they were taken out: the source holds the image as they are, or something else.
SourceState unedited(SourceState state, const rastek::putback::RecordedImage& image)
{
    using rastek::putback::SourceBytes;
    const SourceBytes present = rastek::putback::readRecordedBytes(image);
    switch (present.outcome) {
    case SourceBytes::Outcome::Read:
        state.kind = digestOf(present.bytes) == image.sha256 ? Kind::Same : Kind::SourceChanged;
        return state;
    case SourceBytes::Outcome::Missing: state.kind = Kind::SourceMissing; return state;
    // The error is kept before falling through, so that SourceUnreadable with error 0 means no
    // data at the place.
    case SourceBytes::Outcome::Unreadable: state.error = present.error; [[fallthrough]];
    case SourceBytes::Outcome::NotThere: state.kind = Kind::SourceUnreadable; return state;
    }
    return state;
}

} // namespace

// The result points into `record_`: null when the file is missing or can't be read as a record. A
// failed read leaves `record_` empty, so the next call tries again.
const rastek::putback::Record* SourceStates::recordOf(const std::string& directory)
{
    const std::string path = directory + '/' + rastek::putback::kRecordFileName;
    struct stat info {};
    // Taken before the record is read: if the file changes in between, the older stamp is kept and
    // the next call reads it again.
    if (::stat(path.c_str(), &info) != 0) {
        record_.reset();
        directory_.clear();
        return nullptr;
    }
    if (!record_ || directory != directory_ || !sameFile(info, recordInfo_)) {
        record_ = rastek::putback::readRecord(path);
        directory_ = directory;
        recordInfo_ = info;
    }
    return record_ ? &*record_ : nullptr;
}

SourceState SourceStates::of(const std::string& timPath)
{
    namespace putback = rastek::putback;
    const auto slash = timPath.rfind('/');
    // "out/a.tim" gives "out" and "a.tim", a bare "a.tim" gives "." and "a.tim". For "/a.tim" the
    // directory is empty, and the '/' that `recordOf` adds makes it the root again.
    const std::string directory = slash == std::string::npos ? "." : timPath.substr(0, slash);
    const std::string name = timPath.substr(slash == std::string::npos ? 0 : slash + 1);
    SourceState state;
    const putback::Record* record = recordOf(directory);
    if (!record) return state;
    const auto index = putback::findImage(*record, name);
    if (!index) {
        state.kind = Kind::NotInRecord;
        return state;
    }
    const putback::RecordedImage& image = record->images[*index];
    state.source = image.source.path;
    // The PNG file as the put-back names it, beside the TIM file as named.
    const std::string besideTim = slash == std::string::npos ? std::string() : timPath.substr(0, slash + 1);
    // Compared below as plain text with the files that the check names, so for a bare "a.tim" it
    // is "a.png", not "./a.png".
    const std::string pngPath = image.png ? besideTim + *image.png : std::string();
    state.png = pngPath;
    state.pngClut = image.pngClut;

    putback::PutBackRequest check{{timPath}, true};
    check.readOnly = true;
    // Points into `record_`, which must stay as it is until the check returns.
    check.knownRecord = record;
    putback::PutBackHost host;
    const putback::PutBackResult result = putback::putBack(check, host);
    if (!result.problems.empty()) return refusal(state, result.problems.front(), pngPath);
    // A fresh state, so that the source and PNG path filled in above don't go out with Unrecorded.
    if (result.images.empty()) return SourceState{};  // its files went meanwhile
    const putback::ImageResult& verdict = result.images.front();
    switch (verdict.kind) {
    case putback::ImageResult::Kind::Unchanged:
        if (verdict.keepsPutBack) {
            state.kind = Kind::EarlierPutBack;
            for (const Problem& note : result.notes)
                if (note.why.kind == putback::Why::EarlierPutBackKept) state.reason = reasonText(note).toStdString();
            return state;
        }
        // Unchanged speaks for the files beside the record; whether the source still holds the
        // image is found by its digest.
        return unedited(state, image);
    case putback::ImageResult::Kind::InPlace:
        state.kind = Kind::PutBack;
        // Put back from the PNG file, the source differs from the TIM file, so the picture is the
        // source's.
        state.picture = verdict.file == pngPath ? SourceState::Picture::Source : SourceState::Picture::Tim;
        return state;
    // Under a read-only check this is what would be written, so the state is Differs, not PutBack.
    case putback::ImageResult::Kind::Written:
        state.kind = Kind::Differs;
        state.changedBytes = verdict.changedBytes;
        if (verdict.file == pngPath) state.picture = SourceState::Picture::Png;
        return state;
    }
    return state;
}

// No record and no entry in it both give NotThere, with no bytes and error 0.
rastek::putback::SourceBytes SourceStates::heldBytes(const std::string& timPath)
{
    namespace putback = rastek::putback;
    const auto slash = timPath.rfind('/');
    const putback::Record* record = recordOf(slash == std::string::npos ? "." : timPath.substr(0, slash));
    const auto index = record ? putback::findImage(*record, timPath.substr(slash == std::string::npos ? 0 : slash + 1))
                              : std::nullopt;
    if (!index) return {putback::SourceBytes::Outcome::NotThere, {}, 0};
    return putback::readRecordedBytes(record->images[*index]);
}
