/*
 * Lists the entries of one directory that match a wildcard pattern, either files or
 * subdirectories, sorted by name. Both public functions share one loop, which tests the name
 * before the type because finding the type may cost a stat call. A directory that can't be opened
 * gives an empty list, just like one without a match.
 */
#include "dir_listing.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

#include "wildcard.hpp"

namespace rastek {
namespace {

enum class Wanted { Files, Directories };

bool isWanted(int directoryFd, const dirent& entry, Wanted wanted)
{
    if (wanted == Wanted::Directories) {
        // Some file systems report no type, and only then is the entry examined, without following
        // a link.
        if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
        struct stat info {};
        return ::fstatat(directoryFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(info.st_mode);
    }
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
    struct stat info {};
    // Flags of 0 follow the link, so one to an ordinary file counts and a dangling one is left
    // out.
    return ::fstatat(directoryFd, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> list(const std::string& directory, const std::string& pattern,
                              Wanted wanted)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return names;
    // The descriptor belongs to the stream and is closed with it.
    const int fd = ::dirfd(dir.get());
    // A pattern without wildcards names one file: it is listed whatever its name.
    const bool hiddenListed = wanted == Wanted::Files && !hasWildcard(pattern);
    while (const dirent* entry = ::readdir(dir.get())) {
        // For subdirectories this also drops "." and "..", which would lead a walk in circles.
        if (entry->d_name[0] == '.' && !hiddenListed) continue;
        if (!matchesWildcard(pattern, entry->d_name)) continue;
        if (isWanted(fd, *entry, wanted)) names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return listsBefore(a, b); });
    return names;
}

} // namespace

std::vector<std::string> listFiles(const std::string& directory, const std::string& pattern)
{
    return list(directory, pattern, Wanted::Files);
}

std::vector<std::string> listSubdirectories(const std::string& directory,
                                            const std::string& pattern)
{
    return list(directory, pattern, Wanted::Directories);
}

} // namespace rastek
