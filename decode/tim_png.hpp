#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "png_file.hpp"
#include "tim_decoder.hpp"

namespace rastek::decode {

// Writes the image, decoded with colour table `table`, as a new PNG file at `path`.
PngOutcome writeTimPng(std::span<const std::uint8_t> bytes, const TimLayout& layout,
                       std::uint32_t table, const std::string& path);

// What became of the PNG file beside a TIM file.
struct BesideOutcome {
    enum class Kind { Written, NoPicture, Exists, Failed };
    Kind kind = Kind::Written;
    std::string pngPath;
    std::string reason;  // for messages
    int error = 0;       // errno of a failure
};

// Writes NAME.PNG beside the TIM file `timPath`, whose bytes are `bytes`, with colour table 0.
BesideOutcome writePngBeside(const std::string& timPath, std::span<const std::uint8_t> bytes,
                             const LayoutResult& layout);

// A regular file's bytes, or the errno why they can't be had.
struct FileBytes {
    std::optional<std::vector<std::uint8_t>> bytes;
    int error = 0;
};
FileBytes readWholeFile(const std::string& path);

// The name of the PNG file for the TIM file `timPath`: its ".TIM" (any case) replaced by ".PNG"
// (".png" for a lower-case ".tim"), or ".PNG" added to a name without it. `suffix` goes before
// the extension ("-c1").
std::string pngNameFor(const std::string& timPath, const std::string& suffix = {});

} // namespace rastek::decode
