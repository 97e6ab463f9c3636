#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/tim_decoder.hpp"

namespace rastek::cli {

struct ToPngOptions {
    std::vector<std::string> files;  // TIM files, or directories of them
    std::optional<std::string> outputDirectory;  // none: beside each file
    std::uint32_t table = 0;
    bool allTables = false;
    bool quiet = false;
    std::vector<decode::Rgba> tableApart;  // for images without a colour table of their own
};

// Converts TIM files into PNG files; a directory stands for its TIM files. Exit status: 0 all converted; 1 a file that is no whole TIM
// image or can't be read (the others are still converted); 253 a PNG file that exists or can't
// be created; 254 a PNG file that can't be written (disk full), which stops at once.
int convertToPng(const ToPngOptions& options);

} // namespace rastek::cli
