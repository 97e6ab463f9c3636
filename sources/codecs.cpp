/*
 * Wraps zlib, liblzma, zstd and libFLAC so that each decodes a stream held whole in memory into a
 * buffer of known size, and reports failure by its return value. The first three hand both buffers
 * to the library in one call. FLAC works through callbacks instead: decode() sets the object's
 * fields, and the library then calls deliver() for input and accept() for output, which share
 * those fields until decode() checks the result.
 */
#include "codecs.hpp"

#include <FLAC/stream_decoder.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace rastek::sources {

Inflater::Inflater() : stream_(new z_stream{})
{
    // Negative window bits tell zlib to expect raw deflate, with no header or checksum.
    ready_ = inflateInit2(stream_, -MAX_WBITS) == Z_OK;
}

Inflater::~Inflater()
{
    if (ready_) inflateEnd(stream_);
    delete stream_;
}

std::optional<std::size_t> Inflater::inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    // zlib counts in uInt, so longer spans are refused rather than cut. The reset clears whatever
    // the previous stream left, including one that failed halfway.
    if (!ready_ || in.size() > UINT_MAX || out.size() > UINT_MAX || inflateReset(stream_) != Z_OK)
        return std::nullopt;
    stream_->next_in = const_cast<Bytef*>(in.data());
    stream_->avail_in = uInt(in.size());
    stream_->next_out = out.data();
    stream_->avail_out = uInt(out.size());
    // Z_FINISH asks for the whole stream in one call, so input that ends early or output that
    // fills up gives something other than Z_STREAM_END.
    if (::inflate(stream_, Z_FINISH) != Z_STREAM_END) return std::nullopt;
    return out.size() - stream_->avail_out;
}

bool LzmaDecoder::decodeExactly(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    lzma_options_lzma options{};
    // Matches cannot reach back further than the output already written, so a dictionary of the
    // output's size is enough; liblzma sets the lower bound.
    options.dict_size = std::max<std::uint32_t>(LZMA_DICT_SIZE_MIN, std::uint32_t(out.size()));
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    // With no end marker in the stream, the decoder knows where to stop only from this size,
    // passed as two 32-bit halves.
    options.ext_size_low = std::uint32_t(out.size());
    options.ext_size_high = std::uint32_t(std::uint64_t(out.size()) >> 32);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return false;
    stream.next_in = in.data();
    stream.avail_in = in.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    const bool whole = result == LZMA_STREAM_END && stream.avail_out == 0;
    // Frees what lzma_raw_decoder allocated, whether or not decoding succeeded.
    lzma_end(&stream);
    return whole;
}

ZstdDecoder::ZstdDecoder() : context_(ZSTD_createDCtx()) {}

ZstdDecoder::~ZstdDecoder()
{
    ZSTD_freeDCtx(context_);
}

bool ZstdDecoder::decodeExactly(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    if (!context_) return false;
    const std::size_t result = ZSTD_decompressDCtx(context_, out.data(), out.size(), in.data(), in.size());
    // zstd returns errors as very large sizes, so isError is asked before the number is taken as a
    // length.
    return !ZSTD_isError(result) && result == out.size();
}

namespace {

// deliver() changes *bytes to the number it copied; 0 ends the stream.
FLAC__StreamDecoderReadStatus readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                           void* client)
{
    return static_cast<FlacDecoder*>(client)->deliver(buffer, *bytes)
               ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
               : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// libFLAC needs this to work out the decode position that decode() asks for.
FLAC__StreamDecoderTellStatus tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<FlacDecoder*>(client)->delivered();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus writeCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                             const FLAC__int32* const buffer[], void* client)
{
    return static_cast<FlacDecoder*>(client)->accept(frame->header.blocksize, frame->header.channels,
                                                     frame->header.bits_per_sample, buffer)
               ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
               : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

} // namespace

FlacDecoder::FlacDecoder() : decoder_(FLAC__stream_decoder_new())
{
    // A STREAMINFO block, the last metadata block: 44,100 Hz, 2 channels, 16 bits, no sample
    // count, no MD5. The block sizes are filled in for each stream.
    const std::uint8_t header[kHeaderBytes] = {
        'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0xC4, 0x42, 0xF0};
    std::copy(header, header + kHeaderBytes, header_.begin());
}

FlacDecoder::~FlacDecoder()
{
    if (decoder_) FLAC__stream_decoder_delete(static_cast<FLAC__StreamDecoder*>(decoder_));
}

std::optional<std::size_t> FlacDecoder::decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                               unsigned blockSize)
{
    auto* decoder = static_cast<FLAC__StreamDecoder*>(decoder_);
    // FLAC's smallest block size is 16, and the header has 16 bits for it.
    if (!decoder_ || blockSize < 16 || blockSize > 65535) return std::nullopt;
    // Smallest and largest block size, both the same and big-endian: 2352 is stored as 09 30.
    header_[8] = header_[10] = std::uint8_t(blockSize >> 8);
    header_[9] = header_[11] = std::uint8_t(blockSize);
    // Set before the library is started, since its callbacks work on these fields.
    in_ = in;
    out_ = out;
    delivered_ = 0;
    written_ = 0;
    failed_ = false;
    if (FLAC__stream_decoder_init_stream(decoder, readCallback, nullptr, tellCallback, nullptr, nullptr,
                                         writeCallback, nullptr, errorCallback,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return std::nullopt;
    // Each call decodes a frame or gives up; the input runs out after a bounded number of them.
    while (!failed_ && written_ < out_.size()) {
        if (!FLAC__stream_decoder_process_single(decoder)) break;
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED) break;
    }
    // The library reads ahead, so delivered_ may exceed what the frames took; its own position
    // does not count bytes still waiting. It has to be asked before finish, which resets the
    // decoder so that the next decode() can start it again.
    FLAC__uint64 position = 0;
    const bool placed = FLAC__stream_decoder_get_decode_position(decoder, &position);
    FLAC__stream_decoder_finish(decoder);
    if (failed_ || written_ != out_.size() || !placed || position < kHeaderBytes) return std::nullopt;
    // The position includes the made-up header: 1042 means 1000 bytes of `in`.
    return std::min<std::size_t>(std::size_t(position - kHeaderBytes), in.size());
}

// Presents the header and `in_` as one run of bytes, where byte 42 is in_[0]. With 50 bytes of
// input, a request for 8192 gets 92 and the next gets 0.
bool FlacDecoder::deliver(std::uint8_t* buffer, std::size_t& count)
{
    const std::uint64_t total = kHeaderBytes + in_.size();
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, total - delivered_));
    for (std::size_t i = 0; i < n; ++i, ++delivered_)
        buffer[i] = delivered_ < kHeaderBytes ? header_[delivered_] : in_[delivered_ - kHeaderBytes];
    count = n;
    return n > 0;
}

bool FlacDecoder::accept(unsigned samples, unsigned channels, unsigned bits, const std::int32_t* const* channel)
{
    // A sample pair takes 4 bytes, so a block of 588 needs 2352. One that does not fit in the
    // space left is refused whole, and failed_ makes decode() return nothing.
    if (channels != 2 || bits != 16 || std::size_t(samples) * 4 > out_.size() - written_) {
        failed_ = true;
        return false;
    }
    std::uint8_t* at = out_.data() + written_;
    for (unsigned i = 0; i < samples; ++i, at += 4) {
        // The library gives 32-bit signed samples; the cast keeps the low 16 bits, so -2 is
        // written as FF FE.
        const auto left = std::uint16_t(channel[0][i]), right = std::uint16_t(channel[1][i]);
        at[0] = std::uint8_t(left >> 8);
        at[1] = std::uint8_t(left);
        at[2] = std::uint8_t(right >> 8);
        at[3] = std::uint8_t(right);
    }
    written_ += std::size_t(samples) * 4;
    return true;
}

} // namespace rastek::sources
