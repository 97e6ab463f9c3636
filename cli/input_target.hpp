#pragma once

#include <optional>
#include <string>

namespace rastek::cli {

// An INPUT of the command line, split into the directory the engine runs in and the pattern it
// lists there. `displayPrefix` leads the engine's paths back to how the user named them.
struct InputTarget {
    std::string directory;
    std::string pattern;
    std::string displayPrefix;
};

// A directory stands for all its files. A name without wildcards must exist.
std::optional<InputTarget> resolveInput(const std::string& input, std::string& error);

} // namespace rastek::cli
