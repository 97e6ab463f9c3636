/*
 * Turns one INPUT argument into a directory, a name pattern and a prefix for display, asking the
 * file system whether they can be used. A directory is tried first; anything else is cut at its
 * last slash. On failure the result is empty and `error` holds the text for the user.
 */
#include "input_spec.hpp"

#include <sys/stat.h>

#include "platform/wildcard.hpp"

namespace rastek::cli {
namespace {

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

std::optional<InputSpec> resolveInput(const std::string& input, std::string& error)
{
    if (input.empty()) {
        error = "an empty INPUT names nothing";
        return std::nullopt;
    }
    if (isDirectory(input)) {
        const std::string prefix = input.back() == '/' ? input : input + '/';
        return InputSpec{input, "*.*", prefix == "./" ? "" : prefix};
    }
    const auto slash = input.rfind('/');
    InputSpec spec{".", input, ""};
    if (slash != std::string::npos) {
        // For /A.TIM the slash is at 0 and the cut would leave an empty directory, so the root is
        // named outright.
        spec.directory = slash == 0 ? "/" : input.substr(0, slash);
        spec.pattern = input.substr(slash + 1);
        spec.displayPrefix = input.substr(0, slash + 1);
    }
    if (!isDirectory(spec.directory)) {
        error = input + ": no such directory: " + spec.directory;
        return std::nullopt;
    }
    if (!hasWildcard(spec.pattern) && !exists(input)) {
        error = input + ": no such file or directory";
        return std::nullopt;
    }
    return spec;
}

} // namespace rastek::cli
