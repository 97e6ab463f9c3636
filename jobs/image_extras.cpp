#include "image_extras.hpp"

#include <cerrno>

#include "decode/tim_png.hpp"

namespace {

std::string fileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace

ImageExtras::ImageExtras(bool png, rastek::putback::RecordWriter* record) : png_(png)
{
    if (record) recorder_.emplace(*record);
}

rastek::SinkStatus ImageExtras::imageWritten(const rastek::FoundImage& image, const std::string& path)
{
    std::optional<std::string> pngName;
    if (png_)
        if (const rastek::SinkStatus status = writePng(path, pngName); status != rastek::SinkStatus::Ok) return status;
    if (!recorder_) return rastek::SinkStatus::Ok;
    return recordImage(image, path, pngName);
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
    case Kind::NoPicture:
    case Kind::Exists:
    case Kind::CannotRead: break;
    case Kind::Failed:
        errno = outcome.error;
        return rastek::SinkStatus::CannotWrite;
    }
    return rastek::SinkStatus::Ok;
}

// Without its bytes the image can't be recorded: the record would not name it.
rastek::SinkStatus ImageExtras::recordImage(const rastek::FoundImage& image, const std::string& path,
                                            const std::optional<std::string>& pngName)
{
    int error = 0;
    const rastek::putback::ImageFacts facts = rastek::putback::writtenImageFacts(image, image.path, path, error);
    if (error) {
        errno = error;
        return rastek::SinkStatus::CannotWrite;
    }
    if (recorder_->add(image, facts, fileNameOf(path), pngName) == rastek::putback::ImageRecorder::Outcome::Added)
        return rastek::SinkStatus::Ok;
    return rastek::SinkStatus::CannotWrite;
}
