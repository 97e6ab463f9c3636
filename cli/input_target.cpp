/*
 * Resolves an INPUT to the place a run must change into and the pattern to look for there. The
 * path is checked on disk in steps, and the first failed check fills `error` and returns nothing.
 */
#include "input_target.hpp"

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

std::optional<InputTarget> resolveInput(const std::string& input, std::string& error)
{
    if (input.empty()) {
        error = "an empty INPUT names nothing";
        return std::nullopt;
    }
    if (isDirectory(input)) {
        const std::string prefix = input.back() == '/' ? input : input + '/';
        // DATA gives the prefix DATA/, while . gives an empty one, so names show without a leading
        // ./.
        return InputTarget{input, "*.*", prefix == "./" ? "" : prefix};
    }
    const auto slash = input.rfind('/');
    InputTarget target{".", input, ""};
    if (slash != std::string::npos) {
        target.directory = slash == 0 ? "/" : input.substr(0, slash);
        target.pattern = input.substr(slash + 1);
        target.displayPrefix = input.substr(0, slash + 1);
    }
    if (!isDirectory(target.directory)) {
        error = input + ": no such directory: " + target.directory;
        return std::nullopt;
    }
    // A wildcard pattern passes even if it matches nothing; a plain name is looked up by the whole
    // input, directory included.
    if (!hasWildcard(target.pattern) && !exists(input)) {
        error = input + ": no such file or directory";
        return std::nullopt;
    }
    return target;
}

} // namespace rastek::cli
