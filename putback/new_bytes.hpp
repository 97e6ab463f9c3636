#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/image_replacement.hpp"
#include "reason.hpp"
#include "source_image.hpp"

namespace rastek::putback {

// The new bytes of an image, made in order in passes from its first byte, as often as asked: by
// the checks, and by the plan of the sectors to rewrite and the undo entry where the image's
// changes were too many to be kept (Changes). Each pass makes them anew from their file, so that
// an image of any size costs a few pieces of memory; the passes' digests tell whether the file
// changed between them.
class NewBytes {
public:
    virtual ~NewBytes() = default;
    // Begins a pass. `image` is the image where it lies in the source as it was before the
    // put-backs of its undo file, for bytes made from it; it lasts until finish(). False with
    // error().
    virtual bool start(SourceImage& image) = 0;
    // The pass's next `count` bytes; false with error().
    virtual bool take(std::uint8_t* bytes, std::size_t count) = 0;
    // Ends a pass: what it held (an open file) goes.
    virtual void finish() {}
    // Whether they are made of the source alone: then bytes other than the first pass's mean
    // that the source changed, not an edited file.
    virtual bool readsTheSource() const { return false; }
    const std::string& error() const { return error_; }
    const Reason& why() const { return why_; }

protected:
    bool fail(std::string error, Reason why);

private:
    std::string error_;
    Reason why_;
};

// An edited TIM file's bytes as they are.
class TimFileBytes final : public NewBytes {
public:
    TimFileBytes(std::string path, std::uint64_t length) : path_(std::move(path)), length_(length) {}
    ~TimFileBytes() override { finish(); }

    bool start(SourceImage& image) override;
    bool take(std::uint8_t* bytes, std::size_t count) override;
    void finish() override;

private:
    std::string path_;
    std::uint64_t length_;
    int fd_ = -1;
    std::uint64_t at_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t bufferAt_ = 0;
};

// The image as its source held it when it was taken out: what a file restored to it puts back.
class OriginalBytes final : public NewBytes {
public:
    bool start(SourceImage& image) override;
    bool take(std::uint8_t* bytes, std::size_t count) override;
    bool readsTheSource() const override { return true; }

private:
    SourceImage* image_ = nullptr;
    std::uint64_t at_ = 0;
};

// An edited PNG file converted against the image as its source held it.
class PngBytes final : public NewBytes {
public:
    PngBytes(std::string png, decode::PngReplacementOptions options) : png_(std::move(png)), options_(options) {}

    bool start(SourceImage& image) override;
    bool take(std::uint8_t* bytes, std::size_t count) override;
    void finish() override;
    // After a pass to its end: whether it made the new bytes (not the pass that fitted a colour
    // table), and the conversion's warnings.
    bool isFinal() const { return conversion_ && conversion_->isFinal(); }
    std::vector<decode::DecodeReason> warnings() const;

private:
    bool failed();

    std::string png_;
    decode::PngReplacementOptions options_;
    SourceImage* image_ = nullptr;
    std::unique_ptr<decode::PngConversion> conversion_;
};

// The bytes of an image that differ from what its source holds now, gathered while they are
// few: stretches of them in the image's order. With them an image's sectors are planned and
// written without its bytes being made again, whatever its size.
class Changes {
public:
    struct Stretch {
        std::uint64_t at;    // in the image
        std::uint64_t from;  // in bytes()
        std::uint64_t count;
    };

    // Where `made` (`count` bytes of the image from `at` on) differs from `now`, its bytes are
    // kept; once they would take more than `most` bytes of memory in all, none are (tooMany()).
    // Returns how many bytes differ.
    std::uint64_t add(std::uint64_t at, const std::uint8_t* made, const std::uint8_t* now, std::size_t count,
                      std::uint64_t most);
    bool tooMany() const { return tooMany_; }
    std::uint64_t memory() const { return bytes_.size() + stretches_.size() * sizeof(Stretch); }
    const std::vector<Stretch>& stretches() const { return stretches_; }
    const std::uint8_t* bytes() const { return bytes_.data(); }

private:
    void keep(std::uint64_t at, std::uint8_t byte, std::uint64_t most);

    std::vector<std::uint8_t> bytes_;
    std::vector<Stretch> stretches_;
    bool tooMany_ = false;
};

} // namespace rastek::putback
