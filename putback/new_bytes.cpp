/*
 * Supplies an image's new bytes in order, from a TIM file, from the source itself or from a PNG
 * conversion, and gathers those that differ from what the source holds. A pass is start, then take
 * up to the image's length, then finish, and it can be run again. Failures leave their text and
 * reason in NewBytes. Changes is separate from the passes: it is handed made and present bytes
 * side by side, in rising order.
 */
#include "new_bytes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sources/data_source.hpp"

namespace rastek::putback {
namespace {

constexpr std::size_t kFileBuffer = 64 * 1024;

std::string systemError(int error)
{
    return std::strerror(error);
}

} // namespace

bool NewBytes::fail(std::string error, Reason why)
{
    error_ = std::move(error);
    why_ = std::move(why);
    return false;
}

bool TimFileBytes::start(SourceImage&)
{
    // Closes the file of a pass that was not ended, before its descriptor is replaced.
    finish();
    FileLayer& files = posixFileLayer();
    fd_ = files.openForReading(path_.c_str());
    if (fd_ < 0) return fail(systemError(errno), {Why::System, {systemError(errno)}});
    const std::int64_t size = files.sizeOf(fd_);
    if (size < 0) return fail(systemError(errno), {Why::System, {systemError(errno)}});
    if (std::uint64_t(size) != length_)
        return fail("changed while it was being put back: it is " + std::to_string(size) + " bytes long now",
                    {Why::FileChangedSize, {std::to_string(size)}});
    at_ = 0;
    buffer_.clear();
    bufferAt_ = 0;
    return true;
}

bool TimFileBytes::take(std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        if (bufferAt_ == buffer_.size()) {
            // The last piece is shorter: 100000 bytes are read as 65536 and then 34464. Asking
            // beyond the length makes this 0, which is reported below as an early end.
            const auto wanted = std::size_t(std::min<std::uint64_t>(kFileBuffer, length_ - at_));
            buffer_.resize(wanted);
            const ssize_t got = wanted > 0 ? readFully(posixFileLayer(), fd_, buffer_.data(), wanted, at_) : 0;
            if (got < 0) return fail(systemError(errno), {Why::System, {systemError(errno)}});
            if (got == 0 || std::size_t(got) != wanted)
                return fail("changed while it was being put back: it ends early", {Why::FileEndsEarly, {}});
            at_ += wanted;
            bufferAt_ = 0;
        }
        const std::size_t n = std::min(count, buffer_.size() - bufferAt_);
        std::memcpy(bytes, buffer_.data() + bufferAt_, n);
        bufferAt_ += n;
        bytes += n;
        count -= n;
    }
    return true;
}

void TimFileBytes::finish()
{
    if (fd_ >= 0) posixFileLayer().close(fd_);
    fd_ = -1;
    buffer_ = {};
}

bool OriginalBytes::start(SourceImage& image)
{
    image_ = &image;
    at_ = 0;
    return true;
}

bool OriginalBytes::take(std::uint8_t* bytes, std::size_t count)
{
    if (!image_->read(at_, bytes, count))
        return fail("can't be read: " + systemError(errno), {Why::CantBeRead, {systemError(errno)}});
    at_ += count;
    return true;
}

bool PngBytes::start(SourceImage& image)
{
    image_ = &image;
    // The conversion outlives the pass, because a first pass may have done no more than fit the
    // colour table that the next one uses. It reads through image_, so each pass uses the image
    // given to its own start.
    if (!conversion_) {
        const auto original = [this](std::uint64_t at, std::uint8_t* bytes, std::size_t count) {
            return image_->read(at, bytes, count);
        };
        conversion_ = std::make_unique<decode::PngConversion>(original, image.length(), png_, options_);
    }
    return conversion_->start() || failed();
}

bool PngBytes::take(std::uint8_t* bytes, std::size_t count)
{
    return conversion_->take(bytes, count) || failed();
}

// Returns false, so that "|| failed()" both records the conversion's error and gives the caller
// its result.
bool PngBytes::failed()
{
    return fail(conversion_->error(), {Why::Conversion, {}, conversion_->why()});
}

void PngBytes::finish()
{
    if (conversion_) conversion_->finish();
}

std::vector<decode::DecodeReason> PngBytes::warnings() const
{
    return conversion_ ? conversion_->warnings() : std::vector<decode::DecodeReason>{};
}

std::uint64_t Changes::add(std::uint64_t at, const std::uint8_t* made, const std::uint8_t* now, std::size_t count,
                           std::uint64_t most)
{
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < count;) {
        // Most bytes of an edit stay as they were: whole words of them are passed over.
        if (i + 8 <= count && std::memcmp(made + i, now + i, 8) == 0) {
            i += 8;
            continue;
        }
        // Some of the next eight bytes differ, or fewer than eight are left: one byte is settled,
        // then eight are tried again from the one after it.
        if (made[i] == now[i]) {
            ++i;
            continue;
        }
        // Counting goes on once the bytes are no longer kept, so the result stays exact.
        ++differ;
        if (!tooMany_) keep(at + i, made[i], most);
        ++i;
    }
    return differ;
}

void Changes::keep(std::uint64_t at, std::uint8_t byte, std::uint64_t most)
{
    // Changed bytes at 10, 11 and 20 give the stretches {10, 0, 2} and {20, 2, 1}. This relies on
    // positions coming in rising order.
    const bool extends = !stretches_.empty() && stretches_.back().at + stretches_.back().count == at;
    // The limit is checked before anything is added: a byte that extends a stretch costs 1, one
    // that opens a stretch costs the Stretch as well.
    if (memory() + 1 + (extends ? 0 : sizeof(Stretch)) > most) {
        tooMany_ = true;
        bytes_ = {};
        stretches_ = {};
        return;
    }
    if (!extends) stretches_.push_back({at, bytes_.size(), 0});
    bytes_.push_back(byte);
    ++stretches_.back().count;
}

} // namespace rastek::putback
