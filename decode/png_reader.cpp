#include "png_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <png.h>

#include "engine/file_layer.hpp"

namespace rastek::decode {
namespace {

// The signature, then the IHDR chunk's length, name, width and height.
constexpr std::size_t kHeaderBytes = 24;
// The longest chunk besides the pixels that is let through. Only the palette and its
// transparency (at most 768 bytes) are kept; every other chunk is passed over without being
// held, so this only refuses absurd ones: an editor's metadata is far shorter.
constexpr png_alloc_size_t kLongestChunk = 16 * 1024 * 1024;
// The bytes handed to libpng at a time.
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

// The state of a read. libpng's progressive reader is used because it stops inflating at the
// first byte past the last row: compressed data after the picture, however much it would
// inflate to, costs nothing.
struct Progress {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngPicture& picture;
    std::vector<png_bytep> rows;
    int lastPass = 0;  // the last pass of an interlaced picture that holds pixels
    bool complete = false;
    bool ended = false;
    bool outOfMemory = false;
};

int lastPassWithPixels(std::uint32_t width, std::uint32_t height, int passes)
{
    int last = 0;
    for (int pass = 1; pass < passes; ++pass)
        if (PNG_PASS_COLS(width, pass) != 0 && PNG_PASS_ROWS(height, pass) != 0) last = pass;
    return last;
}

// Makes room for the picture; false when there is no memory for it.
bool makeRows(Progress& progress, std::vector<std::uint8_t>& pixels, std::size_t pixelBytes) noexcept
{
    try {
        const std::size_t rowBytes = std::size_t(progress.width) * pixelBytes;
        pixels.resize(rowBytes * progress.height);
        progress.rows.resize(progress.height);
        for (std::uint32_t y = 0; y < progress.height; ++y)
            progress.rows[y] = pixels.data() + y * rowBytes;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// libpng's callbacks: the headers up to the pixels have been read, a row is there, the end.
void onHeaders(png_structp png, png_infop info)
{
    auto& progress = *static_cast<Progress*>(png_get_progressive_ptr(png));
    const bool palette = readsAsPalette(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t pixelBytes = palette ? 1 : 4;
    if (png_get_rowbytes(png, info) != progress.width * pixelBytes)
        png_error(png, "rows of an unexpected length");
    if (palette) takePalette(png, info, progress.picture.palette);
    progress.outOfMemory =
        !makeRows(progress, palette ? progress.picture.indices : progress.picture.rgba, pixelBytes);
    if (progress.outOfMemory) png_error(png, "not enough memory");
    progress.lastPass = lastPassWithPixels(progress.width, progress.height, passes);
}

// With interlacing handled, libpng calls back for every row of a pass in order, without its
// pixels (null) where the pass has none in that row.
void onRow(png_structp png, png_bytep row, png_uint_32 y, int pass)
{
    auto& progress = *static_cast<Progress*>(png_get_progressive_ptr(png));
    if (y >= progress.height) return;
    if (row) png_progressive_combine_row(png, progress.rows[y], row);
    if (pass > progress.lastPass || (pass == progress.lastPass && y + 1 == progress.height))
        progress.complete = true;
}

void onEnd(png_structp png, png_infop)
{
    static_cast<Progress*>(png_get_progressive_ptr(png))->ended = true;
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

// libpng reports its errors by a long jump back here; every object that outlives the jump is
// the caller's.
bool decode(png_structp png, png_infop info, Source& source, Progress& progress,
            std::vector<std::uint8_t>& buffer)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_progressive_read_fn(png, &progress, onHeaders, onRow, onEnd);
    png_set_user_limits(png, progress.width, progress.height);
    png_set_chunk_malloc_max(png, kLongestChunk);
    // Only the pixels, the palette and its transparency matter: gamma, colour profiles, text
    // and the rest are passed over unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    while (!progress.ended) {
        const std::size_t got = source.read(buffer.data(), buffer.size());
        if (got == 0) break;
        png_process_data(png, info, buffer.data(), got);
    }
    // A file cut after its last row lacks only its end. Pixels that stop short in a whole file
    // come with libpng's warning why.
    if (progress.complete) return true;
    if (!progress.ended) png_error(png, "the file ends too early");
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message.data(), failure->message.size(), "its pixels stop short (%s)",
                  failure->warning[0] ? failure->warning.data() : "no reason given");
    png_longjmp(png, 1);
}

// The palette's colours for every pixel, or why not: an index past the palette.
std::string lookUpPalette(PngPicture& picture)
{
    const std::size_t count = picture.indices.size();
    picture.rgba.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t index = picture.indices[i];
        if (index >= picture.palette.size())
            return "damaged PNG: the pixel at (" + number(i % picture.width) + ", " +
                   number(i / picture.width) + ") has colour " + number(index) +
                   " of a palette of " + number(picture.palette.size());
        std::memcpy(picture.rgba.data() + 4 * i, picture.palette[index].data(), 4);
    }
    return {};
}

std::string checkHeader(std::span<const std::uint8_t> header, std::uint32_t width,
                        std::uint32_t height)
{
    if (header.size() < 8 || png_sig_cmp(header.data(), 0, 8) != 0) return "not a PNG file";
    if (header.size() < kHeaderBytes || std::memcmp(header.data() + 12, "IHDR", 4) != 0)
        return {};  // libpng says what is wrong
    const std::uint32_t pngWidth = readBe32(header.data() + 16);
    const std::uint32_t pngHeight = readBe32(header.data() + 20);
    if (pngWidth == width && pngHeight == height) return {};
    return "another size: the PNG is " + number(pngWidth) + " x " + number(pngHeight) +
           " pixels, the image " + number(width) + " x " + number(height);
}

PngReadResult readPng(Source& source, std::uint32_t width, std::uint32_t height)
{
    if (std::string error = checkHeader(source.header(), width, height); !error.empty())
        return {std::nullopt, std::move(error)};
    Failure failure;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, stopWith, noteWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {std::nullopt, "not enough memory to read the PNG"};
    }
    PngPicture picture{width, height, {}, {}, {}};
    Progress progress{width, height, picture, {}, 0, false, false, false};
    std::vector<std::uint8_t> buffer;
    bool done = false;
    try {
        buffer.resize(kReadBytes);
        done = decode(png, info, source, progress, buffer);
    } catch (const std::bad_alloc&) {
        progress.outOfMemory = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (progress.outOfMemory) return {std::nullopt, "not enough memory for the PNG's pixels"};
    if (source.readError != 0)
        return {std::nullopt, std::string("can't read the PNG file: ") + std::strerror(source.readError)};
    if (!done) return {std::nullopt, std::string("damaged PNG: ") + failure.message.data()};
    try {
        if (!picture.indices.empty())
            if (std::string error = lookUpPalette(picture); !error.empty())
                return {std::nullopt, std::move(error)};
    } catch (const std::bad_alloc&) {
        return {std::nullopt, "not enough memory for the PNG's pixels"};
    }
    return {std::move(picture), {}};
}

} // namespace

PngReadResult readPngFile(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    FileLayer& files = posixFileLayer();
    const int fd = files.openForReading(path.c_str());
    if (fd < 0) return {std::nullopt, std::string("can't open the PNG file: ") + std::strerror(errno)};
    Source source(files, fd);
    PngReadResult result = readPng(source, width, height);
    files.close(fd);
    return result;
}

PngReadResult readPngBytes(std::span<const std::uint8_t> bytes, std::uint32_t width,
                           std::uint32_t height)
{
    Source source(bytes);
    return readPng(source, width, height);
}

} // namespace rastek::decode
