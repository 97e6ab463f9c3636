#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace rastek {

// The engine's only access to the file system. Every call behaves like the POSIX call it is
// named after (-1 and errno on failure); tests derive from it to fail chosen calls. The calls of
// this class may come from several threads at once (a pool writing PNG files beside the images).
class FileLayer {
public:
    virtual ~FileLayer() = default;

    // Opens a regular file for reading; -1 otherwise (EISDIR for a directory, EINVAL for anything
    // else). A device, FIFO or socket is never opened at all.
    virtual int openForReading(const char* path);
    // The size of an open regular file, -1 when it can't be read. The size of the file this
    // thread opened last is the one its opening saw, without asking the system again.
    virtual std::int64_t sizeOf(int fd);
    virtual ssize_t readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);

    // True when anything at all exists under `path`, a dangling symbolic link included.
    virtual bool exists(const char* path);
    // Creates a new file for writing; fails when anything exists under `path`.
    virtual int createExclusive(const char* path);
    // Creates a file without a name in `directory` for writing (O_TMPFILE); it vanishes when
    // closed unless linkUnnamed gave it a name. EOPNOTSUPP or EISDIR where there is no such file.
    virtual int createUnnamed(const char* directory);
    // Gives the unnamed file open as `fd` the name `path`; EEXIST when anything exists there.
    virtual int linkUnnamed(int fd, const char* path);
    // Renames `from` to `to`; EEXIST when anything exists under `to`, EINVAL where the file
    // system can't rename without replacing (NFS).
    virtual int renameNoReplace(const char* from, const char* to);
    // Makes `to` a second name of the file `from`; EEXIST when anything exists under `to`.
    virtual int link(const char* from, const char* to);
    virtual ssize_t write(int fd, const void* data, std::size_t count);
    virtual int close(int fd);
    virtual int remove(const char* path);

    // Changing files in place (putting edited images back):
    // Opens an existing regular file for reading and writing; -1 otherwise.
    virtual int openForUpdate(const char* path);
    // Creates a new file for reading and writing with the permission bits `mode` (less the
    // umask); fails when anything exists under `path`.
    virtual int createForUpdate(const char* path, unsigned mode);
    // Opens a regular file to add lines to, creating it; never through a symbolic link.
    virtual int openForAppend(const char* path);
    virtual ssize_t writeAt(int fd, const void* data, std::size_t count, std::uint64_t offset);
    virtual int truncate(int fd, std::uint64_t size);
    // Makes what was written to the open file durable (fsync).
    virtual int sync(int fd);
    // Makes the names in a directory durable.
    virtual int syncDirectory(const char* path);
    // Takes an exclusive advisory lock on the open file, waiting for it or (`wait` false)
    // failing with EWOULDBLOCK while another holds it; unlock releases it.
    virtual int lock(int fd, bool wait);
    virtual int unlock(int fd);
};

// Writes all of `count` bytes, going on after partial writes; false when a write fails.
bool writeAll(FileLayer& files, int fd, const void* data, std::size_t count);
// The same at `offset`, without moving the file position.
bool writeAllAt(FileLayer& files, int fd, const void* data, std::size_t count, std::uint64_t offset);

FileLayer& posixFileLayer();

} // namespace rastek
