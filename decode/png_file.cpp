#include "png_file.hpp"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

#include "platform/file_layer.hpp"
#include "engine/output_file.hpp"

namespace rastek::decode {
namespace {

// Favours speed: most images are small and flat, and the level changes their size little. One
// filter for every row spares libpng trying all five on each (that took most of the time).
constexpr int kCompressionLevel = 1;
constexpr int kRowFilter = PNG_FILTER_SUB;
constexpr std::size_t kCompressionBuffer = 64 * 1024;
// libpng hands over each chunk's length, type, data and checksum apart: they are gathered into
// writes of this size (a small image's file in one), not one system call each.
constexpr std::size_t kWriteBuffer = 64 * 1024;

struct Sink {
    OutputFile& file;
    std::vector<std::uint8_t>& pending;  // bytes not written yet, at most kWriteBuffer
    bool failed = false;
    int error = 0;
    bool rowMissing = false;  // a row could not be had

    void write(const std::uint8_t* data, std::size_t count)
    {
        if (pending.size() + count > kWriteBuffer) flush();
        if (count >= kWriteBuffer) return put(data, count);
        pending.insert(pending.end(), data, data + count);
    }
    void flush()
    {
        put(pending.data(), pending.size());
        pending.clear();
    }
    void put(const std::uint8_t* data, std::size_t count)
    {
        if (failed || count == 0) return;
        if (!file.write(data, count)) {
            failed = true;
            error = errno;
        }
    }
};

void writeToSink(png_structp png, png_bytep data, png_size_t count)
{
    static_cast<Sink*>(png_get_io_ptr(png))->write(data, count);
}

// Given a null flush function, libpng would fall back on its own, which takes the I/O pointer for
// a stdio FILE.
void flushNothing(png_structp) {}

// Keeps the slash: "out/a.png" gives "out/" and "/a.png" gives "/"; a bare name gives an empty
// string.
std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::size_t rowBytes(const PngFormat& format, std::uint32_t width)
{
    switch (format.kind) {
    case PngFormat::Kind::RgbAlpha: return std::size_t(width) * 4;
    case PngFormat::Kind::Rgb: return std::size_t(width) * 3;
    // Rounded up for an odd width: 5 pixels take 3 bytes.
    case PngFormat::Kind::Palette4: return (std::size_t(width) + 1) / 2;
    case PngFormat::Kind::Palette8: break;
    }
    return width;
}

// The header, and for a palette its colours with their alpha (tRNS).
void describeFormat(png_structp png, png_infop info, const PngFormat& format, std::uint32_t width,
                    std::uint32_t height, std::vector<png_color>& colours,
                    std::vector<png_byte>& alphas)
{
    using Kind = PngFormat::Kind;
    const bool palette = format.kind == Kind::Palette4 || format.kind == Kind::Palette8;
    const int colourType = palette ? PNG_COLOR_TYPE_PALETTE
                           : format.kind == Kind::Rgb ? PNG_COLOR_TYPE_RGB
                                                      : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, width, height, format.kind == Kind::Palette4 ? 4 : 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette) return;
    // `writePng` has reserved room for the whole palette, so these additions can't allocate, and
    // so can't throw past libpng's structures before they are freed.
    for (const auto& colour : format.palette) {
        colours.push_back({colour[0], colour[1], colour[2]});
        alphas.push_back(colour[3]);
    }
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
}

// libpng reports its own errors by a long jump back here; no C++ object with a destructor lives
// between this frame and libpng's.
bool encode(png_structp png, png_infop info, Sink& sink, std::uint32_t width, std::uint32_t height,
            const PngFormat& format, const RowSource& rows, std::vector<std::uint8_t>& row,
            std::vector<png_color>& colours, std::vector<png_byte>& alphas)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &sink, writeToSink, flushNothing);
    png_set_compression_level(png, kCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilter);
    png_set_compression_buffer_size(png, kCompressionBuffer);
    describeFormat(png, info, format, width, height, colours, alphas);
    png_write_info(png, info);
    // PNG keeps the left pixel of a byte in its high nibble.
    if (format.kind == PngFormat::Kind::Palette4) png_set_packswap(png);
    for (std::uint32_t y = 0; y < height && !sink.failed; ++y) {
        errno = 0;
        if (!rows(y, row.data())) {
            sink.rowMissing = true;
            sink.error = errno;
            return false;
        }
        png_write_row(png, row.data());
    }
    if (!sink.failed) png_write_end(png, info);
    sink.flush();
    return !sink.failed;
}

} // namespace

PngOutcome writePng(const std::string& path, std::uint32_t width, std::uint32_t height,
                    const PngFormat& format, const RowSource& rows, FileLayer& files)
{
    if (files.exists(path.c_str())) return {PngStatus::Exists, EEXIST};
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> pending;
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    try {
        row.resize(rowBytes(format, width));
        pending.reserve(kWriteBuffer);
        colours.reserve(format.palette.size());
        alphas.reserve(format.palette.size());
    } catch (const std::bad_alloc&) {
        return {PngStatus::CannotWrite, ENOMEM};
    }
    OutputFile file(files, directoryOf(path));
    if (!file.create()) return {PngStatus::CannotCreate, errno};
    Sink sink{file, pending};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {PngStatus::CannotWrite, ENOMEM};
    }
    const bool encoded = encode(png, info, sink, width, height, format, rows, row, colours, alphas);
    png_destroy_write_struct(&png, &info);
    if (sink.rowMissing) return {PngStatus::CannotRead, sink.error};
    if (!encoded) return {PngStatus::CannotWrite, sink.failed ? sink.error : EINVAL};
    switch (file.publish(path)) {
    case OutputFile::Publish::Done: return {};
    case OutputFile::Publish::NameTaken: return {PngStatus::Exists, EEXIST};
    case OutputFile::Publish::Failed: break;
    }
    return {PngStatus::CannotWrite, errno};
}

std::string readFailureText(int error)
{
    return error ? std::strerror(error) : "the file ends before its last row";
}

std::string describe(const PngOutcome& outcome)
{
    switch (outcome.status) {
    case PngStatus::Written: return "written";
    case PngStatus::Exists: return "exists, not replaced";
    case PngStatus::CannotCreate:
        return std::string("can't create the file: ") + std::strerror(outcome.error);
    case PngStatus::CannotRead:
        return "can't read the image: " + readFailureText(outcome.error);
    case PngStatus::CannotWrite: break;
    }
    return std::string("can't write the file: ") + std::strerror(outcome.error);
}

} // namespace rastek::decode
