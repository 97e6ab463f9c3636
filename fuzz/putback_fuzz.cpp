// Fuzz target: the files a put-back reads that anyone can edit or damage. The first byte picks
// the file: even, the record of an output directory; odd, an undo file beside a source. The rest
// is the file. A record gives usable lines that hold every field a put-back needs, each line
// usable or listed as damaged; an undo file is read as whole entries whose regions lie in it in
// rising order, apart, each of which reads back, or it is told cut, damaged or another's. Never
// a read outside the file (the sanitizers watch), never an allocation for a length it claims.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "putback/record_file.hpp"
#include "putback/undo_file.hpp"

namespace {

using namespace rastek;

void check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "putback fuzz: %s\n", what);
    std::abort();
}

// The bytes as a file without a name on any disk; its path while it is open.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("putback-fuzz", MFD_CLOEXEC))
    {
        check(fd_ >= 0 && ::write(fd_, data, size) == ssize_t(size), "the memory file can't be written");
    }
    ~MemoryFile() { ::close(fd_); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

void checkRecord(const std::string& path, std::size_t size)
{
    const auto record = putback::readRecord(path);
    check(record.has_value(), "a record that can't be read");
    check(record->images.size() == record->lines.size(), "a line number for each image");
    check(record->images.size() + record->damaged.size() <= size + 1, "more lines than bytes");
    for (const putback::RecordedImage& image : record->images) {
        check(!image.tim.empty() && image.tim.find('/') == std::string::npos, "a TIM name with a directory");
        check(!image.source.path.empty() && image.source.path[0] == '/', "a source that is not absolute");
        check(image.sha256.size() == 32, "a digest that is not 32 bytes");
        check(image.length > 0 && image.offset <= image.source.size, "a length or offset out of bounds");
    }
}

void checkUndo(const std::string& path, std::size_t size)
{
    putback::UndoFile undo(posixFileLayer());
    if (undo.open(path) != putback::UndoFile::Opened::Open) return;
    check(undo.wholeEnd() <= size, "whole entries past the end of the file");
    std::vector<std::uint8_t> bytes;
    for (const putback::UndoEntry& entry : undo.entries()) {
        std::uint64_t previousEnd = 0;
        for (const putback::UndoRegion& region : entry.regions) {
            check(region.offset >= previousEnd, "regions out of order or overlapping");
            check(region.oldAt + 2ull * region.length <= size, "a region's bytes past the end of the file");
            previousEnd = region.offset + region.length;
            bytes.resize(region.length);
            check(undo.readOld(region, bytes.data()) && undo.readNew(region, bytes.data()),
                  "a region that does not read back");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const MemoryFile file(data + 1, size - 1);
    if (data[0] % 2 == 0) checkRecord(file.path(), size - 1);
    else checkUndo(file.path(), size - 1);
    return 0;
}
