/*
 * Works out how a recorded image's files stand against the bytes its source holds now. The
 * directory's record is looked up first, through a cache of one directory, and then the image's
 * entry in it. The TIM file and the source bytes are each compared with the recorded digest, which
 * tells the side that was edited from the side that is still as taken out.
 */
#include "source_state.hpp"

#include <algorithm>
#include <span>

#include "decode/image_replacement.hpp"
#include "decode/sha256_digest.hpp"
#include "decode/tim_png.hpp"
#include "putback/recorded_bytes.hpp"

namespace {

using Kind = SourceState::Kind;

std::string digestOf(std::span<const std::uint8_t> bytes)
{
    rastek::decode::Sha256Digest digest;
    digest.add(bytes.data(), bytes.size());
    return digest.finish();
}

// A file replaced by a rename normally differs in inode, one written in place in time or size, so
// either makes the record be read again.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Bytes beyond the shorter end count as different: lengths 10 and 8 with one mismatch in the
// common part give 3.
std::uint64_t bytesThatDiffer(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    std::uint64_t count = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
    return count;
}

} // namespace

// The pointer leads into record_, so it holds only until the next call, which may replace or drop
// the record.
const rastek::putback::Record* SourceStates::recordOf(const std::string& directory)
{
    const std::string path = directory + '/' + rastek::putback::kRecordFileName;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        record_.reset();
        directory_.clear();
        return nullptr;
    }
    if (!record_ || directory != directory_ || !sameFile(info, recordInfo_)) {
        // A failed read leaves record_ empty, so the next call tries again. The stat data was
        // taken before the read: a change in between shows up as a difference next time.
        record_ = rastek::putback::readRecord(path);
        directory_ = directory;
        recordInfo_ = info;
    }
    return record_ ? &*record_ : nullptr;
}

SourceState SourceStates::of(const std::string& timPath)
{
    using rastek::putback::SourceBytes;
    // "out/a.tim" splits into "out" and "a.tim"; a bare "a.tim" is looked up in ".".
    const auto slash = timPath.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : timPath.substr(0, slash);
    const std::string name = timPath.substr(slash == std::string::npos ? 0 : slash + 1);
    SourceState state;
    const rastek::putback::Record* record = recordOf(directory);
    if (!record) return state;
    const auto index = rastek::putback::findImage(*record, name);
    if (!index) {
        state.kind = Kind::NotInRecord;
        return state;
    }
    const rastek::putback::RecordedImage& image = record->images[*index];
    const rastek::decode::FileBytes tim = rastek::decode::readWholeFile(timPath);
    if (!tim.bytes) return SourceState{};  // the preview says why the image can't be read
    const std::span<const std::uint8_t> timBytes = *tim.bytes;
    state.source = image.source.path;

    const SourceBytes present = rastek::putback::readRecordedBytes(image);
    switch (present.outcome) {
    case SourceBytes::Outcome::Read: break;
    case SourceBytes::Outcome::Missing: state.kind = Kind::SourceMissing; return state;
    case SourceBytes::Outcome::Unreadable: state.error = present.error; [[fallthrough]];
    case SourceBytes::Outcome::NotThere: state.kind = Kind::SourceUnreadable; return state;
    }

    // The image as a put-back would take it: the TIM file when it was edited, else its PNG file.
    std::vector<std::uint8_t> current(timBytes.begin(), timBytes.end());
    const bool timAsTakenOut = digestOf(timBytes) == image.sha256;
    struct stat pngInfo {};
    const std::string pngPath = image.png ? directory + '/' + *image.png : std::string();
    // An edited TIM file wins over the PNG file, and a PNG file that is gone leaves the TIM bytes
    // as the current image.
    if (timAsTakenOut && image.png && ::stat(pngPath.c_str(), &pngInfo) == 0) {
        rastek::decode::Replacement fromPng =
            rastek::decode::replacementFromPng(timBytes, pngPath, {image.pngClut, false});
        if (fromPng.error.empty()) current = std::move(fromPng.bytes);
        else state.pngProblem = fromPng.error;
    }
    const bool sourceAsTakenOut = digestOf(present.bytes) == image.sha256;
    // Equality is tested before the source's digest, or an edited image already put back would
    // pass for a changed source. After a PNG problem `current` still holds the TIM bytes, which
    // would match an untouched source and wrongly give Same, so the problem is ruled out first.
    if (state.pngProblem.empty() && current == present.bytes) {
        state.kind = sourceAsTakenOut ? Kind::Same : Kind::PutBack;
    } else if (sourceAsTakenOut) {
        state.kind = Kind::Differs;
        state.changedBytes = state.pngProblem.empty() ? bytesThatDiffer(current, present.bytes) : 0;
    } else {
        state.kind = Kind::SourceChanged;
    }
    return state;
}
