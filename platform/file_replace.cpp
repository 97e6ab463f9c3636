#include "file_replace.hpp"

#include "write_all.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rastek {

int ReplaceSteps::createTemporary(std::string& pathTemplate)
{
    return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
}

int ReplaceSteps::setMode(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}

ssize_t ReplaceSteps::write(int fd, const void* data, std::size_t count)
{
    return ::write(fd, data, count);
}

int ReplaceSteps::sync(int fd)
{
    return ::fsync(fd);
}

int ReplaceSteps::close(int fd)
{
    return ::close(fd);
}

int ReplaceSteps::openDirectory(const char* path)
{
    return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int ReplaceSteps::link(const char* from, const char* to)
{
    return ::link(from, to);
}

int ReplaceSteps::rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

int ReplaceSteps::remove(const char* path)
{
    return ::unlink(path);
}

ReplaceSteps& systemReplaceSteps()
{
    static ReplaceSteps steps;
    return steps;
}

namespace {

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Keeps errno across the clean-up calls of a failed replacement.
struct FailedStep {
    ReplaceSteps& steps;
    bool undo(int fd, const std::string& temporary)
    {
        const int error = errno;
        if (fd >= 0) steps.close(fd);
        if (!temporary.empty()) steps.remove(temporary.c_str());
        errno = error;
        return false;
    }
};

// Writes the content into a new synced temporary file beside `path`; its name on success.
bool writeTemporary(ReplaceSteps& steps, const std::string& path, std::string_view content,
                    mode_t mode, std::string& temporary)
{
    std::string name = path + ".XXXXXX";
    const int fd = steps.createTemporary(name);
    if (fd < 0) return false;
    FailedStep failed{steps};
    const auto write = [&](const void* bytes, std::size_t n) { return steps.write(fd, bytes, n); };
    if (steps.setMode(fd, mode) != 0 || !writeFully(write, content.data(), content.size()) ||
        steps.sync(fd) != 0)
        return failed.undo(fd, name);
    if (steps.close(fd) != 0) return failed.undo(-1, name);
    temporary = name;
    return true;
}

// A settings file may be a symbolic link to the real one, which is then the file replaced.
std::string resolveLink(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* target = ::realpath(path.c_str(), nullptr);
    if (!target) return path;
    std::string resolved = target;
    std::free(target);
    return resolved;
}

// File systems without hard links (FAT, some network and FUSE ones) can't keep the previous
// file under a second name; the replacement then goes on without that safety net.
bool hardLinksUnsupported(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV;
}

} // namespace

bool replaceFileWhole(const std::string& requestedPath, std::string_view content,
                      ReplaceSteps& steps)
{
    const std::string path = resolveLink(requestedPath);
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    const mode_t mode = replacing ? (old.st_mode & 07777) : modeForNewFile();
    FailedStep failed{steps};

    std::string temporary;
    if (!writeTemporary(steps, path, content, mode, temporary)) return false;
    const int directory = steps.openDirectory(directoryOf(path).c_str());
    if (directory < 0) return failed.undo(-1, temporary);

    // The previous file stays reachable under a second name until the new one is durable.
    const std::string previous = path + ".previous";
    steps.remove(previous.c_str());
    bool kept = false;
    if (replacing) {
        kept = steps.link(path.c_str(), previous.c_str()) == 0;
        if (!kept && !hardLinksUnsupported(errno)) return failed.undo(directory, temporary);
    }
    if (steps.rename(temporary.c_str(), path.c_str()) != 0) {
        if (kept) steps.remove(previous.c_str());
        return failed.undo(directory, temporary);
    }
    if (steps.sync(directory) != 0) {
        const int error = errno;
        if (kept) steps.rename(previous.c_str(), path.c_str());
        else if (!replacing) steps.remove(path.c_str());
        steps.close(directory);
        errno = error;
        return false;
    }
    if (kept) steps.remove(previous.c_str());
    steps.close(directory);
    return true;
}

} // namespace rastek
