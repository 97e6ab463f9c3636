#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/file_layer.hpp"

namespace rastek::decode {

enum class PngStatus { Written, Exists, CannotCreate, CannotWrite };

struct PngOutcome {
    PngStatus status = PngStatus::Written;
    int error = 0;  // errno where the system said why
};

// Fills one row of width x 4 bytes: red, green, blue, alpha.
using RowSource = std::function<void(std::uint32_t row, std::uint8_t* rgba)>;

// Writes a new PNG file (8-bit RGBA, libpng) at `path`. An existing file is never replaced
// (Exists). The file appears under its name only when it is complete: a failure leaves nothing.
PngOutcome writePng(const std::string& path, std::uint32_t width, std::uint32_t height,
                    const RowSource& rows, FileLayer& files = posixFileLayer());

// A text for messages: "exists", "can't create: REASON", ...
std::string describe(const PngOutcome& outcome);

} // namespace rastek::decode
