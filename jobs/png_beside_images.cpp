/*
 * Turns the outcome of one PNG conversion into a run status, with the cause of a failure left in
 * errno.
 */
#include "png_beside_images.hpp"

#include <cerrno>

#include "decode/tim_png.hpp"

rastek::SinkStatus PngBesideImages::imageWritten(const rastek::FoundImage&, const std::string& path)
{
    using Kind = rastek::decode::BesideOutcome::Kind;
    const rastek::decode::BesideOutcome outcome = rastek::decode::writePngBeside(path);
    switch (outcome.kind) {
    case Kind::Written: ++written_; break;
    // These outcomes leave the count alone and let the run go on.
    case Kind::NoPicture:
    case Kind::Exists:
    case Kind::CannotRead: break;
    case Kind::Failed:
        errno = outcome.error;
        return rastek::SinkStatus::CannotWrite;
    }
    return rastek::SinkStatus::Ok;
}
