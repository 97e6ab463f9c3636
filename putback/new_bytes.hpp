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
    // Whether they are made of what the source holds now: then bytes other than the first pass's
    // mean that the source changed, not an edited file.
    virtual bool readsTheSource() const { return false; }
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
    bool readsTheSource() const override { return true; }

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

// The bytes of an image that differ from what its source holds now, gathered while they are
// few: stretches of them, and what they take in memory.
class Changes {
public:
    // Where the bytes at `at` of `made` (of `count` bytes) differ from `now`, they are kept; once
    // they would take more than `most` bytes in all, none are (tooMany()).
    void add(std::uint64_t at, const std::uint8_t* made, const std::uint8_t* now, std::size_t count,
             std::uint64_t most);
    bool tooMany() const { return tooMany_; }
    std::uint64_t memory() const { return bytes_.size() + stretches_.size() * sizeof(Stretch); }

private:
    friend class ChangedBytes;
    struct Stretch {
        std::uint64_t at;    // in the image
        std::uint64_t from;  // in bytes_
        std::uint64_t count;
    };
    std::vector<std::uint8_t> bytes_;
    std::vector<Stretch> stretches_;
    bool tooMany_ = false;
};

// An image's new bytes as what its source holds now, read through `current`, with the changes
// in their places: an edit of a few bytes costs a few bytes of memory, whatever the image's size,
// and its file is not read again.
class ChangedBytes final : public NewBytes {
public:
    ChangedBytes(const ImagePlace& place, FileLayer& current, Changes changes)
        : place_(place), current_(current), changes_(std::move(changes))
    {
    }

    bool start() override;
    bool take(std::uint8_t* bytes, std::size_t count) override;
    void finish() override { image_.reset(); }
    bool readsTheSource() const override { return true; }

private:
    ImagePlace place_;
    FileLayer& current_;
    Changes changes_;
    std::optional<SourceImage> image_;
    std::uint64_t at_ = 0;
    std::size_t stretch_ = 0;  // the first stretch that ends after at_
};

} // namespace rastek::putback
