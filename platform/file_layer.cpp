#include "file_layer.hpp"

#include "platform/write_all.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rastek {

namespace {

// `fd`, when it is open on a regular file (its size in `size`); otherwise it is closed and -1
// returned.
int keepRegularFile(int fd, std::int64_t* size = nullptr)
{
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (size) *size = info.st_size;
    return fd;
}

// The file that this thread opened last, with the size its opening saw. Kept for each thread, so
// that threads sharing a layer never see each other's file.
struct OpenedFile {
    const FileLayer* layer = nullptr;
    int fd = -1;
    std::int64_t size = -1;
};
thread_local OpenedFile openedLast;

} // namespace

int FileLayer::openForReading(const char* path)
{
    // Opening a device can wake a drive or take a tape's data; a FIFO's writer would see a reader.
    struct stat info {};
    if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    std::int64_t size = -1;
    const int fd = keepRegularFile(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), &size);
    if (fd < 0) return -1;
    openedLast = {this, fd, size};
    return fd;
}

std::int64_t FileLayer::sizeOf(int fd)
{
    if (openedLast.layer == this && fd == openedLast.fd) return openedLast.size;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    return info.st_size;
}

ssize_t FileLayer::readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset)
{
    ssize_t got;
    do {
        got = ::pread(fd, buffer, count, off_t(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

bool FileLayer::exists(const char* path)
{
    struct stat info {};
    // A name that can't be examined is not called taken: the exclusive create that follows
    // reports the real reason, and it never replaces anything.
    return ::lstat(path, &info) == 0;
}

int FileLayer::createExclusive(const char* path)
{
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int FileLayer::createUnnamed(const char* directory)
{
    return ::open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

int FileLayer::linkUnnamed(int fd, const char* path)
{
    // linkat with AT_EMPTY_PATH needs a capability that users lack; the descriptor's entry in
    // /proc does not.
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

int FileLayer::renameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int FileLayer::link(const char* from, const char* to)
{
    return ::link(from, to);
}

ssize_t FileLayer::write(int fd, const void* data, std::size_t count)
{
    return ::write(fd, data, count);
}

int FileLayer::close(int fd)
{
    if (openedLast.layer == this && fd == openedLast.fd) openedLast = {};
    return ::close(fd);
}

int FileLayer::remove(const char* path)
{
    return ::unlink(path);
}

int FileLayer::openForUpdate(const char* path)
{
    return keepRegularFile(::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

int FileLayer::createForUpdate(const char* path, unsigned mode)
{
    return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
}

int FileLayer::openForAppend(const char* path)
{
    return keepRegularFile(
        ::open(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
}

ssize_t FileLayer::writeAt(int fd, const void* data, std::size_t count, std::uint64_t offset)
{
    ssize_t written;
    do {
        written = ::pwrite(fd, data, count, off_t(offset));
    } while (written < 0 && errno == EINTR);
    return written;
}

int FileLayer::truncate(int fd, std::uint64_t size)
{
    return ::ftruncate(fd, off_t(size));
}

int FileLayer::sync(int fd)
{
    return ::fsync(fd);
}

int FileLayer::syncDirectory(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

int FileLayer::lock(int fd, bool wait)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result < 0 && errno == EINTR);
    return result;
}

int FileLayer::unlock(int fd)
{
    return ::flock(fd, LOCK_UN);
}

bool writeAllAt(FileLayer& files, int fd, const void* data, std::size_t count, std::uint64_t offset)
{
    const auto write = [&](const void* bytes, std::size_t n) {
        const ssize_t written = files.writeAt(fd, bytes, n, offset);
        if (written > 0) offset += std::uint64_t(written);
        return written;
    };
    return writeFully(write, data, count);
}

bool writeAll(FileLayer& files, int fd, const void* data, std::size_t count)
{
    const auto write = [&](const void* bytes, std::size_t n) { return files.write(fd, bytes, n); };
    return writeFully(write, data, count);
}

FileLayer& posixFileLayer()
{
    static FileLayer layer;
    return layer;
}

} // namespace rastek
