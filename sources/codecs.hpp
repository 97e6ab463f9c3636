#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct z_stream_s;
struct ZSTD_DCtx_s;

namespace rastek::sources {

// The general compressors that disc containers use, each decoding one whole stream at a time into
// a buffer of the size the container says. Each object keeps its library's state from one stream
// to the next; one object serves one thread.

// Raw deflate (no zlib header).
class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // The number of bytes the stream held, at most out.size(); nothing when it is damaged, holds
    // more, or does not end within `in`.
    std::optional<std::size_t> inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    // True when the stream holds exactly out.size() bytes.
    bool inflateExactly(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
    {
        return inflate(in, out) == out.size();
    }

private:
    z_stream_s* stream_;
    bool ready_ = false;
};

// Raw LZMA1 without an end marker (literal context 3, position bits 0 and 2), as CHD hunks store it.
class LzmaDecoder {
public:
    bool decodeExactly(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
};

// One or more zstd frames.
class ZstdDecoder {
public:
    ZstdDecoder();
    ~ZstdDecoder();
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    bool decodeExactly(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

private:
    ZSTD_DCtx_s* context_;
};

// FLAC frames of 16-bit stereo samples with no stream header of their own (the decoder is given
// one for `blockSize` samples a frame at 44,100 Hz), decoded into big-endian sample bytes.
class FlacDecoder {
public:
    FlacDecoder();
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    // How many bytes of `in` the frames that fill `out` took; nothing when they do not fill it
    // exactly or are damaged.
    std::optional<std::size_t> decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                      unsigned blockSize);

    // Called back by the library.
    bool deliver(std::uint8_t* buffer, std::size_t& count);
    bool accept(unsigned samples, unsigned channels, unsigned bits, const std::int32_t* const* channel);
    std::uint64_t delivered() const { return delivered_; }

private:
    static constexpr std::size_t kHeaderBytes = 42;

    void* decoder_;  // the library's FLAC__StreamDecoder
    std::array<std::uint8_t, kHeaderBytes> header_{};
    std::span<const std::uint8_t> in_;
    std::span<std::uint8_t> out_;
    std::uint64_t delivered_ = 0;
    std::size_t written_ = 0;
    bool failed_ = false;
};

} // namespace rastek::sources
