#include "png_file.hpp"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

#include "engine/file_layer.hpp"
#include "engine/output_file.hpp"

namespace rastek::decode {
namespace {

// Favours speed: most images are small and flat, and the level changes their size little.
constexpr int kCompressionLevel = 1;
constexpr std::size_t kCompressionBuffer = 64 * 1024;

struct Sink {
    OutputFile& file;
    bool failed = false;
    int error = 0;
};

void writeToSink(png_structp png, png_bytep data, png_size_t count)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (sink->failed) return;
    if (!sink->file.write(data, count)) {
        sink->failed = true;
        sink->error = errno;
    }
}

void flushNothing(png_structp) {}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// libpng reports its own errors by a long jump back here; no C++ object with a destructor lives
// between this frame and libpng's.
bool encode(png_structp png, png_infop info, Sink& sink, std::uint32_t width, std::uint32_t height,
            const RowSource& rows, std::vector<std::uint8_t>& row)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &sink, writeToSink, flushNothing);
    png_set_compression_level(png, kCompressionLevel);
    png_set_compression_buffer_size(png, kCompressionBuffer);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height && !sink.failed; ++y) {
        rows(y, row.data());
        png_write_row(png, row.data());
    }
    if (!sink.failed) png_write_end(png, info);
    return !sink.failed;
}

} // namespace

PngOutcome writePng(const std::string& path, std::uint32_t width, std::uint32_t height,
                    const RowSource& rows, FileLayer& files)
{
    if (files.exists(path.c_str())) return {PngStatus::Exists, EEXIST};
    std::vector<std::uint8_t> row;
    try {
        row.resize(std::size_t(width) * 4);
    } catch (const std::bad_alloc&) {
        return {PngStatus::CannotWrite, ENOMEM};
    }
    OutputFile file(files, directoryOf(path));
    if (!file.create()) return {PngStatus::CannotCreate, errno};
    Sink sink{file};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {PngStatus::CannotWrite, ENOMEM};
    }
    const bool encoded = encode(png, info, sink, width, height, rows, row);
    png_destroy_write_struct(&png, &info);
    if (!encoded) return {PngStatus::CannotWrite, sink.failed ? sink.error : EINVAL};
    switch (file.publish(path)) {
    case OutputFile::Publish::Done: return {};
    case OutputFile::Publish::NameTaken: return {PngStatus::Exists, EEXIST};
    case OutputFile::Publish::Failed: break;
    }
    return {PngStatus::CannotWrite, errno};
}

std::string describe(const PngOutcome& outcome)
{
    switch (outcome.status) {
    case PngStatus::Written: return "written";
    case PngStatus::Exists: return "exists, not replaced";
    case PngStatus::CannotCreate:
        return std::string("can't create the file: ") + std::strerror(outcome.error);
    case PngStatus::CannotWrite: break;
    }
    return std::string("can't write the file: ") + std::strerror(outcome.error);
}

} // namespace rastek::decode
