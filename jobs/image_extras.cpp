/*
 * Handles each written image in up to three steps: gather the facts for the record, write the PNG,
 * add the record line. The facts come first, so an image that can't be read or a Cancel ends the
 * run before a PNG is made. The line comes last because it carries the PNG's name.
 */
#include "image_extras.hpp"

#include <cerrno>
#include <filesystem>

#include "decode/tim_png.hpp"

namespace {

std::string fileNameOf(const std::string& path)
{
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is kept.
    return path.substr(path.rfind('/') + 1);
}

} // namespace

ImageExtras::ImageExtras(bool png, rastek::putback::RecordWriter* record, rastek::RunHost& host) : png_(png)
{
    // Both members are set together or not at all; readFacts relies on this when it uses
    // discNames_ after a test of recorder_ alone.
    if (!record) return;
    recorder_.emplace(*record);
    discNames_.emplace(host);
}

rastek::SinkStatus ImageExtras::imageWritten(const rastek::FoundImage& image, const std::string& path)
{
    std::optional<rastek::putback::ImageFacts> facts;
    // The emplace fills the optional before the read, so below an empty `facts` means that nothing
    // is recorded.
    if (recorder_)
        if (const rastek::SinkStatus status = readFacts(image, path, facts.emplace()); status != rastek::SinkStatus::Ok)
            return status;
    std::optional<std::string> pngName;
    if (png_)
        if (const rastek::SinkStatus status = writePng(path, pngName); status != rastek::SinkStatus::Ok) return status;
    if (!facts ||
        recorder_->add(image, *facts, fileNameOf(path), pngName) == rastek::putback::ImageRecorder::Outcome::Added)
        return rastek::SinkStatus::Ok;
    return rastek::SinkStatus::CannotWrite;
}

// Without its bytes the image can't be recorded: the record would not name it.
rastek::SinkStatus ImageExtras::readFacts(const rastek::FoundImage& image, const std::string& path,
                                          rastek::putback::ImageFacts& facts)
{
    int error = 0;
    facts = rastek::putback::writtenImageFacts(image, image.path, path, error);
    if (error) {
        // The status has no room for the cause, so errno carries it to the caller.
        errno = error;
        return rastek::SinkStatus::CannotWrite;
    }
    // Cancel while the disc's file system was read: the image stays, the run ends.
    rastek::disc::DiscNameLookup disc = discNames_->locate(image);
    if (disc.cancelled) return rastek::SinkStatus::Cancelled;
    for (const std::string& notice : disc.notices)
        discNameNotices_.push_back(std::filesystem::absolute(image.path).string() + ": " + notice);
    facts.discFile = std::move(disc.location);
    return rastek::SinkStatus::Ok;
}

rastek::SinkStatus ImageExtras::writePng(const std::string& path, std::optional<std::string>& pngName)
{
    using Kind = rastek::decode::BesideOutcome::Kind;
    const rastek::decode::BesideOutcome outcome = rastek::decode::writePngBeside(path);
    switch (outcome.kind) {
    case Kind::Written:
        ++pngFiles_;
        pngName = fileNameOf(outcome.pngPath);
        break;
    // pngName stays empty here, and the image is still recorded, without a PNG name.
    case Kind::NoPicture:
    case Kind::Exists:
    case Kind::CannotRead: break;
    case Kind::Failed:
        errno = outcome.error;
        return rastek::SinkStatus::CannotWrite;
    }
    return rastek::SinkStatus::Ok;
}

