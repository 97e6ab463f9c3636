#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/image_replacement.hpp"
#include "engine/file_layer.hpp"
#include "engine/sector_layout.hpp"
#include "source_image.hpp"

namespace rastek::putback {

// The new bytes of an image, made in order in passes from its first byte, as often as asked: by
// the checks, by the plan of the sectors to rewrite and by the undo entry. Each pass makes them
// anew from their file, so that an image of any size costs a few pieces of memory; the passes'
// digests tell whether the file changed between them.
class NewBytes {
public:
    virtual ~NewBytes() = default;
    // Begins a pass; false with error().
    virtual bool start() = 0;
    // The pass's next `count` bytes; false with error().
    virtual bool take(std::uint8_t* bytes, std::size_t count) = 0;
    // Ends a pass: what it held (an open file, a piece of the image) goes.
    virtual void finish() {}
    const std::string& error() const { return error_; }

protected:
    bool fail(std::string why);

private:
    std::string error_;
};

// Where an image lies in its source, and the source as it was before the put-backs of its undo
// file (what the image is converted against).
struct ImagePlace {
    FileLayer& original;
    int fd;
    std::uint64_t fileSize;
    SectorLayout layout;
    std::uint64_t offset;
    std::uint64_t length;
};

// An edited TIM file's bytes as they are.
class TimFileBytes final : public NewBytes {
public:
    TimFileBytes(std::string path, std::uint64_t length) : path_(std::move(path)), length_(length) {}
    ~TimFileBytes() override { finish(); }

    bool start() override;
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
    explicit OriginalBytes(const ImagePlace& place) : place_(place) {}

    bool start() override;
    bool take(std::uint8_t* bytes, std::size_t count) override;
    void finish() override { image_.reset(); }

private:
    ImagePlace place_;
    std::optional<SourceImage> image_;
    std::uint64_t at_ = 0;
};

// An edited PNG file converted against the image as its source held it.
class PngBytes final : public NewBytes {
public:
    PngBytes(const ImagePlace& place, std::string png, decode::PngReplacementOptions options)
        : place_(place), png_(std::move(png)), options_(options)
    {
    }

    bool start() override;
    bool take(std::uint8_t* bytes, std::size_t count) override;
    void finish() override;
    // After a pass to its end: whether it made the new bytes (not the pass that fitted a colour
    // table), and the conversion's warnings.
    bool isFinal() const { return conversion_ && conversion_->isFinal(); }
    std::vector<std::string> warnings() const;

private:
    ImagePlace place_;
    std::string png_;
    decode::PngReplacementOptions options_;
    std::optional<SourceImage> image_;
    std::unique_ptr<decode::PngConversion> conversion_;
};

// Bytes made once and kept: those of small images, which are not worth making again.
class KeptBytes final : public NewBytes {
public:
    explicit KeptBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool start() override;
    bool take(std::uint8_t* bytes, std::size_t count) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

} // namespace rastek::putback
