/*
 * Lists one directory's entries by kind and wildcard pattern, sorted with listsBefore, and lets a
 * walk step through its subdirectories by name. Both public list functions go through the same
 * helper, which reads the directory stream and asks the file system about an entry only when its
 * type is not clear. The stepping class keeps the last listing with the directory's stat signature
 * and takes it again when the two may disagree.
 */
#include "dir_listing.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <ctime>
#include <memory>
#include <sys/stat.h>

#include "wildcard.hpp"

namespace rastek {
namespace {

enum class Wanted { Files, Directories };

bool isWanted(int directoryFd, const dirent& entry, Wanted wanted)
{
    if (wanted == Wanted::Directories) {
        // A symbolic link reports DT_LNK and is refused here; where the file system gives no type,
        // AT_SYMLINK_NOFOLLOW below keeps the same rule.
        if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
        struct stat info {};
        return ::fstatat(directoryFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(info.st_mode);
    }
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
    struct stat info {};
    // Flags of 0 follow a link, so one to a regular file counts, while a dangling one or one to a
    // directory doesn't.
    return ::fstatat(directoryFd, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> list(const std::string& directory, const std::string& pattern,
                              Wanted wanted)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return names;
    // The descriptor belongs to the stream and is closed with it, so it must not be closed
    // separately.
    const int fd = ::dirfd(dir.get());
    // A pattern without wildcards names one file: it is listed whatever its name.
    const bool hiddenListed = wanted == Wanted::Files && !hasWildcard(pattern);
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.' && !hiddenListed) continue;
        // Matching the name first spares other entries the possible fstatat call.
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

namespace {

std::int64_t nanoseconds(const timespec& time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::int64_t nanosecondsOf(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return nanoseconds(now);
}

} // namespace

SubdirectoryListing::SubdirectoryListing(std::string directory, std::string pattern,
                                         std::int64_t settlingNanoseconds)
    : directory_(std::move(directory)), pattern_(std::move(pattern)), settling_(settlingNanoseconds)
{
}

std::optional<SubdirectoryListing::Signature> SubdirectoryListing::signatureOf(const std::string& directory)
{
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) return std::nullopt;
    return Signature{std::uint64_t(info.st_dev),  std::uint64_t(info.st_ino),
                     std::uint64_t(info.st_nlink), std::uint64_t(info.st_size),
                     nanoseconds(info.st_mtim),    nanoseconds(info.st_ctim)};
}

bool SubdirectoryListing::mayHaveChanged() const
{
    if (!listed_) return true;
    // A listing that took 5 ms is reused for 50 ms from its start, even if the directory has
    // changed meanwhile.
    if (listingCost_ > kCostlyNanoseconds && nanosecondsOf(CLOCK_MONOTONIC) - listedAt_ < 10 * listingCost_)
        return false;
    return !settled_ || signatureOf(directory_) != listed_;
}

std::optional<std::string> SubdirectoryListing::nextAfter(const std::string* after)
{
    if (mayHaveChanged()) {
        // The clock and signature are read before the names, so a change during the listing shows
        // up as a differing signature or leaves it unsettled.
        const std::int64_t now = nanosecondsOf(CLOCK_REALTIME);
        listedAt_ = nanosecondsOf(CLOCK_MONOTONIC);
        listed_ = signatureOf(directory_);
        names_ = listSubdirectories(directory_, pattern_);
        listingCost_ = nanosecondsOf(CLOCK_MONOTONIC) - listedAt_;
        // With 2 s of settling, a change at 10 s leaves a listing at 11.5 s unsettled, but one at
        // 12.5 s settled.
        settled_ = listed_ && std::max(listed_->modified, listed_->changed) + settling_ < now;
    }
    // The search needs the order the names were sorted in, but not `after` itself: with a and c
    // listed, b gives c, so a removed directory doesn't stop the walk.
    const auto next = after ? std::upper_bound(names_.begin(), names_.end(), *after,
                                               [](const std::string& a, const std::string& b) { return listsBefore(a, b); })
                            : names_.begin();
    if (next == names_.end()) return std::nullopt;
    return *next;
}

} // namespace rastek
