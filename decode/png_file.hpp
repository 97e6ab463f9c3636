#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"

namespace rastek::decode {

enum class PngStatus { Written, Exists, CannotCreate, CannotWrite, CannotRead };

struct PngOutcome {
    PngStatus status = PngStatus::Written;
    int error = 0;  // errno where the system said why; CannotRead: 0 when the source ended early
};

// How a PNG file's rows hold their pixels.
struct PngFormat {
    enum class Kind {
        RgbAlpha,  // 4 bytes a pixel: red, green, blue, alpha
        Rgb,       // 3 bytes a pixel
        Palette4,  // two pixels a byte, the left one in the low nibble; colours from `palette`
        Palette8,  // one byte a pixel; colours from `palette`
    };
    Kind kind = Kind::RgbAlpha;
    std::vector<std::array<std::uint8_t, 4>> palette;  // red, green, blue, alpha
};

// Fills one row of `width` pixels in the file's format; false when the row can't be had (errno
// tells why, or is 0 when its source ended early).
using RowSource = std::function<bool(std::uint32_t row, std::uint8_t* pixels)>;

// Writes a new PNG file (8-bit colour, libpng) at `path`. An existing file is never replaced
// (Exists). The file appears under its name only when it is complete: a failure, a row that
// can't be had (CannotRead) included, leaves nothing.
PngOutcome writePng(const std::string& path, std::uint32_t width, std::uint32_t height,
                    const PngFormat& format, const RowSource& rows,
                    FileLayer& files = posixFileLayer());

// Why an image's rows could not be read: the system's reason for `error`, or, for 0, that its
// file ends before its last row.
std::string readFailureText(int error);

// A text for messages: "exists", "can't create: REASON", ...
std::string describe(const PngOutcome& outcome);

} // namespace rastek::decode
