// The yardstick of the walk benchmark: the least a search of a tree must do. Walks DIR and every
// directory below it, and for each regular file opens it, reads it in the scanner's block size
// until a read comes short, counts its 0x10 bytes with memchr and closes it. Prints the file
// count and the byte count.
//
//   least-walk DIR

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/input_scanner.hpp"

namespace {

struct Totals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t markers = 0;
};

void readFile(int directory, const char* name, std::vector<std::uint8_t>& block, Totals& totals)
{
    const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ++totals.files;
    for (ssize_t got; (got = ::read(fd, block.data(), block.size())) > 0;) {
        totals.bytes += std::uint64_t(got);
        for (const std::uint8_t *p = block.data(), *end = p + got;
             (p = static_cast<const std::uint8_t*>(std::memchr(p, 0x10, std::size_t(end - p)))); ++p)
            ++totals.markers;
        if (std::size_t(got) < block.size()) break;
    }
    ::close(fd);
}

void walk(const std::string& path, std::vector<std::uint8_t>& block, Totals& totals)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (entry->d_type == DT_DIR) walk(path + '/' + entry->d_name, block, totals);
        else if (entry->d_type == DT_REG) readFile(::dirfd(dir), entry->d_name, block, totals);
    }
    ::closedir(dir);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: least-walk DIR\n");
        return 2;
    }
    std::vector<std::uint8_t> block(rastek::kBlockSize);
    Totals totals;
    walk(argv[1], block, totals);
    std::printf("%llu files, %llu bytes, %llu bytes 0x10\n", static_cast<unsigned long long>(totals.files),
                static_cast<unsigned long long>(totals.bytes), static_cast<unsigned long long>(totals.markers));
    return 0;
}
