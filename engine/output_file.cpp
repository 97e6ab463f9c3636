#include "output_file.hpp"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace rastek {
namespace {

constexpr std::string_view kTemporaryPrefix = ".rastek-";
constexpr std::string_view kTemporarySuffix = ".part";

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id in a temporary file's name ".rastek-PID-N.part", or 0 for any other name.
long temporaryOwner(std::string_view name)
{
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return 0;
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || !allDigits(name.substr(0, dash)) ||
        !allDigits(name.substr(dash + 1)) || dash > 9)
        return 0;
    return std::stol(std::string(name.substr(0, dash)));
}

bool processIsAlive(long pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

std::string temporaryName(long pid, std::uint64_t number)
{
    std::string name(kTemporaryPrefix);
    name += std::to_string(pid);
    name += '-';
    name += std::to_string(number);
    name += kTemporarySuffix;
    return name;
}

OutputFile::OutputFile(FileLayer& files, std::string directory)
    : files_(files), directory_(std::move(directory))
{
}

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::create()
{
    if (unnamedSupported_) {
        fd_ = files_.createUnnamed(directory_.empty() ? "." : directory_.c_str());
        if (fd_ >= 0) return true;
        // Old kernels answer EISDIR, file systems without unnamed files EOPNOTSUPP.
        if (errno != EOPNOTSUPP && errno != EISDIR) return false;
        unnamedSupported_ = false;
    }
    return createTemporary();
}

bool OutputFile::createTemporary()
{
    for (;;) {
        temporaryPath_ = directory_ + temporaryName(long(::getpid()), ++temporaryCount_);
        fd_ = files_.createExclusive(temporaryPath_.c_str());
        if (fd_ >= 0) return true;
        if (errno != EEXIST) {
            temporaryPath_.clear();
            return false;
        }
    }
}

bool OutputFile::write(const std::uint8_t* data, std::size_t count)
{
    return writeAll(files_, fd_, data, count);
}

OutputFile::Publish OutputFile::publish(const std::string& path)
{
    if (temporaryPath_.empty()) {
        // The unnamed file is linked while it is still open, then closed; a close that fails
        // takes the name away again, since what was written can't be trusted.
        if (files_.linkUnnamed(fd_, path.c_str()) != 0)
            return errno == EEXIST ? Publish::NameTaken : Publish::Failed;
        const int closed = files_.close(fd_);
        fd_ = -1;
        if (closed == 0) return Publish::Done;
        const int error = errno;
        files_.remove(path.c_str());
        errno = error;
        return Publish::Failed;
    }
    if (fd_ >= 0) {
        const int closed = files_.close(fd_);
        fd_ = -1;
        if (closed != 0) return Publish::Failed;
    }
    if (!giveTemporaryName(path)) return errno == EEXIST ? Publish::NameTaken : Publish::Failed;
    temporaryPath_.clear();
    return Publish::Done;
}

// Renames the temporary file without replacing anything; where the file system can't (NFS
// answers EINVAL), links the name and removes the temporary one. (File systems without links,
// such as FAT, do rename without replacing.)
bool OutputFile::giveTemporaryName(const std::string& path)
{
    if (files_.renameNoReplace(temporaryPath_.c_str(), path.c_str()) == 0) return true;
    if (errno != EINVAL || files_.link(temporaryPath_.c_str(), path.c_str()) != 0) return false;
    files_.remove(temporaryPath_.c_str());
    return true;
}

void OutputFile::discard()
{
    const int savedErrno = errno;
    if (fd_ >= 0) files_.close(fd_);
    fd_ = -1;
    if (!temporaryPath_.empty()) files_.remove(temporaryPath_.c_str());
    temporaryPath_.clear();
    errno = savedErrno;
}

void removeDeadLeftovers(FileLayer& files, const std::string& directory)
{
    const std::string listed = directory.empty() ? "." : directory;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(listed.c_str()), ::closedir);
    if (!dir) return;  // creating the first image reports what is wrong with the directory
    while (const dirent* entry = ::readdir(dir.get())) {
        const long owner = temporaryOwner(entry->d_name);
        if (owner > 0 && !processIsAlive(owner))
            files.remove((directory + entry->d_name).c_str());
    }
}

} // namespace rastek
