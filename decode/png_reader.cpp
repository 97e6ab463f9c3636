#include "png_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <png.h>

#include "platform/file_layer.hpp"

namespace rastek::decode {
namespace {

// The signature, then the IHDR chunk's length, name, width and height.
constexpr std::size_t kHeaderBytes = 24;
// The longest chunk besides the pixels that is let through. Only the palette and its
// transparency (at most 768 bytes) are kept; every other chunk is passed over without being
// held, so this only refuses absurd ones: an editor's metadata is far shorter.
constexpr png_alloc_size_t kLongestChunk = 16 * 1024 * 1024;
// The bytes read from the file at a time.
constexpr std::size_t kReadBytes = 64 * 1024;

std::uint32_t readBe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

// The PNG's bytes, from an open file or from memory. The header is read first to be looked at,
// then served again from the start.
class Source {
public:
    Source(FileLayer& files, int fd) : files_(&files), fd_(fd) {}
    explicit Source(std::span<const std::uint8_t> bytes) : memory_(bytes) {}

    // Up to `count` bytes; fewer only at the end or when reading fails (errno in readError).
    std::size_t read(std::uint8_t* to, std::size_t count)
    {
        std::size_t got = 0;
        for (; got < count && headAt_ < headSize_; ++got) to[got] = head_[headAt_++];
        return got + readOn(to + got, count - got);
    }

    std::span<const std::uint8_t> header()
    {
        headSize_ = readOn(head_.data(), head_.size());
        return std::span(head_).first(headSize_);
    }

    // Back to the first byte, for the header to be read again.
    void rewind()
    {
        at_ = 0;
        headSize_ = headAt_ = 0;
    }

    int readError = 0;

private:
    std::size_t readOn(std::uint8_t* to, std::size_t count)
    {
        if (!files_) {
            const std::size_t n = std::min(count, std::size_t(memory_.size() - at_));
            if (n != 0) std::memcpy(to, memory_.data() + at_, n);
            at_ += n;
            return n;
        }
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = files_->readAt(fd_, to + got, count - got, at_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readError = errno;
            if (n <= 0) break;
            got += std::size_t(n);
            at_ += std::uint64_t(n);
        }
        return got;
    }

    FileLayer* files_ = nullptr;
    int fd_ = -1;
    std::span<const std::uint8_t> memory_;
    std::uint64_t at_ = 0;
    std::array<std::uint8_t, kHeaderBytes> head_{};
    std::size_t headSize_ = 0;
    std::size_t headAt_ = 0;
};

// Every kind of PNG comes out as 8-bit RGBA, except a palette one, which keeps its indices
// (one byte each) for the caller to look up.
bool readsAsPalette(png_structp png, png_infop info)
{
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        return true;
    }
    png_set_expand(png);    // grey of fewer bits to 8, tRNS to an alpha channel
    png_set_scale_16(png);  // 16-bit channels rounded to 8 bits
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    return false;
}

void takePalette(png_structp png, png_infop info, std::vector<Rgba>& palette)
{
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    palette.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        palette[std::size_t(i)] = {colours[i].red, colours[i].green, colours[i].blue,
                                   i < alphaCount ? alphas[i] : std::uint8_t(255)};
}

int lastPassWithPixels(std::uint32_t width, std::uint32_t height, int passes)
{
    int last = 0;
    for (int pass = 1; pass < passes; ++pass)
        if (PNG_PASS_COLS(width, pass) != 0 && PNG_PASS_ROWS(height, pass) != 0) last = pass;
    return last;
}

// libpng's reason for stopping, and its last warning, kept without allocating: its error
// handler jumps straight back.
struct Failure {
    std::array<char, 256> message{};
    std::array<char, 200> warning{};
};

void stopWith(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message.data(), failure->message.size(), "%s", message);
    png_longjmp(png, 1);
}

void noteWarning(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->warning.data(), failure->warning.size(), "%s", message);
}

DecodeReason checkHeader(std::span<const std::uint8_t> header, std::uint32_t width,
                         std::uint32_t height)
{
    if (header.size() < 8 || png_sig_cmp(header.data(), 0, 8) != 0) return {DecodeWhy::NotPng, {}};
    if (header.size() < kHeaderBytes || std::memcmp(header.data() + 12, "IHDR", 4) != 0)
        return {};  // libpng says what is wrong
    const std::uint32_t pngWidth = readBe32(header.data() + 16);
    const std::uint32_t pngHeight = readBe32(header.data() + 20);
    if (pngWidth == width && pngHeight == height) return {};
    return {DecodeWhy::OtherSize, {number(pngWidth), number(pngHeight), number(width), number(height)}};
}

// The compressed bytes handed to libpng at a time. libpng's reader inflates all it is given, row
// after row, so what one call can make is bounded by this: at most about 1,032 times as many
// bytes of rows (deflate's highest ratio), 8 MiB of RGBA from a 1-bit grey picture.
constexpr std::size_t kFeedBytes = 256;

} // namespace

// The state of a reading. libpng's progressive reader is used because it stops inflating at the
// first byte past the last row: compressed data after the picture, however much it would
// inflate to, costs nothing.
struct PngRows::State {
    State(Source from, std::uint32_t pictureWidth, std::uint32_t pictureHeight, std::size_t mostBandBytes)
        : source(std::move(from)), width(pictureWidth), height(pictureHeight), bandBytes(mostBandBytes)
    {
    }
    ~State()
    {
        release();
        if (fd >= 0) posixFileLayer().close(fd);
    }

    void release()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
    }

    int fd = -1;  // the file's, when it is read from one
    Source source;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t bandBytes;
    std::string error;
    DecodeReason why;

    // Records why the rows can't be had; false.
    bool fail(DecodeReason reason)
    {
        error = englishText(reason);
        why = std::move(reason);
        return false;
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
    Failure failure;
    std::vector<std::uint8_t> input = std::vector<std::uint8_t>(kReadBytes);
    std::size_t inputAt = 0;
    std::size_t inputEnd = 0;
    bool headersSeen = false;
    bool ended = false;
    bool failed = false;  // libpng stopped with an error
    bool outOfMemory = false;

    bool isPalette = false;
    std::vector<Rgba> palette;
    std::size_t rowBytes = 0;
    int lastPass = 0;
    bool interlaced = false;

    // Rows read and not handed out yet (a plain picture's), with spent rows kept for reuse.
    std::deque<std::vector<std::uint8_t>> queue;
    std::vector<std::vector<std::uint8_t>> spare;
    std::uint32_t rowsQueued = 0;  // of a plain picture, all rows so far
    // An interlaced picture's band: rows bandStart to bandEnd - 1, complete when bandDone.
    std::vector<std::uint8_t> band;
    std::uint32_t bandStart = 0;
    std::uint32_t bandEnd = 0;
    bool bandDone = false;

    std::uint32_t nextRow = 0;  // the next row to hand out
    std::vector<std::uint8_t> current;
    std::vector<std::uint8_t> rgba;  // a palette row's colours
};

namespace {

using State = PngRows::State;

std::vector<std::uint8_t> spareRow(State& state)
{
    if (state.spare.empty()) return std::vector<std::uint8_t>(state.rowBytes);
    std::vector<std::uint8_t> row = std::move(state.spare.back());
    state.spare.pop_back();
    return row;
}

// libpng's callbacks: the headers up to the pixels have been read, a row is there, the end. They
// run inside libpng: what they can't have (memory) they report as libpng's error.
void onHeaders(png_structp png, png_infop info)
{
    auto& state = *static_cast<State*>(png_get_progressive_ptr(png));
    const bool palette = readsAsPalette(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t pixelBytes = palette ? 1 : 4;
    if (png_get_rowbytes(png, info) != state.width * pixelBytes)
        png_error(png, "rows of an unexpected length");
    state.isPalette = palette;
    state.rowBytes = state.width * pixelBytes;
    state.lastPass = lastPassWithPixels(state.width, state.height, passes);
    state.interlaced = passes > 1;
    // libpng's error handler jumps out of here: nothing may be left to unwind when it is called.
    try {
        if (palette) takePalette(png, info, state.palette);
        if (state.interlaced) {
            const std::size_t rows = std::max<std::size_t>(1, state.bandBytes / state.rowBytes);
            state.bandEnd = std::uint32_t(std::min<std::uint64_t>(state.height, state.bandStart + std::uint64_t(rows)));
            state.band.assign(std::size_t(state.bandEnd - state.bandStart) * state.rowBytes, 0);
        }
    } catch (const std::bad_alloc&) {
        state.outOfMemory = true;
    }
    if (state.outOfMemory) png_error(png, "not enough memory");
    state.headersSeen = true;
}

// With interlacing handled, libpng calls back for every row of a pass in order, without its
// pixels (null) where the pass has none in that row.
void onRow(png_structp png, png_bytep row, png_uint_32 y, int pass)
{
    auto& state = *static_cast<State*>(png_get_progressive_ptr(png));
    if (y >= state.height) return;
    if (!state.interlaced) {
        if (!row || y < state.rowsQueued) return;
        try {
            std::vector<std::uint8_t> kept = spareRow(state);
            png_progressive_combine_row(png, kept.data(), row);
            state.queue.push_back(std::move(kept));
        } catch (const std::bad_alloc&) {
            state.outOfMemory = true;
        }
        if (state.outOfMemory) png_error(png, "not enough memory");
        state.rowsQueued = y + 1;
        return;
    }
    if (row && y >= state.bandStart && y < state.bandEnd)
        png_progressive_combine_row(png, state.band.data() + std::size_t(y - state.bandStart) * state.rowBytes, row);
    if (pass > state.lastPass || (pass == state.lastPass && y + 1 >= state.bandEnd)) state.bandDone = true;
}

void onEnd(png_structp png, png_infop)
{
    static_cast<State*>(png_get_progressive_ptr(png))->ended = true;
}

// Hands libpng the next few compressed bytes; false when the file has no more or libpng stopped
// with an error (state.failed). libpng reports its errors by a long jump back here.
bool feed(State& state)
{
    if (setjmp(png_jmpbuf(state.png))) {
        state.failed = true;
        return false;
    }
    if (state.inputAt == state.inputEnd) {
        state.inputAt = 0;
        state.inputEnd = state.source.read(state.input.data(), state.input.size());
        if (state.inputEnd == 0) return false;
    }
    const std::size_t count = std::min(kFeedBytes, state.inputEnd - state.inputAt);
    png_bytep bytes = state.input.data() + state.inputAt;
    state.inputAt += count;
    png_process_data(state.png, state.info, bytes, count);
    return true;
}

// Why the reading stopped, as a whole-file read says it.
DecodeReason stopReason(State& state)
{
    if (state.outOfMemory) return {DecodeWhy::NoMemoryForPngPixels, {}};
    if (state.source.readError != 0) return {DecodeWhy::PngUnreadable, {std::strerror(state.source.readError)}};
    if (state.failed) return {DecodeWhy::PngDamaged, {state.failure.message.data()}};
    // The file ended: before its end chunk, or after it with rows missing.
    if (!state.ended) return {DecodeWhy::PngEndsEarly, {}};
    return {DecodeWhy::PngPixelsStopShort, {state.failure.warning.data()}};
}

// Starts libpng on the file from its first byte; for an interlaced picture the band begins at
// row `bandStart`. False with state.error.
bool begin(State& state, std::uint32_t bandStart)
{
    state.release();
    state.source.rewind();
    state.inputAt = state.inputEnd = 0;
    state.headersSeen = state.ended = state.failed = state.bandDone = false;
    state.failure = {};
    state.bandStart = bandStart;
    if (DecodeReason why = checkHeader(state.source.header(), state.width, state.height); !why.empty())
        return state.fail(std::move(why));
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.failure, stopWith, noteWarning);
    state.info = state.png ? png_create_info_struct(state.png) : nullptr;
    if (!state.info) return state.fail({DecodeWhy::NoMemoryToReadPng, {}});
    if (setjmp(png_jmpbuf(state.png))) return state.fail({DecodeWhy::PngDamaged, {state.failure.message.data()}});
    png_set_progressive_read_fn(state.png, &state, onHeaders, onRow, onEnd);
    png_set_user_limits(state.png, state.width, state.height);
    png_set_chunk_malloc_max(state.png, kLongestChunk);
    // Only the pixels, the palette and its transparency matter: gamma, colour profiles, text
    // and the rest are passed over unread.
    png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    return true;
}

// Feeds libpng until `enough` holds; false with state.error when the file can't give it.
template <class Enough>
bool feedUntil(State& state, Enough&& enough)
{
    while (!enough()) {
        if (!feed(state)) return state.fail(stopReason(state));
    }
    return true;
}

// After the last row, the rest of the file up to its end chunk: a damaged chunk there (a CRC
// error) refuses the picture, as it always has; compressed data past the rows is not inflated.
bool readToTheEnd(State& state)
{
    while (!state.ended) {
        if (feed(state)) continue;
        if (state.failed || state.source.readError != 0) return state.fail(stopReason(state));
        return true;  // a file cut after its last row lacks only its end
    }
    return true;
}

// The row `state.nextRow` of the pixels as libpng gives them (indices, or RGBA).
const std::uint8_t* rowBytes(State& state)
{
    const std::uint32_t y = state.nextRow;
    if (!state.interlaced) {
        if (!feedUntil(state, [&] { return !state.queue.empty(); })) return nullptr;
        if (!state.current.empty()) state.spare.push_back(std::move(state.current));
        state.current = std::move(state.queue.front());
        state.queue.pop_front();
        return state.current.data();
    }
    if (y >= state.bandEnd) {
        if (!begin(state, y) || !feedUntil(state, [&] { return state.headersSeen; })) return nullptr;
    }
    if (!feedUntil(state, [&] { return state.bandDone; })) return nullptr;
    return state.band.data() + std::size_t(y - state.bandStart) * state.rowBytes;
}

// The palette's colours for a row of indices, or why not: an index past the palette.
bool lookUpPalette(State& state, const std::uint8_t* indices)
{
    state.rgba.resize(std::size_t(state.width) * 4);
    for (std::uint32_t x = 0; x < state.width; ++x) {
        const std::uint8_t index = indices[x];
        if (index >= state.palette.size())
            return state.fail({DecodeWhy::PngColourPastPalette,
                               {number(x), number(state.nextRow), number(index), number(state.palette.size())}});
        std::memcpy(state.rgba.data() + 4 * std::size_t(x), state.palette[index].data(), 4);
    }
    return true;
}

void open(State& state)
{
    try {
        if (begin(state, 0)) feedUntil(state, [&] { return state.headersSeen; });
    } catch (const std::bad_alloc&) {
        state.fail({DecodeWhy::NoMemoryForPngPixels, {}});
    }
}

PngReadResult readPng(PngRows& rows, std::uint32_t width, std::uint32_t height)
{
    if (!rows.error().empty()) return {std::nullopt, rows.error(), rows.why()};
    PngPicture picture{width, height, {}, {}, rows.palette()};
    try {
        picture.rgba.reserve(std::size_t(width) * height * 4);
        if (!picture.palette.empty()) picture.indices.reserve(std::size_t(width) * height);
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t *rgba = nullptr, *indices = nullptr;
            if (!rows.next(rgba, indices)) return {std::nullopt, rows.error(), rows.why()};
            picture.rgba.insert(picture.rgba.end(), rgba, rgba + std::size_t(width) * 4);
            if (indices) picture.indices.insert(picture.indices.end(), indices, indices + width);
        }
    } catch (const std::bad_alloc&) {
        const DecodeReason why{DecodeWhy::NoMemoryForPngPixels, {}};
        return {std::nullopt, englishText(why), why};
    }
    return {std::move(picture), {}, {}};
}

} // namespace

PngRows::PngRows(const std::string& path, std::uint32_t width, std::uint32_t height, std::size_t bandBytes)
{
    FileLayer& files = posixFileLayer();
    const int fd = files.openForReading(path.c_str());
    const int error = errno;
    state_ = std::make_unique<State>(Source(files, fd), width, height, bandBytes);
    state_->fd = fd;
    if (fd < 0) state_->fail({DecodeWhy::PngUnopenable, {std::strerror(error)}});
    else open(*state_);
}

PngRows::PngRows(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                 std::size_t bandBytes)
    : state_(std::make_unique<State>(Source(bytes), width, height, bandBytes))
{
    open(*state_);
}

PngRows::~PngRows() = default;

const std::string& PngRows::error() const
{
    return state_->error;
}

const DecodeReason& PngRows::why() const
{
    return state_->why;
}

const std::vector<Rgba>& PngRows::palette() const
{
    return state_->palette;
}

bool PngRows::next(const std::uint8_t*& rgba, const std::uint8_t*& indices)
{
    State& state = *state_;
    if (!state.error.empty()) return false;
    if (state.nextRow >= state.height) return state.fail({DecodeWhy::PngNoMoreRows, {}});
    try {
        const std::uint8_t* row = rowBytes(state);
        if (!row) return false;
        if (state.nextRow + 1 == state.height && !readToTheEnd(state)) return false;
        if (state.isPalette) {
            if (!lookUpPalette(state, row)) return false;
            indices = row;
            rgba = state.rgba.data();
        } else {
            indices = nullptr;
            rgba = row;
        }
    } catch (const std::bad_alloc&) {
        return state.fail({DecodeWhy::NoMemoryForPngPixels, {}});
    }
    ++state.nextRow;
    return true;
}

PngReadResult readPngFile(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    PngRows rows(path, width, height);
    return readPng(rows, width, height);
}

PngReadResult readPngBytes(std::span<const std::uint8_t> bytes, std::uint32_t width,
                           std::uint32_t height)
{
    PngRows rows(bytes, width, height);
    return readPng(rows, width, height);
}

} // namespace rastek::decode
