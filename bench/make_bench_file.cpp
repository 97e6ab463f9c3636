// Writes a large file of mixed content for the search benchmark and lists, on standard output,
// the images in it as OFFSET<TAB>LENGTH<TAB>MODE, the columns that `rastek --list` prints after
// the path. The same size and kind give the same file on every run. KIND is `mixed` (the
// default), `random` (random bytes alone) or `lookalike` (what the lenient test could take for a
// header: tables of small 16-bit numbers, 10 00 00 with mode bits followed by garbage).
//
//   make-bench-file OUTPUT [SIZE_MIB [KIND]]

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mixed_content.hpp"

namespace {

constexpr std::uint32_t kSeed = 20261216;

bool writeAll(std::FILE* out, const rastek::bench::Bytes& bytes, std::size_t count)
{
    return std::fwrite(bytes.data(), 1, count, out) == count;
}

// Fills `out` with exactly `size` bytes; the last piece is cut to fit and, if it was an
// image, replaced with random bytes so that no image is left incomplete.
bool writeMixedContent(std::FILE* out, std::uint64_t size, rastek::bench::ContentKind kind)
{
    rastek::bench::MixedContent content(kSeed, kind);
    std::uint64_t written = 0;
    while (written < size) {
        rastek::bench::Segment segment = content.next();
        const std::uint64_t room = size - written;
        if (segment.bytes.size() > room) {
            segment.bytes = rastek::timgen::randomBytes(std::size_t(room), kSeed);
            segment.imageMode.reset();
        }
        if (segment.imageMode)
            std::printf("%" PRIu64 "\t%zu\t%u\n", written, segment.bytes.size(),
                        unsigned(*segment.imageMode));
        if (!writeAll(out, segment.bytes, segment.bytes.size())) return false;
        written += segment.bytes.size();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using rastek::bench::ContentKind;
    const std::string kindName = argc >= 4 ? argv[3] : "mixed";
    const ContentKind kind = kindName == "random"      ? ContentKind::Random
                             : kindName == "lookalike" ? ContentKind::LookAlikes
                                                       : ContentKind::Mixed;
    if (argc < 2 || argc > 4 || (kind == ContentKind::Mixed && kindName != "mixed")) {
        std::fprintf(stderr, "usage: make-bench-file OUTPUT [SIZE_MIB [mixed|random|lookalike]]   "
                             "(default 1024 mixed)\n");
        return 2;
    }
    const std::uint64_t sizeMiB = argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    if (sizeMiB == 0) {
        std::fprintf(stderr, "make-bench-file: the size must be a whole number of MiB, at least 1\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "make-bench-file: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = writeMixedContent(out, sizeMiB << 20, kind);
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make-bench-file: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
