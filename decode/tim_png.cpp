/*
 * Writes TIM images as PNG files, with the file reading and naming that go with it. The
 * writeTimPng overloads all end in the first one, which picks the PNG format and gives writePng a
 * callback that fetches one pixel row at a time, from memory or from a TimFile. A row that can't
 * be had makes that callback return false. writePngBeside runs the whole path for one file, from
 * name to layout check to writing, and turns each status into a result for messages.
 */
#include "tim_png.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "sources/data_source.hpp"
#include "platform/file_layer.hpp"
#include "tim_file.hpp"

namespace rastek::decode {

// Images with colour tables and 24-bit images are written with their own rows as they are (a
// palette of the chosen table, or RGB); a quarter to an eighth of the bytes of RGBA to compress.
// 16-bit images go as RGBA, for their transparent colour.
PngOutcome writeTimPng(const TimLayout& layout, const std::vector<Rgba>& palette,
                       const PixelRows& rows, const std::string& path, FileLayer& files)
{
    using Kind = PngFormat::Kind;
    const auto copyRow = [&](std::uint32_t row, std::uint8_t* pixels) {
        const std::uint8_t* source = rows(row);
        if (source) std::memcpy(pixels, source, std::size_t(layout.rowBytes));
        return source != nullptr;
    };
    switch (layout.bitsPerPixel) {
    case 4:
    case 8: {
        const PngFormat format{layout.bitsPerPixel == 4 ? Kind::Palette4 : Kind::Palette8, palette};
        return writePng(path, layout.width, layout.height, format, copyRow, files);
    }
    case 24: return writePng(path, layout.width, layout.height, {Kind::Rgb, {}}, copyRow, files);
    default: break;
    }
    // The decoder is built once, outside the callback, so that its setup is not repeated for each
    // row.
    const RowDecoder decoder(layout, palette);
    return writePng(path, layout.width, layout.height, {Kind::RgbAlpha, {}},
                    [&](std::uint32_t row, std::uint8_t* rgba) {
                        const std::uint8_t* source = rows(row);
                        if (source) decoder.decode(source, rgba);
                        return source != nullptr;
                    }, files);
}

PngOutcome writeTimPng(std::span<const std::uint8_t> bytes, const TimLayout& layout,
                       std::uint32_t table, const std::string& path)
{
    // With pixelOffset 20 and rowBytes 64, row 2 begins at byte 20 + 2 x 64 = 148. The bytes must
    // hold all rows of the layout, since this callback never returns nullptr.
    return writeTimPng(layout, tableColours(layout, bytes, table), [&](std::uint32_t row) {
        return bytes.data() + layout.pixelOffset + row * layout.rowBytes;
    }, path);
}

PngOutcome writeTimPng(TimFile& file, const std::vector<Rgba>& palette, const std::string& path, FileLayer& files)
{
    // The file must have a layout: check openError() and layout() before calling, as
    // writePngBeside does.
    const TimLayout& layout = *file.layout().layout;
    return writeTimPng(layout, fittedPalette(layout, palette), [&](std::uint32_t row) {
        const std::uint8_t* bytes = file.row(row);
        // Set even when readError() is 0, since a stale errno would make a file that ended early
        // look like a failed read.
        if (!bytes) errno = file.readError();
        return bytes;
    }, path, files);
}

PngOutcome writeTimPng(TimFile& file, std::uint32_t table, const std::string& path, FileLayer& files)
{
    // The colours are read before writePng is called, so an unreadable table ends here with no PNG
    // begun.
    const std::optional<std::vector<Rgba>> palette = file.tableColours(table);
    if (!palette) return {PngStatus::CannotRead, file.readError()};
    return writeTimPng(file, *palette, path, files);
}

PngOutcome writeTimPng(TimFile& file, std::uint32_t table, const std::vector<Rgba>& tableApart,
                       const std::string& path, FileLayer& files)
{
    const TimLayout& layout = *file.layout().layout;
    // `tableApart` counts only when the image has no table of its own but its pixels need colours;
    // an image with two tables ignores it and uses `table`.
    const bool apart = layout.tableCount == 0 && layout.tableColours != 0 && !tableApart.empty();
    return apart ? writeTimPng(file, tableApart, path, files) : writeTimPng(file, table, path, files);
}

BesideOutcome writePngBeside(const std::string& timPath, FileLayer& files, const std::vector<Rgba>& tableApart)
{
    using Kind = BesideOutcome::Kind;
    const std::string pngPath = pngNameFor(timPath);
    TimFile file(timPath, files);
    // Tested before the layout, so that a file that can't be read is told apart from one without a
    // picture.
    if (file.openError())
        return {Kind::CannotRead, pngPath, "can't read the image: " + readFailureText(file.openError()),
                file.openError()};
    if (!file.layout().layout) return {Kind::NoPicture, pngPath, "no PNG: " + file.layout().error, 0};
    const PngOutcome outcome = writeTimPng(file, 0, tableApart, pngPath, files);
    switch (outcome.status) {
    case PngStatus::Written: return {Kind::Written, pngPath, {}, 0};
    case PngStatus::Exists: return {Kind::Exists, pngPath, describe(outcome), outcome.error};
    case PngStatus::CannotRead: return {Kind::CannotRead, pngPath, describe(outcome), outcome.error};
    case PngStatus::CannotCreate:
    case PngStatus::CannotWrite: break;
    }
    return {Kind::Failed, pngPath, describe(outcome), outcome.error};
}

namespace {

FileBytes readOpenFile(FileLayer& files, int fd)
{
    const std::int64_t size = files.sizeOf(fd);
    if (size < 0) return {std::nullopt, errno};
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        return {std::nullopt, ENOMEM};
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        // A read may give fewer bytes than asked, so the next goes on at `got`: if 10 bytes come
        // as 6 and then 4, the second call asks for 4 at offset 6.
        const ssize_t n = files.readAt(fd, bytes.data() + got, bytes.size() - got, got);
        if (n < 0) return {std::nullopt, errno};
        if (n == 0) break;  // the file shrank meanwhile: what is there is what it holds
        got += std::size_t(n);
    }
    bytes.resize(got);
    return {std::move(bytes), 0};
}

} // namespace

FileBytes readWholeFile(const std::string& path)
{
    FileLayer& files = posixFileLayer();
    const int fd = files.openForReading(path.c_str());
    if (fd < 0) return {std::nullopt, errno};
    FileBytes result = readOpenFile(files, fd);
    // The errno is already kept in `result`, so closing can't overwrite it.
    files.close(fd);
    return result;
}

int readInPieces(const std::string& path,
                 const std::function<void(const std::uint8_t*, std::size_t)>& piece)
{
    FileLayer& files = posixFileLayer();
    const int fd = files.openForReading(path.c_str());
    if (fd < 0) return errno;
    // One buffer serves all pieces, so `piece` must copy what it needs after it returns.
    std::vector<std::uint8_t> buffer(std::size_t(1) << 20);
    int error = 0;
    for (std::uint64_t at = 0;;) {
        const ssize_t got = files.readAt(fd, buffer.data(), buffer.size(), at);
        // Saved before the close below can change it; pieces handed over earlier are not taken
        // back.
        if (got < 0) error = errno;
        if (got <= 0) break;
        piece(buffer.data(), std::size_t(got));
        at += std::uint64_t(got);
    }
    files.close(fd);
    return error;
}

LayoutResult describeTimFile(const std::string& path, int& error)
{
    const TimFile file(path);
    error = file.openError();
    return file.layout();
}

std::string pngNameFor(const std::string& timPath, const std::string& suffix)
{
    const auto slash = timPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // An extension needs at least one character before it in the name: "a.tim" has 5 and gives
    // "a.png", while "/x/.tim" has a name of only 4 and becomes "/x/.tim.PNG".
    const std::string extension = timPath.size() >= nameStart + 5
                                      ? timPath.substr(timPath.size() - 4)
                                      : std::string();
    if (extension == ".tim")
        return timPath.substr(0, timPath.size() - 4) + suffix + ".png";
    // Setting bit 0x20 makes ASCII capitals small, so "a.TIM" and "a.Tim" both give "a.PNG".
    if (extension.size() == 4 && extension[0] == '.' && (extension[1] | 0x20) == 't' &&
        (extension[2] | 0x20) == 'i' && (extension[3] | 0x20) == 'm')
        return timPath.substr(0, timPath.size() - 4) + suffix + ".PNG";
    return timPath + suffix + ".PNG";
}

} // namespace rastek::decode
