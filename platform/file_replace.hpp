#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace rastek {

// The system calls of a whole-file replacement, one virtual each so that tests can fail any
// step. Each behaves like the POSIX call it is named after (-1 and errno on failure).
class ReplaceSteps {
public:
    virtual ~ReplaceSteps() = default;

    virtual int createTemporary(std::string& pathTemplate);  // mkstemp
    virtual int setMode(int fd, mode_t mode);
    virtual ssize_t write(int fd, const void* data, std::size_t count);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int openDirectory(const char* path);
    virtual int link(const char* from, const char* to);
    virtual int rename(const char* from, const char* to);
    virtual int remove(const char* path);
};

ReplaceSteps& systemReplaceSteps();

// Replaces the file at `path` with `content`, whole or not at all: the content goes to a
// temporary file in the same directory, which is synced and renamed over the old file, and then
// the directory is synced. The old file is kept under a second name until the directory sync has
// succeeded, so that any failed step leaves the previous file exactly as it was. A new file gets
// the mode 0666 less the umask, a replaced one keeps its mode. False with errno on failure.
bool replaceFileWhole(const std::string& path, std::string_view content,
                      ReplaceSteps& steps = systemReplaceSteps());

} // namespace rastek
