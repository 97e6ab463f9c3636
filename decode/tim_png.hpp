#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "png_file.hpp"
#include "tim_decoder.hpp"

namespace rastek::decode {

class TimFile;

// The layout.rowBytes pixel bytes of an image's row, asked for in order; nullptr when the row
// can't be had (errno tells why, or is 0 when its source ended early).
using PixelRows = std::function<const std::uint8_t*(std::uint32_t row)>;

// Writes an image as a new PNG file at `path`, with the colours `palette` of one of its tables
// (none for direct colour) and its pixel rows from `rows`.
PngOutcome writeTimPng(const TimLayout& layout, const std::vector<Rgba>& palette,
                       const PixelRows& rows, const std::string& path,
                       FileLayer& files = posixFileLayer());
// The same for an image whose bytes are in memory, with colour table `table`.
PngOutcome writeTimPng(std::span<const std::uint8_t> bytes, const TimLayout& layout,
                       std::uint32_t table, const std::string& path);
// The same for an image read from its file a piece at a time (its layout is the file's).
PngOutcome writeTimPng(TimFile& file, std::uint32_t table, const std::string& path,
                       FileLayer& files = posixFileLayer());
// The same with the colours `palette` (cut or gone on in grey to the pixels' needs): for an
// image whose colour table lies apart.
PngOutcome writeTimPng(TimFile& file, const std::vector<Rgba>& palette, const std::string& path,
                       FileLayer& files = posixFileLayer());
// The same with colour table `table`, or, for an image whose table lies apart, with `tableApart`
// where it is given (grey where it is not).
PngOutcome writeTimPng(TimFile& file, std::uint32_t table, const std::vector<Rgba>& tableApart,
                       const std::string& path, FileLayer& files = posixFileLayer());

// What became of the PNG file beside a TIM file.
struct BesideOutcome {
    enum class Kind { Written, NoPicture, Exists, Failed, CannotRead };
    Kind kind = Kind::Written;
    std::string pngPath;
    std::string reason;  // for messages
    int error = 0;       // errno of a failure
};

// Writes NAME.PNG beside the TIM file `timPath` with colour table 0 (or, for an image whose
// table lies apart, with `tableApart` where it is given), reading the image a piece at a time.
BesideOutcome writePngBeside(const std::string& timPath, FileLayer& files = posixFileLayer(),
                             const std::vector<Rgba>& tableApart = {});

// A regular file's bytes, or the errno why they can't be had.
struct FileBytes {
    std::optional<std::vector<std::uint8_t>> bytes;
    int error = 0;
};
FileBytes readWholeFile(const std::string& path);

// Reads the file at `path` a piece of at most 1 MiB at a time, handing each to `piece`, so that
// a file of any size costs no more memory than that. Returns 0, or the errno of a failure.
int readInPieces(const std::string& path,
                 const std::function<void(const std::uint8_t*, std::size_t)>& piece);

// The layout of the TIM file at `path` from its headers alone (its first 20 bytes and, with
// colour tables, the pixel block's 12), without reading its pixels. `error` is set (an errno)
// when the file can't be read.
LayoutResult describeTimFile(const std::string& path, int& error);

// The name of the PNG file for the TIM file `timPath`: its ".TIM" (any case) replaced by ".PNG"
// (".png" for a lower-case ".tim"), or ".PNG" added to a name without it. `suffix` goes before
// the extension ("-c1").
std::string pngNameFor(const std::string& timPath, const std::string& suffix = {});

} // namespace rastek::decode
