// Fuzz target: the scan of a byte buffer, checked against the whole-file reference search.
// Byte 0 of the input selects the option mask, byte 1 the block size, byte 2 the size ceiling;
// the rest is the file. The file lives in memory (memfd) and is read through the engine's real
// file layer.
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "engine/input_scanner.hpp"
#include "tests/engine/test_support.hpp"
#include "tests/support/reference_search.hpp"

namespace {

using namespace rastek;
using namespace rastek::test;

constexpr ExtractFlags kSearchFlags = OPTS | OPTUCV | OPTUCI | OPTUCF | OPTSS;

[[noreturn]] void fail(const char* what, std::uint64_t offset)
{
    std::fprintf(stderr, "scan differs from the reference search: %s at %llu\n", what,
                 static_cast<unsigned long long>(offset));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    static const int memory = ::memfd_create("scan-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(memory);

    const ExtractFlags flags = data[0] & kSearchFlags;
    const std::size_t blockSize = data[1] == 255 ? kBlockSize : kTimHeaderSize + data[1];
    const std::uint64_t skipBytes = 22 + std::uint64_t(data[2]) * 4;
    const Bytes file(data + 3, data + size);
    if (::ftruncate(memory, 0) != 0 ||
        ::pwrite(memory, file.data(), file.size(), 0) != ssize_t(file.size()))
        std::abort();

    RecordingHost host;
    RecordingSink sink;
    const ScanSettings settings{flags, skipBytes, {}, SectorReading::Off};
    const ScanMemory memory(blockSize);
    InputScanner scanner(host, posixFileLayer(), sink, memory.buffers(), settings);
    if (scanner.ScanInputFile(path, path, false) != ScanOutcome::Done) fail("outcome", 0);

    const ImageSpans expected = referenceSearch(file, flags, skipBytes);
    if (sink.images.size() != expected.size()) fail("number of images", sink.images.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Found& found = sink.images[i];
        if (found.offset != expected[i].first || found.length != expected[i].second)
            fail("image", found.offset);
        if (found.bytes != slice(file, found.offset, found.length)) fail("bytes", found.offset);
    }
    return 0;
}
