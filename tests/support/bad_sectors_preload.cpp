// Loaded into the real programs for their tests (LD_PRELOAD): reads of one file fail with EIO in
// one stretch, as a disk's bad sectors do. A read that reaches the stretch returns the bytes
// before it; one that begins in it fails. RASTEK_BAD_FILE names the file and RASTEK_BAD_STRETCH
// the stretch, "BEGIN-END" (bytes, END excluded); tests/support/bad_sectors.hpp sets them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Pread = ssize_t (*)(int, void*, std::size_t, off_t);

bool isTheBadFile(int fd)
{
    const char* path = std::getenv("RASTEK_BAD_FILE");
    struct stat open {}, named {};
    return path && ::fstat(fd, &open) == 0 && ::stat(path, &named) == 0 && open.st_ino == named.st_ino &&
           open.st_dev == named.st_dev;
}

ssize_t readAround(Pread next, int fd, void* buffer, std::size_t count, off_t offset)
{
    const char* stretch = std::getenv("RASTEK_BAD_STRETCH");
    unsigned long long begin = 0, end = 0;
    if (stretch && std::sscanf(stretch, "%llu-%llu", &begin, &end) == 2 && isTheBadFile(fd)) {
        const auto at = static_cast<unsigned long long>(offset);
        if (at >= begin && at < end) {
            errno = EIO;
            return -1;
        }
        if (at < begin && at + count > begin) count = std::size_t(begin - at);
    }
    return next(fd, buffer, count, offset);
}

} // namespace

// Found by a test that wants to know whether it runs with this library.
extern "C" int rastek_bad_sectors_loaded()
{
    return 1;
}

extern "C" ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset)
{
    static const auto next = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, "pread"));
    return readAround(next, fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, std::size_t count, off_t offset)
{
    static const auto next = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, "pread64"));
    return readAround(next, fd, buffer, count, offset);
}
