#include "new_bytes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/data_source.hpp"

namespace rastek::putback {
namespace {

constexpr std::size_t kFileBuffer = 64 * 1024;

std::string systemError(int error)
{
    return std::strerror(error);
}

} // namespace

bool NewBytes::fail(std::string why)
{
    error_ = std::move(why);
    return false;
}

bool TimFileBytes::start()
{
    finish();
    FileLayer& files = posixFileLayer();
    fd_ = files.openForReading(path_.c_str());
    if (fd_ < 0) return fail(systemError(errno));
    const std::int64_t size = files.sizeOf(fd_);
    if (size < 0 || std::uint64_t(size) != length_)
        return fail(size < 0 ? systemError(errno) : "changed while it was being put back: it is " +
                                                        std::to_string(size) + " bytes long now");
    at_ = 0;
    buffer_.clear();
    bufferAt_ = 0;
    return true;
}

bool TimFileBytes::take(std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        if (bufferAt_ == buffer_.size()) {
            const auto wanted = std::size_t(std::min<std::uint64_t>(kFileBuffer, length_ - at_));
            buffer_.resize(wanted);
            const ssize_t got = wanted > 0 ? readFully(posixFileLayer(), fd_, buffer_.data(), wanted, at_) : 0;
            if (got < 0) return fail(systemError(errno));
            if (got == 0 || std::size_t(got) != wanted) return fail("changed while it was being put back: it ends early");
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

bool OriginalBytes::start()
{
    image_.emplace(place_.original, place_.fd, place_.fileSize, place_.layout, place_.offset, place_.length);
    at_ = 0;
    return image_->isHeld() || fail("no longer holds the image");
}

bool OriginalBytes::take(std::uint8_t* bytes, std::size_t count)
{
    if (!image_->read(at_, bytes, count)) return fail("can't be read: " + systemError(errno));
    at_ += count;
    return true;
}

bool PngBytes::start()
{
    image_.emplace(place_.original, place_.fd, place_.fileSize, place_.layout, place_.offset, place_.length);
    if (!image_->isHeld()) return fail("its source no longer holds the image");
    if (!conversion_) {
        const auto original = [this](std::uint64_t at, std::uint8_t* bytes, std::size_t count) {
            return image_->read(at, bytes, count);
        };
        conversion_ = std::make_unique<decode::PngConversion>(original, place_.length, png_, options_);
    }
    return conversion_->start() || fail(conversion_->error());
}

bool PngBytes::take(std::uint8_t* bytes, std::size_t count)
{
    return conversion_->take(bytes, count) || fail(conversion_->error());
}

void PngBytes::finish()
{
    if (conversion_) conversion_->finish();
    image_.reset();
}

std::vector<std::string> PngBytes::warnings() const
{
    return conversion_ ? conversion_->warnings() : std::vector<std::string>{};
}

void Changes::add(std::uint64_t at, const std::uint8_t* made, const std::uint8_t* now, std::size_t count,
                  std::uint64_t most)
{
    if (tooMany_ || std::memcmp(made, now, count) == 0) return;
    for (std::size_t i = 0; i < count; ++i) {
        if (made[i] == now[i]) continue;
        const bool extends = !stretches_.empty() && stretches_.back().at + stretches_.back().count == at + i;
        if (memory() + 1 + (extends ? 0 : sizeof(Stretch)) > most) {
            tooMany_ = true;
            bytes_ = {};
            stretches_ = {};
            return;
        }
        if (!extends) stretches_.push_back({at + i, bytes_.size(), 0});
        bytes_.push_back(made[i]);
        ++stretches_.back().count;
    }
}

bool ChangedBytes::start()
{
    image_.emplace(place_.original, place_.fd, place_.fileSize, place_.layout, place_.offset, place_.length);
    at_ = 0;
    stretch_ = 0;
    return image_->isHeld() || fail("no longer holds the image");
}

bool ChangedBytes::take(std::uint8_t* bytes, std::size_t count)
{
    if (!image_->readThrough(current_, at_, bytes, count)) return fail("can't be read: " + systemError(errno));
    const std::uint64_t end = at_ + count;
    const auto& stretches = changes_.stretches_;
    for (std::size_t i = stretch_; i < stretches.size() && stretches[i].at < end; ++i) {
        const auto& stretch = stretches[i];
        const std::uint64_t from = std::max(at_, stretch.at), to = std::min(end, stretch.at + stretch.count);
        if (from < to)
            std::memcpy(bytes + (from - at_), changes_.bytes_.data() + stretch.from + (from - stretch.at),
                        std::size_t(to - from));
    }
    while (stretch_ < stretches.size() && stretches[stretch_].at + stretches[stretch_].count <= end) ++stretch_;
    at_ = end;
    return true;
}

} // namespace rastek::putback
